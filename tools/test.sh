#!/usr/bin/env bash
# Builds and runs every test: the default build, then again under
# AddressSanitizer + UndefinedBehaviorSanitizer, then a short fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
echo "==== format"
bash tools/format.sh --check
JOBS=$(nproc)
for preset in default asan; do
  echo "==== build: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$JOBS"
done
echo "==== fuzz"
bash tools/fuzz.sh
for preset in default asan; do
  echo "==== tests: $preset"
  ctest --preset "$preset" --no-tests=error -j "$JOBS"
  if [ "$preset" = default ]; then bash tools/valgrind.sh; fi
done
