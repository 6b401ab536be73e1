#!/usr/bin/env bash
# Installs what the programs need when missing (scripts/setup.sh --programs),
# builds the programs alone (no tests, no benchmarks), and runs the main job
# on generated sample data:
#   - an ancillary file and a Level-0 file of 3500 blocks whose times cross
#     midnight UTC, made by the sample-data tool;
#   - pimslice and kvelslice file the blocks' subsets into daily files below
#     <demo>/data/l1/pim and <demo>/data/l1/kvel;
#   - blockwrap turns the same file into GSE records, and the first record
#     is dumped.
# The build directory is "build-demo", apart from the test command's
# (ORV_BUILD_DIR overrides it); the demo's files go to <build>/demo, made
# afresh at every run. The output of the set-up and build steps goes to
# <build>/demo.log; each of those steps prints one line, and a failed step
# shows the end of that log. apt-get's own output, when packages are
# installed, goes to the log below TMPDIR that scripts/setup.sh makes, whose
# path the step's line, and demo.log, name.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${ORV_BUILD_DIR:-build-demo}
mkdir -p "$build"
log=$build/demo.log
: >"$log"
echo "Set-up and build output: $log"

# Runs a step with its output appended to the log; on failure shows the
# log's last lines and ends the demo with the step's status.
step() {
  local what=$1
  shift
  printf '%s ... ' "$what"
  local status=0
  "$@" >>"$log" 2>&1 || status=$?
  if ((status != 0)); then
    echo "failed (status $status); last lines of $log:"
    tail -n 30 "$log" | sed 's/^/    /'
    exit "$status"
  fi
}

step "Debian packages" scripts/setup.sh --programs
installed=$(sed -n 's/^Installing: //p' "$log")
if [[ -n $installed ]]; then
  echo "installed $installed"
else
  echo "all present"
fi

# The programs and the two sample tools, without the tests and benchmarks,
# whose packages the demo does not install.
build_programs() {
  cmake -S . -B "$build" -DORV_TESTS=OFF -DORV_BENCH=OFF -DORV_HDF4=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
    cmake --build "$build" -j"$(nproc)" --target pimslice kvelslice blockwrap orv_sample orv_gsedump
}
step "Build into $build" build_programs
echo "done"

bin=$build
sample=$bin/tools/sample/orv_sample
gsedump=$bin/tools/gsedump/orv_gsedump
demo=$(cd "$build" && pwd)/demo
rm -rf "$demo"
mkdir -p "$demo/ancillary" "$demo/data/l1/pim" "$demo/data/l1/kvel"

# Clock reading 0 is 1997-08-25 15:48:24 UTC and the sample clock runs at
# about one tick a second, so readings 28000 to 31499 cross midnight into
# 1997-08-26 near reading 29496.
make_sample() {
  "$sample" ancillary "$demo/ancillary" &&
    "$sample" level0 "$demo/level0.dat" --blocks 3500 --clock-start 28000 --clock-step 1 --partial 100
}
step "Sample data in $demo" make_sample
echo "ancillary/OrvAncillaryData, level0.dat (a 54-byte header, 3500 blocks of 854 bytes, 100 bytes of a partial block)"

export ORV_DATA=$demo/ancillary
export L1_PIM_DATA_BASE_DIRECTORY=$demo/data/l1/pim
export L1_KVEL_DATA_BASE_DIRECTORY=$demo/data/l1/kvel

for program in pimslice kvelslice; do
  echo
  echo "== $program level0.dat"
  "$bin/level1/$program" "$demo/level0.dat"
done

echo
echo "== Daily files (bytes, path below $demo/data/l1)"
(cd "$demo/data/l1" && find . -type f -printf '%10s  %P\n' | sort -k2)

echo
echo "== blockwrap < level0.dat > level0.gse"
"$bin/blockwrap/blockwrap" <"$demo/level0.dat" >"$demo/level0.gse"
size=$(stat -c %s "$demo/level0.gse")
echo "blockwrap wrote $((size / 1122)) records of 1122 bytes ($size bytes)"

echo
echo "== blockwrap < level0.dat | orv_gsedump 1   (zero bytes of text fields shown as ^@)"
"$bin/blockwrap/blockwrap" <"$demo/level0.dat" | "$gsedump" 1 | cat -v
