#!/bin/sh
# Runs the README's GSE record printer, built by c_link.sh in the current
# directory as "tool", on blockwrap's records of three sample blocks: every
# record must show the layers in record order, the tool's own two printers
# in their places with the date of the blocks, and each block's packet
# header. The date is worked out here with date(1).
#
# Usage: readme_tool_check.sh ORV_SAMPLE BLOCKWRAP
set -eu
sample=$1 blockwrap=$2

fail() {
    echo "FAIL: $*"
    exit 1
}

"$sample" ancillary .
"$sample" level0 level0 --blocks 3 --clock-start 28000
ORV_DATA=$PWD "$blockwrap" < level0 > records
./tool < records > dump || fail "tool ended with status $?"

# Reading 28000 lies less than a second away from 28000 s after the clock's
# epoch, 1997-08-25 15:48:24 UTC: 23:35:04 on 1997-08-25.
day_of_year=$(date -u -d 1997-08-25 +%j)
days_since_1958=$((($(date -u -d 1997-08-25 +%s) - $(date -u -d 1958-01-01 +%s)) / 86400))

expected=""
k=0
while [ $k -lt 3 ]; do
    expected="$expected
SYNC - fe6b2840
DDD HEADER - year 1997, day $day_of_year, N hundredths of a second
SFDU LABEL -
HEADER AGGREGATION - day $days_since_1958 since 1958, N ms
TELEMETRY CHDO -
VCTF HEADER -
PACKET HEADER -
$k Source Sequence Count     $((28000 + k)) Packet Secondary Header
MINOR FRAME HEADER -
DATA
REED SOLOMON CODE
CLCW -
DDD TRAILER -"
    k=$((k + 1))
done

# The headings of the layers and the lines that the check knows in full,
# with the tool's times in hundredths and milliseconds as N.
got=$(grep -a -E '^(SYNC|DDD HEADER|SFDU LABEL|HEADER AGGREGATION|TELEMETRY CHDO|VCTF HEADER|PACKET HEADER|MINOR FRAME HEADER|DATA|REED SOLOMON CODE|CLCW|DDD TRAILER)( |$)|Source Sequence Count' dump |
      sed -E -e 's/^(DDD HEADER - year [0-9]+, day [0-9]+,) [0-9]+ (hundredths of a second)$/\1 N \2/' \
             -e 's/^(HEADER AGGREGATION - day [0-9]+ since 1958,) [0-9]+ ms$/\1 N ms/' \
             -e 's/^(SFDU LABEL -|TELEMETRY CHDO -|VCTF HEADER -|PACKET HEADER -|MINOR FRAME HEADER -|CLCW -|DDD TRAILER -) .*/\1/' \
             -e 's/^(DATA|REED SOLOMON CODE) .*/\1/' -e 's/^(REED SOLOMON CODE) $/\1/')
if [ "$got" != "$(printf '%s\n' "$expected" | sed 1d)" ]; then
    printf '%s\n' "$got" > got
    printf '%s\n' "$expected" | sed 1d > expected
    diff expected got || true
    fail "the tool's dump differs from the expected layers"
fi
echo "the README's tool links and prints 3 records"
