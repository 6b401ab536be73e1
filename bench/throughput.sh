#!/usr/bin/env bash
# Throughput of the three programs against cat on one sample Level-0 file.
#
# Usage: bench/throughput.sh [BUILD_DIR] [BLOCKS]
#   BUILD_DIR  a built tree (default: build)
#   BLOCKS     blocks in the Level-0 file (default and least: 200000)
#
# In one run, on the same file (warm in the page cache), best of three:
#   - pimslice and kvelslice, each into a fresh base directory, against
#     cat FILE > /dev/null;
#   - pimslice and kvelslice run again on the same file into a base
#     directory that a first run filled (only the second run is timed),
#     against the fresh run: filing a Level-0 file again;
#   - pimslice and kvelslice, each into a fresh base directory, on a copy
#     of the file whose blocks stand in shuffled order within each thousand,
#     against the fresh run (one run each: every group rewrites its day);
#   - pimslice and kvelslice on a file of 200000 blocks whose groups of a
#     thousand cycle over ten days, 20000 blocks of each day: a fresh run,
#     and a run again into a base directory that a first run filled,
#     against that fresh run;
#   - blockwrap and cat, each reading from a pipe and writing to a pipe that
#     is drained to /dev/null: cat FILE | blockwrap | cat > /dev/null against
#     cat FILE | cat | cat > /dev/null.
# Prints seconds, MB/s of input (10^6 bytes), blocks/s and each program's
# time as a multiple of its reference run. The base directories lie in a
# temporary directory (TMPDIR, default /tmp), on disk unless that is a
# memory file system; its type is printed.
set -euo pipefail

build=${1:-build}
blocks=${2:-200000}
if ((blocks < 200000)); then
  echo "throughput.sh: BLOCKS must be at least 200000" >&2
  exit 2
fi
for f in level1/pimslice level1/kvelslice blockwrap/blockwrap tools/sample/orv_sample; do
  [[ -x $build/$f ]] || { echo "throughput.sh: $build/$f is missing; build first" >&2; exit 1; }
done
build=$(cd "$build" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file=$work/level0.dat
"$build/tools/sample/orv_sample" ancillary "$work"
"$build/tools/sample/orv_sample" level0 "$file" --blocks "$blocks" --clock-start 28000 --clock-step 1
export ORV_DATA=$work
bytes=$(stat -c %s "$file")

# The same header and blocks, the blocks of each thousand (one group of the
# programs) in shuffled order (a fixed one): every group asks for a rewrite
# of its days.
header=$((46 + 2 * $(od -An -tu1 -j39 -N1 "$file")))
shuffled=$work/shuffled.dat
mkdir "$work/blocks"
head -c "$header" "$file" >"$shuffled"
tail -c +$((header + 1)) "$file" | split -b 854 -a 7 -d - "$work/blocks/b"
(cd "$work/blocks" && ls >../names && split -l 1000 ../names ../window. &&
  for w in ../window.*; do shuf --random-source=<(yes) "$w" | xargs cat; done) >>"$shuffled"
rm -rf "$work/blocks"
[[ $(stat -c %s "$shuffled") -eq $bytes ]] || { echo "throughput.sh: shuffling lost bytes" >&2; exit 1; }
# Ten days of 20000 blocks each, from just after a midnight on (the sample
# clock reads 29496 near the first one and ticks about once a second), in
# groups of a thousand taken from each day in turn.
cycling=$work/cycling.dat
mkdir "$work/days"
for day in $(seq 0 9); do
  "$build/tools/sample/orv_sample" level0 "$work/days/$day.dat" --blocks 20000 \
    --clock-start $((29600 + 86400 * day)) --clock-step 1
  tail -c +$((header + 1)) "$work/days/$day.dat" | split -b 854000 -a 2 -d - "$work/days/$day."
done
head -c "$header" "$work/days/0.dat" >"$cycling"
for group in $(seq -w 0 19); do
  for day in $(seq 0 9); do cat "$work/days/$day.$group"; done
done >>"$cycling"
rm -rf "$work/days"
[[ $(stat -c %s "$cycling") -eq $((header + 200000 * 854)) ]] || { echo "throughput.sh: cycling file has the wrong size" >&2; exit 1; }
cat "$file" "$shuffled" "$cycling" >/dev/null # into the page cache

runs=0
# Best wall-clock seconds of three runs of a shell command, each into fresh
# base directories; with a second argument, that command runs first,
# untimed, into the same directories.
best_of_three() {
  local best="" start end t
  for _ in $(seq "${TRIES:-3}"); do
    runs=$((runs + 1))
    export L1_PIM_DATA_BASE_DIRECTORY=$work/run$runs/data/l1/pim
    export L1_KVEL_DATA_BASE_DIRECTORY=$work/run$runs/data/l1/kvel
    mkdir -p "$L1_PIM_DATA_BASE_DIRECTORY" "$L1_KVEL_DATA_BASE_DIRECTORY"
    if [[ -n ${2:-} ]]; then bash -c "$2" >/dev/null; fi
    start=$EPOCHREALTIME
    bash -c "$1" >/dev/null
    end=$EPOCHREALTIME
    rm -rf "$work/run$runs"
    t=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f", e - s }')
    if [[ -z $best ]] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  echo "$best"
}

export B=$build F=$file S=$shuffled C=$cycling
t_cat=$(best_of_three 'cat "$F" > /dev/null')
t_pim=$(best_of_three '"$B/level1/pimslice" "$F"')
t_kvel=$(best_of_three '"$B/level1/kvelslice" "$F"')
t_pim_again=$(best_of_three '"$B/level1/pimslice" "$F"' '"$B/level1/pimslice" "$F"')
t_kvel_again=$(best_of_three '"$B/level1/kvelslice" "$F"' '"$B/level1/kvelslice" "$F"')
t_pim_shuffled=$(TRIES=1 best_of_three '"$B/level1/pimslice" "$S"')
t_kvel_shuffled=$(TRIES=1 best_of_three '"$B/level1/kvelslice" "$S"')
t_pim_cycling=$(best_of_three '"$B/level1/pimslice" "$C"')
t_kvel_cycling=$(best_of_three '"$B/level1/kvelslice" "$C"')
t_pim_cycling_again=$(best_of_three '"$B/level1/pimslice" "$C"' '"$B/level1/pimslice" "$C"')
t_kvel_cycling_again=$(best_of_three '"$B/level1/kvelslice" "$C"' '"$B/level1/kvelslice" "$C"')
t_catpipe=$(best_of_three 'cat "$F" | cat | cat > /dev/null')
t_wrap=$(best_of_three 'set -o pipefail; cat "$F" | "$B/blockwrap/blockwrap" | cat > /dev/null')

echo "Level-0 file: $blocks blocks, $bytes bytes; CYCLING: 200000 blocks over ten days; best of three runs each (shuffled: one)"
echo "Base directories on $(stat -f -c %T "$work") ($work)"
echo "ratio: fresh runs against cat FILE, again and SHUFFLED against the same program's fresh run, CYCLING again against CYCLING, blockwrap against cat | cat | cat"
printf '%-34s %9s %10s %12s %10s\n' "run" "seconds" "MB/s" "blocks/s" "ratio"
row() { # name seconds reference-seconds
  awk -v n="$1" -v t="$2" -v r="$3" -v by="$bytes" -v bl="$blocks" 'BEGIN {
    printf "%-34s %9.3f %10.1f %12.0f %9.2fx\n", n, t, by / t / 1e6, bl / t, t / r }'
}
row "cat FILE > /dev/null" "$t_cat" "$t_cat"
row "pimslice FILE" "$t_pim" "$t_cat"
row "kvelslice FILE" "$t_kvel" "$t_cat"
row "pimslice FILE, again" "$t_pim_again" "$t_pim"
row "kvelslice FILE, again" "$t_kvel_again" "$t_kvel"
row "pimslice SHUFFLED" "$t_pim_shuffled" "$t_pim"
row "kvelslice SHUFFLED" "$t_kvel_shuffled" "$t_kvel"
row "pimslice CYCLING" "$t_pim_cycling" "$t_cat"
row "kvelslice CYCLING" "$t_kvel_cycling" "$t_cat"
row "pimslice CYCLING, again" "$t_pim_cycling_again" "$t_pim_cycling"
row "kvelslice CYCLING, again" "$t_kvel_cycling_again" "$t_kvel_cycling"
row "cat FILE | cat | cat" "$t_catpipe" "$t_catpipe"
row "cat FILE | blockwrap | cat" "$t_wrap" "$t_catpipe"
