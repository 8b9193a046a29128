#!/usr/bin/env bash
# Installs the build into a temporary prefix, moves the tree elsewhere (the
# run paths are relative), and runs what a user runs from there; then packs
# the same tree as a Debian package and checks what it holds and declares.
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/first" >/dev/null
mv "$work/first" "$work/moved"
prefix=$work/moved

for file in bin/qrx_host bin/qrx_results_page lib/nsimageqrx/NSImageQRX.so lib/nsimageqrx/QRXCompanion.so \
  lib/nsimageqrx/libplatform.so lib/nsimageqrx/libplatform_newer.so lib/nsimageqrx/libqrxhost.so \
  lib/nsimageqrx/qrx_decode \
  share/man/man1/qrx_host.1 share/nsimageqrx/examples/encoders.xojo_script share/nsimageqrx/examples/images/photo.jpg; do
  [ -f "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
# Nothing installed may point back into the build tree.
for file in "$prefix"/bin/* "$prefix"/lib/nsimageqrx/*; do
  if readelf -d "$file" | grep -E 'R(UN)?PATH' | grep -q "$build"; then
    echo "$file keeps a run path into the build tree"
    exit 1
  fi
done

out=$("$prefix/bin/qrx_host" info "$source/tests/data/codecs/rgba.png")
grep -q '24 x 16 points, valid' <<<"$out" || { echo "unexpected: $out"; exit 1; }
"$prefix/bin/qrx_host" convert "$source/tests/data/codecs/rgba.png" "$work/out.jpg" --quality 0.5 >/dev/null
[ -s "$work/out.jpg" ] || { echo "convert wrote nothing"; exit 1; }
# A PDF page is painted by the decoding helper, found beside the moved library.
"$prefix/bin/qrx_host" convert "$source/examples/images/page.pdf" "$work/page.png" >/dev/null
[ -s "$work/page.png" ] || { echo "the PDF page was not rendered"; exit 1; }

# An example script runs from the installed tree, on its installed images.
mkdir "$work/results"
"$prefix/bin/qrx_host" run "$prefix/share/nsimageqrx/examples/encoders.xojo_script" "$work/results" >"$work/run.log"
[ -s "$work/results/encoders-photo.png" ] || { echo "the installed example wrote nothing"; cat "$work/run.log"; exit 1; }
"$prefix/bin/qrx_host" --help | grep -q 'run SCRIPT' || { echo "no usage from --help"; exit 1; }

cpack -G DEB -B "$work/package" --config "$build/CPackConfig.cmake" >/dev/null
deb=$(ls "$work"/package/*.deb)
contents=$(dpkg-deb -c "$deb")
grep -q './usr/bin/qrx_host$' <<<"$contents" || { echo "the package lacks qrx_host"; exit 1; }
grep -q './usr/lib/nsimageqrx/NSImageQRX.so$' <<<"$contents" || { echo "the package lacks the plugin"; exit 1; }
grep -q './usr/lib/nsimageqrx/qrx_decode$' <<<"$contents" || { echo "the package lacks the decoding helper"; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libpng16-16 libjpeg62-turbo libtiff6 libpixman-1-0 libheif1 libcurl4 libgd3 libpoppler-glib8 libcairo2; do
  grep -q "$lib" <<<"$depends" || { echo "the package does not declare $lib: $depends"; exit 1; }
done
echo "installed, moved, ran and packed"
