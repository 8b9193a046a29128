#!/usr/bin/env bash
# The main job: set-up and build, then every example script in examples/ runs
# in the command-line host on the bundled images, writing its results into
# one folder; an index.html there shows each result with the script line
# that made it. The page's path is the last line printed.
#   bash scripts/demo.sh                 the examples (results in build/demo, or $QRX_DEMO_OUT)
#   bash scripts/demo.sh COMMAND ...     any qrx_host command instead (run SCRIPT, list, info, convert)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
bin=$PWD/build/default/bin
if [ $# -gt 0 ]; then
  exec "$bin/qrx_host" "$@"
fi
out=$(realpath -m "${QRX_DEMO_OUT:-build/demo}")
rm -rf "$out"
mkdir -p "$out"
export QRX_MANIFEST=$out/manifest.tsv
: >"$QRX_MANIFEST"
failed=0
for script in examples/*.xojo_script; do
  echo "=== $script"
  if ! "$bin/qrx_host" run "$script" "$out"; then
    echo "$script failed"
    failed=1
  fi
done
"$bin/qrx_results_page" "$QRX_MANIFEST" "$out/index.html"
echo "$out/index.html"
exit "$failed"
