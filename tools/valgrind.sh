#!/usr/bin/env bash
# Runs the event system's tests under valgrind on the default (unsanitized)
# build: the changes that subscribers make while their event fires read freed
# memory inside the standard library's tree code, where AddressSanitizer does
# not look. Any error or leak fails the step.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/default/tests/unit_tests
if [ ! -x "$bin" ]; then
  echo "valgrind.sh: build the default preset first ($bin is missing)" >&2
  exit 1
fi
filter='EventSetTest.*:*DuringTheFire*'
# GoogleTest names every parameterised case at start-up, filtered or not, and
# prints a parameter without a printer as raw bytes, padding included: not a
# fault of the code under test.
suppressions=$(mktemp)
trap 'rm -f "$suppressions"' EXIT
cat >"$suppressions" <<'SUPP'
{
   gtest-raw-bytes-value
   Memcheck:Value8
   ...
   fun:*PrintBytesInObjectTo*
}
{
   gtest-raw-bytes-cond
   Memcheck:Cond
   ...
   fun:*PrintBytesInObjectTo*
}
SUPP
echo "==== valgrind: $filter"
valgrind --error-exitcode=1 --leak-check=full --quiet --suppressions="$suppressions" \
  "$bin" --gtest_filter="$filter" --gtest_brief=1
