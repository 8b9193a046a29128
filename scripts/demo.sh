#!/usr/bin/env bash
# The main job: builds the project, then the command-line host loads the
# companion and the image plugin and runs its demonstration (or the command
# given: info IMAGE, convert IMAGE OUTPUT [options]).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
if [ $# -eq 0 ]; then
  out=$(mktemp -d)
  echo "writing the demonstration images to $out"
  exec build/default/bin/qrx_host demo "$out"
fi
exec build/default/bin/qrx_host "$@"
