#!/usr/bin/env bash
# Formatting of the tracked C and C++ sources by .clang-format.
#   scripts/format.sh          rewrite what is off
#   scripts/format.sh --check  change nothing; fail and list what is off
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
if [ "${1:-}" = "--check" ]; then
  clang-format --dry-run -Werror "${files[@]}"
  echo "formatting: ${#files[@]} files follow .clang-format"
else
  clang-format -i "${files[@]}"
fi
