#!/usr/bin/env bash
# The main job: the headless host starts the loopback login server, loads the
# controller library and runs the bundled GUI scripts through the whole road of
# one login (login, actor creation and selection, queue, map loading, game form),
# printing a transcript, then releases the library.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target headless_host controller
exec build/default/headless_host "$@"
