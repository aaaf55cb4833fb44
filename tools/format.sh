#!/usr/bin/env bash
# Formats every C++ source with clang-format 14 (pinned: other versions lay out
# some constructs differently). With --check it changes nothing and fails when
# a file is not formatted.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.cc')
if [ "${1:-}" = "--check" ]; then
  clang-format-14 --dry-run --Werror "${files[@]}"
else
  clang-format-14 -i "${files[@]}"
fi
