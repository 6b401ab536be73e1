#!/bin/sh
# Checks check_library.sh on small libraries made here: for each case of
# the table, its C members are compiled with CC, archived with AR in the
# order given, and the check's output on the library must be exactly the
# expected text, with a failing status for a FAIL line and status zero
# otherwise. The members name C++ symbols through asm labels, so that no
# C++ compiler is needed and the names are the same on every target.
#
# Usage: check_library_cases.sh CHECK_LIBRARY CC AR NM
set -u

check=$1 cc=$2 ar_tool=$3 nm_tool=$4

work=$(mktemp -d "${TMPDIR:-/tmp}/orv-library.XXXXXX") || {
    echo "FAIL: cannot make a scratch directory"
    exit 1
}
trap 'rm -rf "$work"' EXIT

# case | member | its source
members='
local_namesake|now_user.c|extern long clock_now(void) __asm__("_ZNSt6chrono3_V212system_clock3nowEv"); long stamp(void) { return clock_now(); }
local_namesake|now_local.c|static long clock_now(void) __asm__("_ZNSt6chrono3_V212system_clock3nowEv"); __attribute__((used)) static long clock_now(void) { return 0; } long other(void) { return 1; }
weak_new|new_user.c|extern void *op_new(unsigned long) __asm__("_Znwm") __attribute__((weak)); void *make(void) { return op_new ? op_new(8) : 0; }
weak_out_of_line|year_user.c|extern int year_value(const void *) __asm__("_ZNKSt6chrono4yearcviEv"); int year_of(const void *y) { return year_value(y); }
weak_out_of_line|year_inline.c|__attribute__((weak)) int year_value(const void *) __asm__("_ZNKSt6chrono4yearcviEv"); int year_value(const void *y) { return *(const short *)y; } int year_one(void) { short y = 1; return year_value(&y); }
'

# case | the check's whole output
expected='
local_namesake|FAIL now_user.c.o: refers to the C++ runtime: _ZNSt6chrono3_V212system_clock3nowEv
weak_new|FAIL new_user.c.o: refers to the C++ runtime: _Znwm
weak_out_of_line|all 2 members of weak_out_of_line.a are free of the C++ runtime
'

# The archive and its members are named relative to the scratch directory,
# so that nm's "library[member]:" lines hold no part of TMPDIR.
cd "$work" || exit 1

while IFS='|' read -r name member source; do
    [ -n "$name" ] || continue
    printf '%s\n' "$source" > "$member"
    if ! "$cc" -c "$member" -o "$member.o" || ! "$ar_tool" rc "$name.a" "$member.o"; then
        echo "FAIL: cannot make $name.a with $member"
        exit 1
    fi
done <<EOF
$members
EOF

status=0
checked=0
while IFS='|' read -r name text; do
    [ -n "$name" ] || continue
    checked=$((checked + 1))
    output=$(sh "$check" "$nm_tool" "$name.a" 2>&1)
    result=$?
    case $text in
        FAIL*) refused=1 ;;
        *) refused=0 ;;
    esac
    if [ "$output" != "$text" ] || { [ "$refused" -eq 1 ] && [ "$result" -eq 0 ]; } ||
       { [ "$refused" -eq 0 ] && [ "$result" -ne 0 ]; }; then
        echo "FAIL: on $name.a the check gives status $result and"
        printf '%s\n' "$output" | sed 's/^/    /'
        echo "  instead of"
        echo "    $text"
        status=1
    fi
done <<EOF
$expected
EOF

[ "$status" -eq 0 ] || exit 1
echo "the check gives the expected verdict on all $checked libraries"
