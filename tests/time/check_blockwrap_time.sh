#!/bin/sh
# Checks with nm which time functions the blockwrap program carries.
#
# Usage: check_blockwrap_time.sh NM path/to/blockwrap
#
# blockwrap links liborv.a, from which the linker takes only the members that
# something in the program refers to. Filling a record's time fields goes
# from epoch seconds to a calendar record, from a calendar record back to
# epoch seconds, and from epoch seconds to a day of year; it needs none of
# the day-number functions, the six-argument calendar conversion or the
# conversions from a day of year to epoch seconds, so none of these may be
# in the program.
set -u

nm_tool=$1
program=$2

if ! symbols=$("$nm_tool" -P "$program"); then
    echo "FAIL: $nm_tool cannot read $program"
    exit 1
fi
defined=$(printf '%s\n' "$symbols" | awk '$2 ~ /^[TtWw]$/ { print $1 }')

status=0
for name in cvtFromSec1996 cvtToSec1996 cvtFromSec1996_yd; do
    if ! printf '%s\n' "$defined" | grep -qx "$name"; then
        echo "FAIL: $program does not define $name"
        status=1
    fi
done
for name in cvtToSec1996_0 cvtToSec1996_yd cvtToSec1996_yd_0 \
            getDay1996FromSecondsSince1996 getDateFromDay1996; do
    if printf '%s\n' "$defined" | grep -qx "$name"; then
        echo "FAIL: $program carries $name, which it does not need"
        status=1
    fi
done
[ "$status" -eq 0 ] && echo "blockwrap carries exactly the time functions it uses"
exit "$status"
