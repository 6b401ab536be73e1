#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, when
# missing.
#
#   scripts/setup.sh [--programs]
#
# --programs asks only for what a build of the programs alone needs
# (ORV_TESTS=OFF, ORV_BENCH=OFF): no GoogleTest, Google Benchmark or HDF4
# tools.
#
# As root it installs with apt-get; otherwise through sudo when sudo is
# there. Without either it prints the missing packages and the apt-get
# command to run as root, and fails.
set -euo pipefail
pkgs=(cmake g++ gcc make libhdf4-dev)
case ${1:-} in
  --programs) ;;
  "") pkgs+=(libgtest-dev libbenchmark-dev hdf4-tools) ;;
  *) echo "usage: scripts/setup.sh [--programs]" >&2; exit 2 ;;
esac
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]})) || exit 0

as_root=()
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "setup: missing Debian packages: ${missing[*]}; as root, run: apt-get update && apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  as_root=(sudo)
fi

echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
