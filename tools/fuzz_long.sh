#!/usr/bin/env bash
# The long fuzzing run, outside CI: builds every libFuzzer target (fuzz preset)
# and runs each on a working copy of its committed corpus until it has made
# FUZZ_LONG_RUNS executions (default 10,000,000) or FUZZ_LONG_SECONDS have
# passed (default 3600; 0: no time limit), whichever comes first. It ends with
# one line per target: executions, coverage (cov: of libFuzzer's last line),
# peak memory, what ended the run (runs or time) and the findings (the files
# libFuzzer wrote: crash-, leak-, timeout-, oom-, slow-unit-).
#
#   bash tools/fuzz_long.sh [target ...]      (default: every fuzz/*.cpp)
#
# FUZZ_LONG_JOBS targets run at once (default 1: the machine is shared).
# Each run's log, grown corpus and findings stay in build/fuzz/long/<target>/;
# the committed corpus is never written. The exit status is 1 when a target
# found something. Every UBSan report ends the run (halt_on_error), whether or
# not the build stops on it.
set -euo pipefail
cd "$(dirname "$0")/.."

RUNS=${FUZZ_LONG_RUNS:-10000000}
SECONDS_EACH=${FUZZ_LONG_SECONDS:-3600}
JOBS=${FUZZ_LONG_JOBS:-1}
OUT=build/fuzz/long

targets=("$@")
if ((${#targets[@]} == 0)); then
  shopt -s nullglob
  for src in fuzz/*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi
((${#targets[@]})) || { echo "no fuzz targets"; exit 0; }

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${FUZZ_BUILD_JOBS:-4}" --target "${targets[@]}"

run_one() {
  local name=$1 dir="$OUT/$1"
  rm -rf "$dir"
  mkdir -p "$dir/corpus" "$dir/findings"
  if [ -d "fuzz/corpus/$name" ]; then cp -r "fuzz/corpus/$name"/. "$dir/corpus"/; fi
  local limit=()
  ((SECONDS_EACH > 0)) && limit=(-max_total_time="$SECONDS_EACH")
  local started=$SECONDS status=0
  UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1} \
    "build/fuzz/fuzz/$name" -runs="$RUNS" "${limit[@]}" -print_final_stats=1 \
    -artifact_prefix="$dir/findings/" "$dir/corpus" >"$dir/log" 2>&1 || status=$?
  echo "$status $((SECONDS - started))" >"$dir/status"
}

running=0
for name in "${targets[@]}"; do
  echo "---- $name (up to $RUNS runs$( ((SECONDS_EACH > 0)) && echo ", ${SECONDS_EACH}s"))"
  run_one "$name" &
  running=$((running + 1))
  if ((running >= JOBS)); then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

found=0
printf '\n%-22s %12s %8s %9s %6s %7s  %s\n' target executions cov peak_mb secs ended findings
for name in "${targets[@]}"; do
  dir="$OUT/$name"
  read -r status secs <"$dir/status"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -n 1)
  rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$dir/log" | tail -n 1)
  cov=$(grep -Eo '^#[0-9]+[[:space:]]+(DONE|pulse|NEW|REDUCE|INITED)[[:space:]]+cov: [0-9]+' "$dir/log" | tail -n 1 |
    sed 's/.*cov: //')
  ended=time
  [ "${execs:-0}" -ge "$RUNS" ] && ended=runs
  findings=$(find "$dir/findings" -type f -printf '%f ' 2>/dev/null)
  if [ -n "$findings" ] || [ "$status" != 0 ]; then
    found=1
    ended=finding
  fi
  printf '%-22s %12s %8s %9s %6s %7s  %s\n' "$name" "${execs:-?}" "${cov:-?}" "${rss:-?}" "$secs" "$ended" \
    "${findings:-none}"
done
exit "$found"
