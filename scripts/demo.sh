#!/usr/bin/env bash
# The main job: builds the project and runs the demonstration program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
exec build/default/bin/qrx_demo "$@"
