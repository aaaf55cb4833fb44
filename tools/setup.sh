#!/usr/bin/env bash
# Installs every Debian package that the build, the tests, the benchmarks and
# the fuzzers need. Safe to run again: it installs only what is missing.
set -euo pipefail
PKGS=(
  build-essential g++-12 cmake ninja-build pkg-config git
  clang-14 libclang-rt-14-dev clang-format-14
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  liblua5.1-0-dev lua5.1 libtolua++5.1-dev
  libasio-dev libssl-dev
  valgrind
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
