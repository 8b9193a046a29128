#!/usr/bin/env bash
# Builds the libFuzzer targets (clang) and runs each on its seed corpus.
#   scripts/fuzz.sh [seconds per target]   a short, bounded run (the test command's)
#   scripts/fuzz.sh --long [runs]          at least a million executions per target
#                                          (or `runs`); figures in build/fuzz/long-run.txt
# Two targets run at a time (QRX_FUZZ_JOBS sets how many). An input that crashes is saved under
# build/fuzz/artifacts; one worth keeping goes to tests/data/fuzz/TARGET, where
# the replay tests (CTest) run it on every build.
set -euo pipefail
cd "$(dirname "$0")/.."
long=0
if [ "${1:-}" = "--long" ]; then
  long=1
  runs=${2:-1000000}
else
  seconds=${1:-10}
fi
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzzers -j "$(nproc)"
bin=build/fuzz/bin
# Every seed writer fills one shared seed folder; each fuzzer keeps its own
# corpus and reads the shared seeds beside it.
seeds=build/fuzz/seeds
artifacts=build/fuzz/artifacts
logs=build/fuzz/logs
mkdir -p "$seeds" "$artifacts" "$logs"
for writer in "$bin"/*_seeds; do
  [ -x "$writer" ] && "$writer" "$seeds" >/dev/null
done
# Ghostscript and poppler leak a little by design (fontconfig's cache); the
# suppression file names exactly that and nothing else.
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

run_one() {
  local fuzzer=$1 name corpus kept
  name=$(basename "$fuzzer")
  corpus=build/fuzz/corpus/$name
  kept=tests/data/fuzz/$name
  mkdir -p "$corpus"
  local limits=(-timeout=10 -rss_limit_mb=6144 -print_final_stats=1 -artifact_prefix="$artifacts/$name-")
  if [ "$long" = 1 ]; then
    limits+=(-runs="$runs")
  else
    limits+=(-max_total_time="$seconds")
  fi
  local dirs=("$corpus" "$seeds")
  [ -d "$kept" ] && dirs+=("$kept")
  local status=0
  "$fuzzer" "${limits[@]}" "${dirs[@]}" >"$logs/$name.log" 2>&1 || status=$?
  {
    echo "=== $name (exit $status)"
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)|^(==[0-9]+==ERROR|SUMMARY)' \
      "$logs/$name.log" || tail -n 12 "$logs/$name.log"
  }
  return "$status"
}
export -f run_one
export long seeds artifacts logs
export runs="${runs:-}" seconds="${seconds:-}"

status=0
ls "$bin"/*_fuzzer | xargs -P "${QRX_FUZZ_JOBS:-2}" -I{} bash -c 'run_one {}' >"$logs/summary.txt" 2>&1 || status=$?
cat "$logs/summary.txt"
if [ "$long" = 1 ]; then
  cp "$logs/summary.txt" build/fuzz/long-run.txt
  echo "figures: build/fuzz/long-run.txt"
fi
exit "$status"
