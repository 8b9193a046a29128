#!/usr/bin/env bash
# The peer benchmark: the plugin beside libvips, GraphicsMagick and ImageMagick
# on the jobs people run most, each tool on one core, whole processes.
#
#   bash scripts/bench.sh [--runs N] [--jobs a,b,...] [--quick]
#
# Builds the release configuration (build/release), makes the benchmark
# images with the shared corpus script (../shared/bench/make-corpus.sh beside
# the repository) into build/release/bench/corpus, installs the peers from
# Debian when they are missing, then prints one table (bench/peers/peer_bench.py)
# with a row for the codecs alone (bench/peers/codecs_alone.cpp) per job.
# Not part of the test command.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
CORPUS_SCRIPT=$ROOT/../shared/bench/make-corpus.sh
BUILD=$ROOT/build/release
CORPUS=$BUILD/bench/corpus

if [ ! -f "$CORPUS_SCRIPT" ]; then
  echo "bench: the corpus script is missing: expected $CORPUS_SCRIPT" >&2
  echo "bench: (the shared folder sits beside the repository as ../shared, with bench/make-corpus.sh)" >&2
  exit 1
fi

# The peers and the corpus tools, from Debian, when missing and when we may.
packages=(libvips-tools graphicsmagick imagemagick hyperfine libjpeg-turbo-progs libtiff-tools)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  if [ "$(id -u)" -eq 0 ]; then SUDO=; elif command -v sudo >/dev/null; then SUDO=sudo; else SUDO=none; fi
  if [ "$SUDO" != none ]; then
    echo "bench: installing ${missing[*]}"
    $SUDO apt-get update -qq || true
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" ||
      echo "bench: could not install every peer; the missing ones are skipped"
  else
    echo "bench: not installed (and no way to install): ${missing[*]}; those peers are skipped"
  fi
fi
command -v hyperfine >/dev/null || { echo "bench: hyperfine is needed to time the jobs" >&2; exit 1; }

echo "bench: building the release configuration in $BUILD"
# -O2 as the project's other builds (GCC 12's -O3 warns falsely in libstdc++'s
# string code, and warnings are errors).
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
  "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" >/dev/null
cmake --build "$BUILD" -j 4 --target qrx_host nsimageqrx_plugin qrx_companion platform_newer codecs_alone >/dev/null

if [ -f "$CORPUS/SHA256SUMS" ] && (cd "$CORPUS" && sha256sum --quiet -c SHA256SUMS 2>/dev/null); then
  echo "bench: corpus in $CORPUS"
else
  echo "bench: making the corpus in $CORPUS (a few minutes, once)"
  bash "$CORPUS_SCRIPT" "$CORPUS"
fi

exec python3 "$ROOT/bench/peers/peer_bench.py" --host "$BUILD/bin/qrx_host" --corpus "$CORPUS" \
  --work "$BUILD/bench/out" --codecs "$BUILD/bin/codecs_alone" "$@"
