#!/usr/bin/env bash
# Builds and runs every test (this is what CI runs, through .ci/run):
#   the format check;
#   a short run of each fuzzer (clang, libFuzzer);
#   one CMake workflow preset per build, each configuring, building and
#   running its tests: the Windows DLL (export table, wine probe), the network
#   tests and the headless road under ThreadSanitizer, i386 Linux, the
#   AddressSanitizer + UndefinedBehaviorSanitizer build and the default build.
# Warnings are errors in every one of them. The job count comes from
# CTRL_JOBS (default: the number of cores); CTRL_WORKFLOWS picks the builds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
JOBS=${CTRL_JOBS:-$(nproc)}
export CMAKE_BUILD_PARALLEL_LEVEL=$JOBS
export CTEST_PARALLEL_LEVEL=$JOBS
log=$(mktemp)
trap 'rm -f "$log"' EXIT

echo "==== format"
bash tools/format.sh --check
if [ -z "${CTRL_WORKFLOWS+x}" ]; then
  echo "==== fuzz"
  bash tools/fuzz.sh
fi
# A failing build does not hide how the others fare: every one runs, and the
# run fails at the end if any did.
status=0
for preset in ${CTRL_WORKFLOWS:-mingw32 tsan i386 asan default}; do
  echo "==== workflow: $preset"
  cmake --workflow --preset "$preset" 2>&1 | tee -a "$log" || { status=1; echo "==== workflow $preset FAILED"; }
  if [ "$preset" = default ]; then
    echo "==== valgrind"
    bash tools/valgrind.sh 2>&1 | tee -a "$log" || { status=1; echo "==== valgrind FAILED"; }
  fi
done

# One line for every build together.
awk '/tests passed, [0-9]+ tests? failed out of/ {
       for (i = 1; i <= NF; i++) if ($i == "of") total += $(i + 1)
       match($0, /[0-9]+ tests? failed/)
       failed += substr($0, RSTART, RLENGTH) + 0
     }
     END { if (total) printf "total: %d passed, %d failed\n", total - failed, failed }' "$log"
exit $status
