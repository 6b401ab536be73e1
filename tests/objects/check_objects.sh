#!/bin/sh
# Checks the symbol tables of the linkable objects with nm.
#
# Usage: check_objects.sh NM Name=path/to/object.o ...
#
# Each object must define exactly one global symbol, its procedure, under its
# plain name, with no weak or unique definitions; its undefined symbols must
# be exactly the procedures that it needs from the linking program (the table
# below) plus C library functions that the compiler may call in their place
# or for block copies; nothing of the C++ runtime may appear.
set -u

nm_tool=$1
shift

# Name: what the object needs from the program that links it.
needs_table='
UnpackSfduLabel: byteorder
UnpackVctfHeader: byteorder
UnpackClcw: byteorder
UnpackHeaderAggregation: byteorder
DumpOrvBlock: printf DumpDddHeader DumpSfduLabel DumpHeaderAggregation DumpTelemetryChdo
DumpTelemetryChdo: byteorder printf DumpVctfHeader DumpPacketHeader DumpMinorFrameHeader DumpClcw
DumpSfduLabel: UnpackSfduLabel printf
DumpVctfHeader: UnpackVctfHeader printf
DumpPacketHeader: UnpackPacketHeader printf
DumpMinorFrameHeader: UnpackMinorFrameHeader printf
DumpClcw: UnpackClcw printf
UnpackDddHeader: byteorder
UnpackPacketHeader: byteorder
UnpackMinorFrameHeader: byteorder
BuildL1PimSubset: UnpackDddHeader UnpackPacketHeader UnpackMinorFrameHeader OrvEpochTime cvtToSec1996_0 cvtToSec1996_yd_0
BuildL1KvelSubset: UnpackDddHeader UnpackPacketHeader UnpackMinorFrameHeader OrvEpochTime cvtToSec1996_0 cvtToSec1996_yd_0
'

# C library functions that an object may call besides what it needs: the
# compiler emits memcpy or memset for block copies and clears. A printer's
# rows go through printf alone, never puts or putchar.
libc_allowed='memcpy memset memmove memcmp'

status=0
checked=0
fail() {
    echo "FAIL $1: $2"
    status=1
}

for arg in "$@"; do
    name=${arg%%=*}
    object=${arg#*=}
    checked=$((checked + 1))

    needs=$(printf '%s\n' "$needs_table" | sed -n "s/^$name: //p")
    if [ -z "$needs" ]; then
        fail "$name" "not one of the linkable objects"
        continue
    fi
    if [ -z "$object" ]; then
        fail "$name" "no object is built for it"
        continue
    fi
    if [ ! -f "$object" ]; then
        fail "$name" "object file $object does not exist"
        continue
    fi
    if ! symbols=$("$nm_tool" -P "$object"); then
        fail "$name" "$nm_tool cannot read $object"
        continue
    fi

    # Defined globals: any upper-case type but U; weak (V, W, v, w) and
    # unique (u) symbols are C++ template and inline residue.
    defined=$(printf '%s\n' "$symbols" | awk '$2 ~ /^[A-TX-Z]$/ { print $1 }')
    weak=$(printf '%s\n' "$symbols" | awk '$2 ~ /^[VWvwu]$/ { print $1 }')
    undefined=$(printf '%s\n' "$symbols" | awk '$2 == "U" { print $1 }' | sort -u)

    if [ "$defined" != "$name" ]; then
        fail "$name" "defines [$(echo $defined)] instead of exactly [$name]"
    fi
    if [ -n "$weak" ]; then
        fail "$name" "has weak or unique symbols: $(echo $weak)"
    fi

    runtime=$(printf '%s\n' "$undefined" $weak |
              grep -E '^(_Z|__cxa_|__gxx_|_Unwind_|__gcc_personality|__dso_handle)' || true)
    if [ -n "$runtime" ]; then
        fail "$name" "refers to the C++ runtime: $(echo $runtime)"
    fi

    for need in $needs; do
        if ! printf '%s\n' "$undefined" | grep -qx "$need"; then
            fail "$name" "does not call $need"
        fi
    done
    for symbol in $undefined; do
        case " $needs $libc_allowed " in
            *" $symbol "*) ;;
            *) fail "$name" "needs $symbol, which it may not" ;;
        esac
    done
done

expected=$(printf '%s\n' "$needs_table" | grep -c ':')
if [ "$checked" -ne "$expected" ]; then
    fail "objects" "checked $checked objects, expected $expected"
fi
if [ "$status" -eq 0 ]; then
    echo "all $checked objects pass"
fi
exit $status
