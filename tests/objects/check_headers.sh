#!/bin/sh
# Checks that every procedure and every variable that the installed headers
# (every .h file below PREFIX/include/orv, in folders below it too) declare
# is defined by the installed liborv.a or one of the installed objects
# lib/orv/<Name>.o, but for the two printers that a tool linking
# DumpOrvBlock supplies; then that a C program using all of them links
# against the install.
#
# Usage: check_headers.sh CC NM PREFIX [LINK_ARG...]
#
# The procedures are those that the C compiler lists with -aux-info for a
# C file that includes every installed header: each line names the header
# and line that a prototype comes from, so the C library's own are left out.
# -aux-info lists no variables, so the same file is also preprocessed, and
# every declaration at file scope whose lines the preprocessor's line
# markers place in an installed header, and that is neither a typedef nor
# static, gives the name of each of its declarators: the last identifier
# before the declarator's parameter list, initializer or end, skipping
# struct, union and enum tags, array bounds and the parentheses that group
# a pointer. A name that -aux-info lists as a procedure is one; any other
# name is a variable. A procedure counts as defined when nm shows it as a
# text symbol (T) of the library or of an object, a variable when nm shows
# it as a global data symbol: initialised (D), zeroed (B), read-only (R),
# small data (G, S) or weak (V). The program takes the address of every
# declared procedure and variable, supplies the two printers and is linked
# by CC with every installed object, then -lorv and the LINK_ARGs (the
# libraries that the README names after -lorv; in a sanitizer build its
# options too). PREFIX may hold blanks, quotes, backslashes and the like.
set -u

cc=$1 nm_tool=$2 prefix=$3
shift 3
link_args=$*

# Declared by gse_layers.h for DumpOrvBlock, defined by the linking tool.
supplied_by_tool='DumpDddHeader DumpHeaderAggregation'

fail() {
    echo "FAIL: $*"
    exit 1
}

headers=$(cd "$prefix/include" 2>/dev/null && find orv -name '*.h' ! -type d 2>/dev/null | LC_ALL=C sort)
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

# The directory of the installed headers, as the compiler names it, for
# awk, which would read escapes in a -v assignment.
include_dir=$prefix/include/
export include_dir

# "/* PREFIX/include/orv/x.h:LINE:NC */ extern int name (int);" becomes
# "orv/x.h:LINE name", once for a header read more than once.
declared=$(awk '
    BEGIN { dir = ENVIRON["include_dir"] }
    index($0, "/* " dir "orv/") == 1 {
        rest = substr($0, length("/* " dir) + 1)
        place = substr(rest, 1, index(rest, " */") - 1)
        sub(/:[^:]*$/, "", place)
        text = substr(rest, index(rest, " */") + 3)
        sub(/ *\(.*$/, "", text)
        n = split(text, words, /[^A-Za-z0-9_]+/)
        while (n > 0 && words[n] == "") --n
        if (!seen[place, words[n]]++) print place, words[n]
    }' "$work/declarations")
[ -n "$declared" ] || fail "the installed headers declare no procedure"

"$cc" -std=c11 -I "$prefix/include" -E "$work/all_headers.c" -o "$work/preprocessed" ||
    fail "the installed headers do not preprocess together as C"

# Each declaration at file scope of an installed header becomes
# "orv/x.h:LINE name" for each name it declares; the bodies of structures,
# unions, enumerations and initializers are left out, and so are inline
# procedure definitions.
names=$(awk '
    BEGIN { dir = ENVIRON["include_dir"] }
    # C keywords, and the names reserved to the compiler and the C library
    # (__attribute__, __restrict, _Bool, ...): none of them names what a
    # header declares.
    function keyword(t) {
        return t ~ /^(auto|char|const|double|enum|extern|float|inline|int|long|register|restrict|short|signed|sizeof|static|struct|typedef|union|unsigned|void|volatile|typeof)$/ ||
               t ~ /^(__|_[A-Z])/
    }
    # The tokens of text into tok[1..n]: identifiers and numbers whole, any
    # other character alone.
    function tokenize(text,    n) {
        n = 0
        while (text != "") {
            if (match(text, /^[ \t]+/)) {
                text = substr(text, RLENGTH + 1)
                continue
            }
            if (!match(text, /^[A-Za-z_0-9.]+/))
                RLENGTH = 1
            tok[++n] = substr(text, 1, RLENGTH)
            text = substr(text, RLENGTH + 1)
        }
        return n
    }
    # The index of the bracket that closes the one at tok[i].
    function closing(i, n,    depth) {
        for (depth = 0; i <= n; ++i) {
            if (tok[i] ~ /^[([{]$/) ++depth
            else if (tok[i] ~ /^[])}]$/ && --depth == 0) break
        }
        return i
    }
    # Prints the names that one declaration declares.
    function declaration(text, place,    n, i, t, name, prev, settled) {
        n = tokenize(text)
        for (i = 1; i <= n; ++i) {
            if (tok[i] ~ /^[([{]$/) i = closing(i, n)
            else if (tok[i] == "typedef" || tok[i] == "static" || tok[i] == "_Static_assert") return
        }
        name = ""; prev = ""; settled = 0
        for (i = 1; i <= n; ++i) {
            t = tok[i]
            if (t == "[" || t == "{" ||
                (t == "(" && prev ~ /^(__attribute(__)?|__asm(__)?|__typeof(__)?|typeof|_Alignas|_Atomic|sizeof)$/)) {
                # Array bounds, a body, or the operand of an attribute, an
                # asm label or a type operator: no name of this declarator.
                i = closing(i, n)
                t = tok[i]
            } else if (t == "(" && tok[i + 1] != "*" &&
                       (prev == ")" || (prev ~ /^[A-Za-z_]/ && !keyword(prev)))) {
                # The parameter list of the declarator named before it.
                i = closing(i, n)
                t = tok[i]
                settled = 1
            } else if (t == "=") {
                # An initializer, up to the next declarator.
                for (++i; i <= n && tok[i] != ","; ++i)
                    if (tok[i] ~ /^[([{]$/) i = closing(i, n)
                settled = 1
                --i
            } else if (t == ",") {
                if (name != "") print place, name
                name = ""; settled = 0
            } else if (!settled && t ~ /^[A-Za-z_][A-Za-z_0-9]*$/ && !keyword(t) &&
                       prev != "struct" && prev != "union" && prev != "enum") {
                name = t
            }
            prev = t
        }
        if (name != "") print place, name
    }
    /^# [0-9]+ "/ {
        # The file name between the quotes, where the preprocessor writes
        # a backslash before each backslash and quote.
        rest = substr($0, index($0, "\"") + 1)
        file = ""
        while (rest != "" && substr(rest, 1, 1) != "\"") {
            if (substr(rest, 1, 1) == "\\") rest = substr(rest, 2)
            file = file substr(rest, 1, 1)
            rest = substr(rest, 2)
        }
        line = $2 - 1
        inside = index(file, dir "orv/") == 1
        next
    }
    { ++line }
    !inside || /^#/ { next }
    {
        # String and character constants, which may hold braces or
        # semicolons, become one letter.
        text = $0
        gsub(/"([^"\\]|\\.)*"/, "S", text)
        gsub(/\047([^\047\\]|\\.)*\047/, "C", text)
        while (text != "") {
            c = substr(text, 1, 1)
            text = substr(text, 2)
            if (c == "{") {
                # A body right after a parameter list is a procedure
                # definition, which declares nothing to link.
                if (braces++ == 0) {
                    definition = current ~ /\)[ \t]*$/
                    current = current " {"
                }
            } else if (c == "}") {
                if (--braces == 0)
                    current = definition ? "" : current " }"
            } else if (braces > 0) {
                continue
            } else if (c == ";") {
                declaration(current, place)
                current = ""
            } else if (c == " " || c == "\t") {
                if (current != "") current = current " "
            } else {
                if (current == "") place = substr(file, length(dir) + 1) ":" line
                current = current c
            }
        }
        if (current != "") current = current " "
    }' "$work/preprocessed")
# Every name that -aux-info does not list as a procedure is a variable, once
# for a header read more than once. The procedures come first, then a blank
# line, then the names.
variables=$({ printf '%s\n\n' "$declared"; printf '%s\n' "$names"; } | awk '
    NF == 0 { after = 1; next }
    !after { procedure[$2] = 1; next }
    !procedure[$2] && !seen[$0]++')

# The symbols of the installed library and objects, "name type ..." a line;
# the lines of nm that name an archive's member end in a colon. Each path
# goes to nm as one word, whatever it holds.
symbols=$(
    "$nm_tool" -P "$prefix/lib/liborv.a" || exit 1
    for object in "$prefix"/lib/orv/*.o; do
        [ ! -f "$object" ] || "$nm_tool" -P "$object" || exit 1
    done) || fail "$nm_tool cannot read the installed library and objects"
defined=$(printf '%s\n' "$symbols" | awk '!/:$/ && $2 == "T" { print $1 }' | sort -u)
defined_data=$(printf '%s\n' "$symbols" | awk '!/:$/ && $2 ~ /^[DBRGSV]$/ { print $1 }' | sort -u)

# Each declared procedure, then each declared variable, with the symbols
# that may define it and the words that name it in a FAIL line.
status=0
checked=0
checked_variables=0
while read -r kind place name; do
    [ -n "$place" ] || continue
    if [ "$kind" = procedure ]; then
        case " $supplied_by_tool " in
            *" $name "*) continue ;;
        esac
        checked=$((checked + 1))
        candidates=$defined what=$name
    else
        checked_variables=$((checked_variables + 1))
        candidates=$defined_data what="the variable $name"
    fi
    if ! printf '%s\n' "$candidates" | grep -qxF "$name"; then
        echo "FAIL: $place declares $what, which neither liborv.a nor an installed object defines"
        status=1
    fi
done <<EOF
$(printf '%s\n' "$declared" | sed 's/^/procedure /')
$(printf '%s\n' "$variables" | sed 's/^/variable /')
EOF

[ "$status" -eq 0 ] || exit 1

# The program: the two printers, and tables of the address of every other
# procedure and of every variable declared, which main reads so that the
# linker must resolve them; a null pointer ends the table of variables, so
# that it is never empty.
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
    echo "static const volatile void *volatile addressed[] = {"
    printf '%s\n' "$variables" | awk 'NF == 2 { print "    (const volatile void *)&" $2 "," }'
    echo "    0"
    echo "};"
    echo
    echo "int main(void)"
    echo "{"
    echo "    unsigned i;"
    echo "    for (i = 0; i < sizeof taken / sizeof taken[0]; ++i)"
    echo "        if (taken[i] == 0)"
    echo "            return 1;"
    echo "    for (i = 0; i + 1 < sizeof addressed / sizeof addressed[0]; ++i)"
    echo "        if (addressed[i] == 0)"
    echo "            return 1;"
    echo "    return 0;"
    echo "}"
} > "$work/uses_all.c"
# The link's arguments after the program: every installed object, -L and
# -lorv, then the LINK_ARGs, moved from the front, each a whole word.
count=$#
for object in "$prefix"/lib/orv/*.o; do
    [ ! -f "$object" ] || set -- "$@" "$object"
done
set -- "$@" -L "$prefix/lib" -lorv
while [ "$count" -gt 0 ]; do
    set -- "$@" "$1"
    shift
    count=$((count - 1))
done
if ! "$cc" -std=c11 -I "$prefix/include" "$work/uses_all.c" "$@" -o "$work/uses_all" \
        2> "$work/link.err"; then
    sed 's/^/    /' "$work/link.err"
    fail "a program that uses every declared procedure and variable does not link with the installed objects, -lorv $link_args"
fi

echo "all $checked procedures and $checked_variables variables that the installed headers declare are defined, and link"
