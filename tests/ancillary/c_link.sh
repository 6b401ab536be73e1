#!/bin/sh
# Compiles plain C programs with the C compiler alone, with the command line
# that README.md gives for them, against the project installed in a scratch
# prefix; CMake's own link line, which would add the C++ runtime, plays no
# part. Then runs a check in the work directory.
#
# Usage: c_link.sh README PREFIX HDF4_INCLUDE_DIR HDF4_LIB_DIR CC WORK_DIR
#                  BUILDS [FLAG...] -- CHECK [ARG...]
#
# BUILDS is a comma-separated list of LINE=SOURCE. LINE names the README's
# command line to use: the one line of an indented code block that starts
# with "cc LINE " (continued over lines that end in a backslash), such as
# "cc prog.c -o prog ...". SOURCE is the program: a file, or README:NAME for
# the README's code block whose first line starts with "/* NAME". The
# program is compiled under its own name, which takes the place of LINE in
# the command line and of LINE's stem after -o.
#
# In the command line DIR stands for PREFIX and "cc" for CC with the FLAGs
# (warnings as errors, and in a sanitizer build the sanitizer options).
# Where HDF4 is not Debian's, its include directory takes the place of
# /usr/include/hdf and its library directory is named before -lmfhdf, as
# the README tells a user to do.
set -eu

readme=$1 prefix=$2 hdf_include=$3 hdf_libdir=$4 cc=$5 work=$6 builds=$7
shift 7
flags=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    flags="$flags $1"
    shift
done
if [ $# -lt 2 ]; then
    echo "c_link.sh: no check command after --" >&2
    exit 2
fi
shift

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# TEXT as one word of a shell command line: in single quotes, each single
# quote in it ended, escaped and begun again.
shell_word() {
    printf "'%s'\n" "$(printf '%s\n' "$1" | sed "s/'/'\\\\''/g")"
}

# TEXT as a path in the command line, made literal for the replacement of
# sed's s|...|...|.
path_replacement() {
    shell_word "$1" | sed 's/[\\&|]/\\&/g'
}

[ -f "$readme" ] || fail "$readme does not exist"
[ -f "$prefix/lib/liborv.a" ] || fail "nothing is installed in $prefix"

# The README's command line "cc LINE ...", continuation lines joined and
# runs of blanks made one.
command_line() {
    awk -v start="    cc $1 " '
        function take(text) {
            joining = text ~ /\\$/
            sub(/[ \t]*\\$/, "", text)
            line = line " " text
            if (!joining) {
                gsub(/[ \t]+/, " ", line)
                sub(/^ /, "", line)
                print line
            }
        }
        joining { take($0); next }
        index($0, start) == 1 { ++found; line = ""; take($0) }
        END { if (found != 1) exit 1 }
    ' "$readme"
}

# The README's code block whose first line starts with "/* NAME", without
# its four-space indent and trailing blank lines.
code_block() {
    awk -v start="    /* $1" '
        inside {
            if ($0 ~ /^    / || $0 ~ /^[ \t]*$/) { lines[++n] = $0; next }
            inside = 0
        }
        index($0, start) == 1 { ++found; inside = 1; n = 0; lines[++n] = $0 }
        END {
            if (found != 1) exit 1
            while (n > 0 && lines[n] ~ /^[ \t]*$/) --n
            for (i = 1; i <= n; ++i) print substr(lines[i], 5)
        }
    ' "$readme"
}

rm -rf "$work"
mkdir -p "$work"

old_ifs=$IFS
IFS=,
set -f
for build in $builds; do
    IFS=$old_ifs
    key=${build%%=*}
    source=${build#*=}
    case $source in
        README:*)
            name=${source#README:}
            code_block "$name" > "$work/$name" ||
                fail "README holds no single code block that starts with \"/* $name\""
            ;;
        *)
            name=$(basename "$source")
            cp "$source" "$work/$name"
            ;;
    esac

    line=$(command_line "$key") ||
        fail "README holds no single command line that starts with \"cc $key \""
    # Whole words replaced: "DIR/", the line's program name and output,
    # HDF4's directories where they are not Debian's, and the compiler. The
    # paths go in quoted, so that the shell takes each whole, whatever it
    # holds.
    key_re=$(printf '%s\n' "$key" | sed 's/\./\\./g')
    stem_re=${key_re%\\.c}
    program=${name%.c}
    line=$(printf ' %s \n' "$line" |
           sed -e "s| DIR/| $(path_replacement "$prefix")/|g" -e "s| $key_re | $name |" \
               -e "s| -o $stem_re | -o $program |")
    if [ "$hdf_include" != /usr/include/hdf ]; then
        line=$(printf '%s\n' "$line" | sed "s| -I/usr/include/hdf | -I$(path_replacement "$hdf_include") |")
    fi
    case $hdf_libdir in
        /usr/lib | /usr/lib/*-linux-gnu | /lib | /lib/*-linux-gnu) ;;
        *) line=$(printf '%s\n' "$line" | sed "s| -lmfhdf | -L$(path_replacement "$hdf_libdir") -lmfhdf |") ;;
    esac
    case $line in
        " cc "*) line="$(shell_word "$cc")$flags ${line# cc }" ;;
        *) fail "the README's line does not start with cc: $line" ;;
    esac
    echo "$line"
    (cd "$work" && sh -c "$line") || fail "the README's line for $key does not build $name"
    [ -x "$work/$program" ] || fail "the README's line for $key makes no program $program"
done
IFS=$old_ifs
set +f

cd "$work"
exec "$@"
