#!/bin/sh
# Compiles the plain C program on liborv.a and links it with exactly
# -lmfhdf -ldf -lm (and, in a sanitizer build, the sanitizer options), so
# that nothing of the C++ runtime is at hand; then runs it.
#
# Usage: c_link.sh CC SOURCE INCLUDE_DIR HDF4_INCLUDE_DIR LIBORV HDF4_LIB_DIR WORK_DIR [FLAG...]
set -eu
cc=$1 source=$2 include=$3 hdf_include=$4 liborv=$5 hdf_libdir=$6 work=$7
shift 7

mkdir -p "$work"
program=$work/ancillary_c_link
rm -f "$program" "$work/OrvAncillaryData"
"$cc" -std=c11 -Wall -Wextra -Werror "$@" -I"$include" -isystem "$hdf_include" \
    -o "$program" "$source" "$liborv" -L"$hdf_libdir" -lmfhdf -ldf -lm
"$program" "$work/OrvAncillaryData"
