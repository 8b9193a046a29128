#!/usr/bin/env bash
# Remakes the HEIF, AVIF and WebP fixtures in heif/ and webp/ with the Debian
# encoders: heif-enc (libheif-examples), cwebp, img2webp and webpmux (webp),
# cjpeg (libjpeg-turbo-progs), and libheif-dev for heif_oriented.c, which
# writes the rotation and mirror properties heif-enc cannot. The sources come
# from make_heif_webp.py (python3); the profile from ghostscript.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
icc=/usr/share/color/icc/ghostscript/a98.icc
python3 "$here/make_heif_webp.py" "$work" "$icc"
cc -O1 -o "$work/heif_oriented" "$here/heif_oriented.c" $(pkg-config --cflags --libs libheif)

heif=$here/heif
mkdir -p "$heif"
heif-enc -q 90 -o "$heif/halves.heic" "$work/halves.png"
heif-enc -q 90 -o "$heif/alpha.heic" "$work/alpha.png"
heif-enc -q 90 -o "$heif/icc.heic" "$work/icc.png"
heif-enc -q 90 -b 10 -o "$heif/deep10.heic" "$work/deep.png"
heif-enc -q 90 -b 12 -o "$heif/deep12.heic" "$work/deep.png"
heif-enc -q 80 -t 32 -o "$heif/collection.heic" "$work/frame0.png" "$work/frame1.png" "$work/frame2.png"
heif-enc -q 80 -t 64 -o "$heif/thumbnail.heic" "$work/large.png"
heif-enc -q 80 -t 32 --no-thumb-alpha -o "$heif/opaque-thumbnail.heic" "$work/alpha.png"
heif-enc -q 90 -A -o "$heif/halves.avif" "$work/halves.png"
heif-enc -q 90 -A -o "$heif/alpha.avif" "$work/alpha.png"
for o in 1 2 3 4 5 6 7 8; do "$work/heif_oriented" "$heif/orientation$o.heic" "$o"; done
# Rotation properties and an EXIF orientation that says the same: turned once.
"$work/heif_oriented" "$heif/orientation6-exif.heic" 6 exif
# Only an EXIF orientation (heif-enc keeps a JPEG's EXIF, writes no irot).
cjpeg -quality 95 "$work/turned6.ppm" >"$work/turned6.jpg"
python3 - "$work/turned6.jpg" "$work/orientation6.exif" "$work/turned6-exif.jpg" <<'PY'
import struct, sys
jpeg, exif = open(sys.argv[1], 'rb').read(), open(sys.argv[2], 'rb').read()
app1 = b'Exif\x00\x00' + exif
open(sys.argv[3], 'wb').write(jpeg[:2] + b'\xff\xe1' + struct.pack('>H', len(app1) + 2) + app1 + jpeg[2:])
PY
heif-enc -q 90 -o "$heif/exif-only6.heic" "$work/turned6-exif.jpg"

webp=$here/webp
mkdir -p "$webp"
cwebp -quiet -q 90 "$work/halves.png" -o "$webp/lossy.webp"
cwebp -quiet -lossless "$work/halves.png" -o "$webp/lossless.webp"
cwebp -quiet -q 90 -exact "$work/alpha.png" -o "$webp/alpha.webp"
img2webp -loop 3 -lossless -d 100 "$work/frame0.png" -d 250 "$work/frame1.png" -d 40 "$work/frame2.png" \
  -o "$webp/animated.webp"
cwebp -quiet -lossless "$work/turned6.png" -o "$work/turned6.webp"
webpmux -set icc "$icc" "$work/turned6.webp" -o "$work/icc.webp"
webpmux -set exif "$work/orientation6.exif" "$work/icc.webp" -o "$webp/icc-exif6.webp"
# Some writers put the JPEG segment's "Exif\0\0" before the block.
{ printf 'Exif\0\0'; cat "$work/orientation6.exif"; } >"$work/prefixed.exif"
webpmux -set exif "$work/prefixed.exif" "$work/icc.webp" -o "$webp/icc-exif6-prefixed.webp"
ls -l "$heif" "$webp"
