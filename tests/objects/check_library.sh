#!/bin/sh
# Checks with nm that no member of a static library needs the C++ runtime,
# so that a C program links it with the C libraries alone.
#
# Usage: check_library.sh NM LIBRARY
#
# A member fails when it refers to a symbol of the C++ runtime that no
# member of the library defines as a global symbol (operator new and
# delete, __cxa_*, the exception personality and unwinder, std:: symbols,
# typeinfo and vtables of the runtime), or when it defines a std:: symbol
# of its own as a strong global symbol or carries the runtime's exception
# personality. A weak reference (nm's w or v) counts as a reference: left
# unresolved, the call goes to address zero. Only a global definition
# resolves a reference from another member: a strong one (an upper-case
# type), a weak one (W, V) or a unique one (u); a local symbol (t, r, d,
# b, n, ...) of the same name resolves nothing outside its own member.
# Inline library code that a build without inlining keeps out of line
# (std::array's operator[], the calendar types of std::chrono) is defined
# weakly in the member that uses it, beside a local group name (n), and
# needs nothing from the runtime but what the first rule checks.
set -u

nm_tool=$1
library=$2

if [ ! -f "$library" ]; then
    echo "FAIL: $library does not exist"
    exit 1
fi
if ! symbols=$("$nm_tool" -A -P "$library"); then
    echo "FAIL: $nm_tool cannot read $library"
    exit 1
fi

# "library[member]: symbol type ..." becomes "member symbol type".
table=$(printf '%s\n' "$symbols" | sed -n 's/^[^[]*\[\([^]]*\)\]: /\1 /p')
members=$(printf '%s\n' "$table" | awk '{ print $1 }' | sort -u)
if [ -z "$members" ]; then
    echo "FAIL: $library has no members with symbols"
    exit 1
fi

# Every symbol that some member defines as a global symbol, strongly or
# weakly.
defined=$(printf '%s\n' "$table" | awk '($3 ~ /^[A-Z]$/ && $3 != "U") || $3 == "u" { print $2 }' | sort -u)

status=0
checked=0
for member in $members; do
    checked=$((checked + 1))
    own=$(printf '%s\n' "$table" | awk -v m="$member" '$1 == m')
    undefined=$(printf '%s\n' "$own" | awk '$3 == "U" || $3 == "w" || $3 == "v" { print $2 }' | sort -u)
    outside=$(printf '%s\n' "$undefined" | grep -vxF "$defined" || true)

    runtime=$(printf '%s\n' "$outside" |
              grep -E '^(_Z|__cxa_|__gxx_|_Unwind_|__gcc_personality|__dso_handle|DW\.ref\.)' || true)
    if [ -n "$runtime" ]; then
        echo "FAIL $member: refers to the C++ runtime: $(echo $runtime)"
        status=1
    fi
    standard=$(printf '%s\n' "$own" | awk '$3 ~ /^[TDBRGS]$/ || $2 ~ /^DW\.ref\./ { print $2 }' |
               grep -E '^(_ZSt|_ZNSt|_ZNKSt|_ZTVSt|_ZTISt|_ZTSSt|_ZTVN10__cxxabiv|DW\.ref\.__gxx_personality)' |
               sort -u || true)
    if [ -n "$standard" ]; then
        echo "FAIL $member: carries C++ runtime symbols: $(echo $standard)"
        status=1
    fi
done

if [ "$status" -eq 0 ]; then
    echo "all $checked members of $(basename "$library") are free of the C++ runtime"
fi
exit $status
