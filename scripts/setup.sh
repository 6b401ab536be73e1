#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, when
# missing.
#
#   scripts/setup.sh [--programs | --big-endian | --all]
#
# Without an option it asks for what a build with the tests and benchmarks
# needs. --programs asks only for what a build of the programs alone needs
# (ORV_TESTS=OFF, ORV_BENCH=OFF): no GoogleTest, Google Benchmark or HDF4
# tools. --big-endian asks for what scripts/test-big-endian.sh needs: the
# s390x cross compilers, GoogleTest's sources and a user-mode emulator.
# --all asks for both of the last two at once, everything scripts/test.sh
# needs.
#
# As root it installs with apt-get; otherwise through sudo when sudo is
# there. Without either it prints the missing packages and the apt-get
# command to run as root, and fails. Only the packages named and what they
# depend on are installed, not what they recommend. apt-get's output goes
# to a log file below TMPDIR (default /tmp): one line names the packages
# and the log, and a failure shows the end of the log.
set -euo pipefail
programs=(cmake g++ gcc make libhdf4-dev)
tests=("${programs[@]}" libgtest-dev libbenchmark-dev hdf4-tools)
# The cross C library headers are only recommended by the compiler package,
# so they are named too.
big_endian=(cmake make g++-s390x-linux-gnu libc6-dev-s390x-cross googletest)
with_emulator=0
case ${1:-} in
  --programs) pkgs=("${programs[@]}") ;;
  --big-endian) pkgs=("${big_endian[@]}") with_emulator=1 ;;
  --all) pkgs=("${tests[@]}" "${big_endian[@]}") with_emulator=1 ;;
  "") pkgs=("${tests[@]}") ;;
  *) echo "usage: scripts/setup.sh [--programs | --big-endian | --all]" >&2; exit 2 ;;
esac
need_emulator=0
if ((with_emulator)); then
  command -v qemu-s390x-static >/dev/null || command -v qemu-s390x >/dev/null || need_emulator=1
fi
missing=()
for p in "${pkgs[@]}"; do
  [[ " ${missing[*]} " == *" $p "* ]] && continue
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]} || need_emulator)) || exit 0
# The emulator: qemu-user-static where the release has it, else qemu-user,
# whose emulators are static programs too. Which one is decided after the
# package lists are read, below; the message names the usual one.
((need_emulator)) && missing+=(qemu-user-static)

as_root=()
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "setup: missing Debian packages: ${missing[*]}; as root, run: apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  as_root=(sudo)
fi

log=$(mktemp "${TMPDIR:-/tmp}/orv-setup.XXXXXX.log")
# Runs an apt command with its output appended to the log; on failure shows
# the log's last lines on standard error and ends with the command's status.
quietly() {
  local status=0
  "$@" >>"$log" 2>&1 </dev/null || status=$?
  if ((status != 0)); then
    echo "setup: '$*' failed (status $status); last lines of $log:" >&2
    tail -n 20 "$log" | sed 's/^/    /' >&2
    exit "$status"
  fi
}

quietly "${as_root[@]}" apt-get update
if ((need_emulator)) && [[ -z $(apt-cache policy qemu-user-static 2>/dev/null | awk '/Candidate:/ && $2 != "(none)" {print $2}') ]]; then
  missing[-1]=qemu-user
fi
echo "Installing: ${missing[*]} (apt-get's output: $log)"
quietly "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
