#!/usr/bin/env bash
# The whole test suite: set-up, then the optimised and the sanitizer builds,
# each with CTest, then every libFuzzer target for a short, bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
for preset in default sanitize; do
  echo "=== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== $preset tests"
  ctest --preset "$preset" -j "$jobs"
done
bash scripts/fuzz.sh "${QRX_FUZZ_SECONDS:-20}"
