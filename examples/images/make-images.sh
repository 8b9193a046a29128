#!/usr/bin/env bash
# Makes the images the examples read. They are checked in; run this only to
# make them again. Needs Debian's graphicsmagick, imagemagick (for PICT),
# libjpeg-turbo-progs and ghostscript.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# photo.jpg: a photo-like 160x120 scene stored on its side, with an EXIF
# orientation of 6 (turn 90 degrees clockwise to show it upright).
gm convert -size 120x160 gradient:'#3a6ea5-#f2c14e' \
  -fill '#2e8b57' -draw 'ellipse 60,130 80,40 0,360' \
  -fill '#fff4d6' -draw 'circle 30,40 30,52' \
  -fill '#8b4513' -draw 'rectangle 70,20 100,60' \
  -rotate -90 +noise Gaussian -blur 0x0.6 ppm:"$work/photo.ppm"
cjpeg -quality 85 "$work/photo.ppm" > "$work/plain.jpg"
# An APP1 segment with a big-endian TIFF block: the first directory holds the
# Orientation (6) and the offset of the EXIF directory, which holds the date
# the photo was taken and its pixel size.
{
  head -c 2 "$work/plain.jpg"
  printf '\xff\xe1\x00\x6cExif\x00\x00'
  printf 'MM\x00\x2a\x00\x00\x00\x08'
  printf '\x00\x02'
  printf '\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00'
  printf '\x87\x69\x00\x04\x00\x00\x00\x01\x00\x00\x00\x26'
  printf '\x00\x00\x00\x00'
  printf '\x00\x03'
  printf '\x90\x03\x00\x02\x00\x00\x00\x14\x00\x00\x00\x50'
  printf '\xa0\x02\x00\x04\x00\x00\x00\x01\x00\x00\x00\xa0'
  printf '\xa0\x03\x00\x04\x00\x00\x00\x01\x00\x00\x00\x78'
  printf '\x00\x00\x00\x00'
  printf '2026:12:24 10:30:00\x00'
  tail -c +3 "$work/plain.jpg"
} > photo.jpg

# alpha.png: a translucent red disc and an opaque blue square on nothing.
gm convert -size 96x64 xc:none -fill '#ff000080' -draw 'circle 36,32 36,6' \
  -fill '#1e50ff' -draw 'rectangle 56,12 88,44' -depth 8 alpha.png

# sample.tif: an LZW-compressed RGB gradient with a white bar at the top.
gm convert -size 80x60 gradient:'#204080-#e0a030' -fill white -draw 'rectangle 0,0 79,9' \
  -depth 8 -compress LZW sample.tif

# sample.gif: a palette image with a transparent background.
gm convert -size 64x48 xc:none -fill '#20a040' -draw 'polygon 32,4 60,44 4,44' sample.gif

# sample.pict: a QuickDraw picture (ImageMagick writes them).
convert-im6.q16 -size 40x30 gradient:'#c03030-#3030c0' sample.pict

# drawing.eps and page.pdf: a small PostScript drawing, as EPS and as a one-page PDF.
cat > drawing.eps <<'PS'
%!PS-Adobe-3.0 EPSF-3.0
%%BoundingBox: 0 0 120 90
%%EndComments
0.9 0.9 0.8 setrgbcolor 0 0 120 90 rectfill
0.1 0.4 0.7 setrgbcolor 10 10 60 40 rectfill
0.8 0.2 0.1 setrgbcolor newpath 85 55 25 0 360 arc fill
0 setgray 2 setlinewidth newpath 10 80 moveto 110 80 lineto stroke
showpage
%%EOF
PS
gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=pdfwrite -sOutputFile=page.pdf drawing.eps

# broken.png: the first 100 bytes of alpha.png, cut off mid-stream.
head -c 100 alpha.png > broken.png
ls -l
