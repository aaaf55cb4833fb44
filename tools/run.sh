#!/usr/bin/env bash
# The main job: the headless host loads the controller library, drives it
# through start-up, the login form, some frames and release, and prints the log.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target headless_host controller
exec build/default/headless_host "$@"
