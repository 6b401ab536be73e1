#!/bin/sh
# blockwrap's records dumped by orv_gsedump, from a Level-0 stream written by
# orv_sample (packet header: APID 677, grouping flags 3, packet length 847,
# sequence count i and clock 100000 + i for block i).
#
# Usage: blockwrap_dump.sh ORV_SAMPLE BLOCKWRAP ORV_GSEDUMP
set -u
sample=$1
blockwrap=$2
gsedump=$3

dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
fail() {
    echo "FAIL: $1"
    exit 1
}

"$sample" ancillary "$dir" >/dev/null || fail "orv_sample ancillary"
# 100 blocks: blockwrap writes a first chunk of 64 records, more than a pipe
# holds, so it only ends normally if the dump reads the stream to its end.
"$sample" level0 "$dir/level0" --blocks 100 >/dev/null || fail "orv_sample level0"

{
    ORV_DATA=$dir "$blockwrap" <"$dir/level0"
    echo $? >"$dir/blockwrap.status"
} | "$gsedump" 2 >"$dir/dump"
[ $? -eq 0 ] || fail "orv_gsedump exit status"
[ "$(cat "$dir/blockwrap.status")" = 0 ] || fail "blockwrap exit status $(cat "$dir/blockwrap.status")"

count() {
    grep -cxF "$1" "$dir/dump"
}
[ "$(count 'SYNC - fe6b2840')" = 2 ] || fail "two sync lines"
[ "$(count 'DDD TRAILER - 0000')" = 2 ] || fail "two trailer lines"
[ "$(count 'PACKET HEADER - 0 Version No.    1 Secondary Header Flag    847 Packet Length')" = 2 ] ||
    fail "packet length lines"
[ "$(count '0 Type Indicator     677 Application Process Identifier     3 Group Flags')" = 2 ] ||
    fail "application process identifier lines"
[ "$(count '0 Source Sequence Count     100000 Packet Secondary Header')" = 1 ] ||
    fail "first block's clock"
[ "$(count '1 Source Sequence Count     100001 Packet Secondary Header')" = 1 ] ||
    fail "second block's clock"
[ "$(grep -c '^DDD HEADER - ' "$dir/dump")" = 2 ] || fail "two DDD headers"
[ "$(grep -c '^HEADER AGGREGATION - ' "$dir/dump")" = 2 ] || fail "two header aggregations"
echo "blockwrap output dumped"
