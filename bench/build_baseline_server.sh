#!/usr/bin/env bash
# Builds the server benchmark's baseline: the loopback_server program of the
# last revision before the server's worker pool (3da2188, "Format every C++
# source with clang-format 14 and check it in CI"; the next change of server/,
# 9679121, split the server and moved password checks to worker threads). It
# lands in build/<preset>/baseline/loopback_server, for
#   SERVER_BENCH_BASELINE=build/release/baseline/loopback_server \
#     build/release/bench/benchmarks --benchmark_filter=Server
# The revision's tree is exported with git archive rather than checked out as
# a worktree, so nothing is registered in the repository to clean up later.
#   bash bench/build_baseline_server.sh [preset]   (default: release)
set -euo pipefail
readonly revision=3da21888e8473e7cca8bb8fb6c74f4784e90f31e
preset=${1:-release}
root=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
out=$root/build/$preset/baseline
jobs=${CTRL_JOBS:-4}

rm -rf "$out/src"
mkdir -p "$out/src"
git -C "$root" archive "$revision" | tar -x -C "$out/src"
# The same build type as the preset's own server, and only the program.
build_type=Release
[ "$preset" = release ] || build_type=Debug
cmake -S "$out/src" -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DCTRL_TESTS=OFF -DCTRL_BENCH=OFF
cmake --build "$out/build" --target loopback_server -j "$jobs"
cp "$out/build/loopback_server" "$out/loopback_server"
echo "baseline server: $out/loopback_server (revision $revision)"
