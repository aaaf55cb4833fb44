#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 14 and runs each for a few seconds
# on its committed corpus (what CI does). With --long, every target runs to
# 10,000,000 executions or a set time instead (tools/fuzz_long.sh, outside CI).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--long" ]; then
  shift
  exec bash tools/fuzz_long.sh "$@"
fi
SECONDS_EACH=${FUZZ_SECONDS:-5}
cmake --preset fuzz >/dev/null
shopt -s nullglob
targets=()
for src in fuzz/*.cpp; do targets+=("$(basename "$src" .cpp)"); done
((${#targets[@]})) || { echo "no fuzz targets"; exit 0; }
cmake --build --preset fuzz -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target "${targets[@]}"
for src in fuzz/*.cpp; do
  name=$(basename "$src" .cpp)
  corpus="fuzz/corpus/$name"
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  echo "---- $name (${SECONDS_EACH}s)"
  "build/fuzz/fuzz/$name" -max_total_time="$SECONDS_EACH" -print_final_stats=0 "$work" 2>&1 | tail -n 2
  rm -rf "$work"
done
