#!/usr/bin/env bash
# Builds the libFuzzer targets (clang) and runs each for a bounded time on its
# seed corpus. Usage: scripts/fuzz.sh [seconds per target]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzzers -j "$(nproc)"
bin=build/fuzz/bin
# Every seed writer fills one shared seed folder; each fuzzer keeps its own
# corpus and reads the shared seeds beside it.
seeds=build/fuzz/seeds
mkdir -p "$seeds"
for writer in "$bin"/*_seeds; do
  [ -x "$writer" ] && "$writer" "$seeds" >/dev/null
done
for fuzzer in "$bin"/*_fuzzer; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus"
  echo "=== fuzzing $name for ${seconds}s"
  "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=6144 -print_final_stats=1 "$corpus" "$seeds" 2>&1 | tail -n 12
done
