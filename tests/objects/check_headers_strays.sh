#!/bin/sh
# Checks that check_headers.sh fails on an install whose headers declare
# something that nothing defines: for each case of the table, a copy of the
# install gets one stray declaration, and the check must fail with exactly
# one FAIL line, the one that names the stray declaration and its place.
#
# Usage: check_headers_strays.sh CHECK_HEADERS CC NM PREFIX [LINK_ARG...]
set -u

check=$1 cc=$2 nm_tool=$3 prefix=$4
shift 4

work=$(mktemp -d "${TMPDIR:-/tmp}/orv-strays.XXXXXX") || {
    echo "FAIL: cannot make a scratch directory"
    exit 1
}
trap 'rm -rf "$work"' EXIT

# header (below include/) | line added at its end | what the FAIL line says
# after the place
cases='
orv/sub/stray.h|int strayProcedure(void);|declares strayProcedure, which neither liborv.a nor an installed object defines
orv/orv_common.h|extern int strayVariable;|declares the variable strayVariable, which neither liborv.a nor an installed object defines
'

status=0
checked=0
while IFS='|' read -r header declaration message; do
    [ -n "$header" ] || continue
    checked=$((checked + 1))
    rm -rf "$work/prefix"
    cp -R "$prefix" "$work/prefix" || {
        echo "FAIL: cannot copy $prefix"
        exit 1
    }
    file=$work/prefix/include/$header
    mkdir -p "$(dirname "$file")"
    lines=0
    [ -f "$file" ] && lines=$(wc -l < "$file")
    echo "$declaration" >> "$file"
    expected="FAIL: $header:$((lines + 1)) $message"

    output=$(sh "$check" "$cc" "$nm_tool" "$work/prefix" "$@" 2>&1)
    result=$?
    if [ "$result" -eq 0 ] || [ "$output" != "$expected" ]; then
        echo "FAIL: with \"$declaration\" in $header the check gives status $result and"
        printf '%s\n' "$output" | sed 's/^/    /'
        echo "  instead of a failure with"
        echo "    $expected"
        status=1
    fi
done <<EOF
$cases
EOF

[ "$status" -eq 0 ] || exit 1
echo "all $checked stray declarations fail the check"
