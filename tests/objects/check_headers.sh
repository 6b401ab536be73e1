#!/bin/sh
# Checks that every procedure the installed headers declare is defined by
# the installed liborv.a or one of the installed objects lib/orv/<Name>.o,
# but for the two printers that a tool linking DumpOrvBlock supplies; then
# that a C program using all of them links against the install.
#
# Usage: check_headers.sh CC NM PREFIX [LINK_ARG...]
#
# The declarations are those that the C compiler lists with -aux-info for a
# C file that includes every installed header: each line names the header
# and line that a prototype comes from, so the C library's own are left out.
# A procedure counts as defined when nm shows it as a text symbol (T) of the
# library or of an object. The program takes the address of every declared
# procedure, supplies the two printers and is linked by CC with every
# installed object, then -lorv and the LINK_ARGs (the libraries that the
# README names after -lorv; in a sanitizer build its options too).
set -u

cc=$1 nm_tool=$2 prefix=$3
shift 3

# Declared by gse_layers.h for DumpOrvBlock, defined by the linking tool.
supplied_by_tool='DumpDddHeader DumpHeaderAggregation'

fail() {
    echo "FAIL: $*"
    exit 1
}

headers=$(cd "$prefix/include" 2>/dev/null && ls orv/*.h 2>/dev/null)
[ -n "$headers" ] || fail "$prefix/include/orv holds no headers"
[ -f "$prefix/lib/liborv.a" ] || fail "$prefix/lib/liborv.a does not exist"

work=$(mktemp -d "${TMPDIR:-/tmp}/orv-headers.XXXXXX") || fail "cannot make a scratch directory"
trap 'rm -rf "$work"' EXIT

for header in $headers; do
    echo "#include \"$header\""
done > "$work/all_headers.c"
"$cc" -std=c11 -I "$prefix/include" -aux-info "$work/declarations" \
      -c "$work/all_headers.c" -o "$work/all_headers.o" ||
    fail "the installed headers do not compile together as C"

# "/* PREFIX/include/orv/x.h:LINE:NC */ extern int name (int);" becomes
# "orv/x.h:LINE name".
declared=$(awk -v dir="$prefix/include/" '
    index($0, "/* " dir "orv/") == 1 {
        rest = substr($0, length("/* " dir) + 1)
        place = substr(rest, 1, index(rest, " */") - 1)
        sub(/:[^:]*$/, "", place)
        text = substr(rest, index(rest, " */") + 3)
        sub(/ *\(.*$/, "", text)
        n = split(text, words, /[^A-Za-z0-9_]+/)
        while (n > 0 && words[n] == "") --n
        print place, words[n]
    }' "$work/declarations")
[ -n "$declared" ] || fail "the installed headers declare no procedure"

objects=$(ls "$prefix"/lib/orv/*.o 2>/dev/null)
# shellcheck disable=SC2086 # the paths of the objects hold no blanks
symbols=$("$nm_tool" -A -P "$prefix/lib/liborv.a" $objects) ||
    fail "$nm_tool cannot read the installed library and objects"
defined=$(printf '%s\n' "$symbols" | awk '$3 == "T" { print $2 }' | sort -u)

status=0
checked=0
while read -r place name; do
    case " $supplied_by_tool " in
        *" $name "*) continue ;;
    esac
    checked=$((checked + 1))
    if ! printf '%s\n' "$defined" | grep -qxF "$name"; then
        echo "FAIL: $place declares $name, which neither liborv.a nor an installed object defines"
        status=1
    fi
done <<EOF
$declared
EOF

[ "$status" -eq 0 ] || exit 1

# The program: the two printers, and a table of the address of every other
# procedure declared, which main reads so that the linker must resolve them.
{
    cat "$work/all_headers.c"
    echo
    for name in $supplied_by_tool; do
        echo "void $name(const unsigned char *layer) { (void)layer; }"
    done
    echo
    echo "typedef void (*procedure)(void);"
    echo "static volatile procedure taken[] = {"
    printf '%s\n' "$declared" | awk '{ print "    (procedure)" $2 "," }'
    echo "};"
    echo
    echo "int main(void)"
    echo "{"
    echo "    unsigned i;"
    echo "    for (i = 0; i < sizeof taken / sizeof taken[0]; ++i)"
    echo "        if (taken[i] == 0)"
    echo "            return 1;"
    echo "    return 0;"
    echo "}"
} > "$work/uses_all.c"
# shellcheck disable=SC2086
if ! "$cc" -std=c11 -I "$prefix/include" "$work/uses_all.c" $objects \
        -L "$prefix/lib" -lorv "$@" -o "$work/uses_all" 2> "$work/link.err"; then
    sed 's/^/    /' "$work/link.err"
    fail "a program that uses every declared procedure does not link with the installed objects, -lorv $*"
fi

echo "all $checked procedures that the installed headers declare are defined, and link"
