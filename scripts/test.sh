#!/usr/bin/env bash
# Installs what is missing for all three legs at once, before anything is
# built; then builds with warnings as errors and runs every test; then
# builds and runs the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, every report fatal; last, builds the code that
# needs no HDF4 for s390x, a big-endian host, and runs its tests emulated.
# Each leg fails when it finds no test to run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --all
jobs=$(nproc)

# The build steps run without TMPDIR, so the compilers make their scratch
# files in /tmp: CMake reads their paths from the compiler's output while
# it configures, and cannot read a path that holds a quote or a
# semicolon. The tests run with TMPDIR as it is.
build_step() { env -u TMPDIR "$@"; }

build_step cmake -S . -B build -DORV_WERROR=ON -DORV_TESTS=ON -DORV_BENCH=ON -DORV_SANITIZE=OFF -DORV_HDF4=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
build_step cmake --build build -j"$jobs"
ctest --test-dir build --no-tests=error --output-on-failure -j"$jobs"

export ASAN_OPTIONS=abort_on_error=0:halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
build_step cmake -S . -B build-san -DORV_WERROR=ON -DORV_TESTS=ON -DORV_SANITIZE=ON -DORV_BENCH=OFF -DORV_HDF4=ON -DCMAKE_BUILD_TYPE=Debug
build_step cmake --build build-san -j"$jobs"
ctest --test-dir build-san --no-tests=error --output-on-failure -j"$jobs"

scripts/test-big-endian.sh
