#!/usr/bin/env bash
# The shared library exports exactly the listed symbols: the entry, the
# exported classes and the script functions. A change of the list is a change
# of the library's binary interface and must be made on purpose.
#   check_exports.sh <library> <expected list>
set -euo pipefail
lib=$1
expected=$2
actual=$(nm -D --defined-only "$lib" | awk '{print $3}' | grep -E '^(_Z|CreateFormManager$)' | LC_ALL=C sort)
if ! diff -u <(LC_ALL=C sort "$expected") <(printf '%s\n' "$actual"); then
  echo "the exported symbols of $lib differ from $expected (- expected, + exported)" >&2
  exit 1
fi
