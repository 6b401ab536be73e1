#!/bin/sh
# Runs the README's examples, built by c_link.sh in the current directory:
# days prints the date of an epoch second, mkancil writes an ancillary
# file, clock converts a reading through it, and pimslice files a Level-0
# file of 100 blocks with it into two daily files.
# The expected times and days are worked out here with date(1), apart from
# the programs.
#
# Usage: readme_examples_check.sh ORV_SAMPLE PIMSLICE
set -eu
sample=$1 pimslice=$2

fail() {
    echo "FAIL: $*"
    exit 1
}

mkdir ancillary
./mkancil ancillary/OrvAncillaryData 2> mkancil.err || fail "mkancil ended with status $?"
[ ! -s mkancil.err ] || fail "mkancil wrote on standard error: $(cat mkancil.err)"

# The file's fit makes a reading the seconds since the clock's epoch,
# 1997-08-25 15:48:24 UTC; one leap second (1997-06-30) lies between
# 1996-01-01 and then, and none up to 1997-08-26.
unix1996=$(date -u -d '1996-01-01 00:00:00' +%s)
epoch=$(($(date -u -d '1997-08-25 15:48:24' +%s) - unix1996 + 1))
[ "$epoch" -eq 52069705 ] || fail "date(1) puts the clock's epoch at $epoch"

# days, which needs no ancillary file, names the epoch's own date.
out=$(./days "$epoch") || fail "days ended with status $?"
[ "$out" = "$(date -u -d "@$((epoch - 1 + unix1996))" '+%Y-%m-%d %H:%M:%S UTC')" ] ||
    fail "days printed: $out"

out=$(./clock ancillary/OrvAncillaryData) || fail "clock ended with status $?"
[ "$out" = "clock 28000 is $((epoch + 28000)).000000 s after 1996-01-01" ] ||
    fail "clock printed: $out"

# Blocks 0 to 99 with readings 29446 to 29545: 23:59:10 to 23:59:59 on
# 1997-08-25, then 00:00:00 to 00:00:49 on 1997-08-26.
first=29446
blocks=100
"$sample" level0 level0 --blocks $blocks --clock-start $first
mkdir -p archive/data/l1/pim
out=$(ORV_DATA=$PWD/ancillary L1_PIM_DATA_BASE_DIRECTORY=$PWD/archive/data/l1/pim \
      "$pimslice" level0 2> pimslice.err) || fail "pimslice ended with status $?"
[ "$out" = "Number of subsets written: $blocks" ] || fail "pimslice printed: $out"
[ ! -s pimslice.err ] || fail "pimslice wrote on standard error: $(cat pimslice.err)"

# Each record in turn: its daily file and its place there.
days=""
previous=""
index=0
k=0
while [ $k -lt $blocks ]; do
    clock=$((first + k))
    seconds=$((epoch + clock))
    day=$(date -u -d "@$((seconds - 1 + unix1996))" +%Y.%m.%d)
    month=${day%.*}
    file=archive/data/l1/pim/$month/$day/l1.pim.$day.sub
    if [ "$day" != "$previous" ]; then
        days="$days $file"
        previous=$day
        index=0
    fi
    [ -f "$file" ] || fail "no daily file $file"
    # Clock reading, seconds and microseconds, in the host's byte order.
    got=$(od -An -tu4 -j $((32 + 272 * index)) -N12 "$file" | tr -s ' ' | sed 's/^ //')
    [ "$got" = "$clock $seconds 0" ] ||
        fail "$file record $index: clock, seconds, microseconds $got, expected $clock $seconds 0"
    index=$((index + 1))
    k=$((k + 1))
done

# The file names hold no blanks or patterns: split them into arguments.
# shellcheck disable=SC2086
set -- $days
[ $# -eq 2 ] || fail "the records lie in $# daily files:$days"
for file in "$@"; do
    header=$(od -An -tx4 -N8 "$file" | tr -s ' ' | sed 's/^ //')
    [ "$header" = "00010203 00000200" ] || fail "$file header $header"
    size=$(wc -c < "$file")
    [ "$size" -eq $((32 + 272 * 50)) ] || fail "$file holds $size bytes, expected 50 records"
done
found=$(find archive -type f | sort)
expected=$(printf '%s\n' "$@" | sort)
[ "$found" = "$expected" ] || fail "files below the base directory: $found"
echo "with the README's ancillary file, pimslice filed: $*"
