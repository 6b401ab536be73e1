#!/usr/bin/env bash
# Builds the code that needs no HDF4 (time scale, Level-0 decoders and GSE
# framing, subset builders, daily file store and path helpers, record
# inspection objects) with its tests for s390x, a big-endian host, as static
# programs, and runs the tests under the qemu user-mode emulator through
# CTest. Installs what is missing first. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-be
jobs=$(nproc)

# Debian packages: the cross compilers, cmake, GoogleTest's sources, which
# are cross-built below (no foreign package architecture is needed), and
# the emulator.
scripts/setup.sh --big-endian

toolchain=$root/cmake/s390x-linux-gnu.cmake

# The build steps run without TMPDIR, as in scripts/test.sh: CMake cannot
# read the compiler's scratch file paths when TMPDIR holds a quote or a
# semicolon. The tests run with TMPDIR as it is.
build_step() { env -u TMPDIR "$@"; }

# GoogleTest, cross-built from Debian's sources into the build directory.
build_step cmake -S /usr/src/googletest -B "$build/googletest" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON -DCMAKE_INSTALL_PREFIX="$build/googletest-install"
build_step cmake --build "$build/googletest" -j"$jobs"
build_step cmake --install "$build/googletest" >/dev/null

build_step cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DORV_HDF4=OFF -DORV_BENCH=OFF -DORV_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGTest_DIR="$build/googletest-install/lib/cmake/GTest"
build_step cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --no-tests=error --output-on-failure -j"$jobs" </dev/null
