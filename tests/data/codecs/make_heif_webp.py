#!/usr/bin/env python3
"""Source images for the HEIF, AVIF and WebP fixtures (see make_heif_webp.sh).

Every image is made of four solid quadrants, so the top half differs from the
bottom half and the left half from the right: a turn or a mirror shows.
    make_heif_webp.py DIRECTORY ICC_PROFILE
"""
import struct
import sys
import zlib

W, H = 64, 48
# top left, top right, bottom left, bottom right
QUADRANTS = [(220, 40, 40), (40, 60, 220), (40, 200, 60), (230, 210, 40)]
FRAMES = [QUADRANTS, [(250, 250, 250), (10, 10, 10), (10, 10, 10), (250, 250, 250)],
          [(120, 30, 160), (120, 30, 160), (250, 140, 20), (250, 140, 20)]]


def colour(quadrants, x, y, w=W, h=H):
    return quadrants[(2 if y >= h // 2 else 0) + (1 if x >= w // 2 else 0)]


def png(path, w, h, pixel, channels, depth=8, icc=None):
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for x in range(w):
            for v in pixel(x, y):
                raw += struct.pack('>H', v) if depth == 16 else bytes([v])

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))

    kind = {3: 2, 4: 6}[channels]
    header = struct.pack('>IIBBBBB', w, h, depth, kind, 0, 0, 0)
    profile = chunk(b'iCCP', b'profile\0\0' + zlib.compress(icc)) if icc else b''
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + profile +
                chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b''))


def exif(orientation):
    """An EXIF block, from its TIFF header on, with one tag: the orientation."""
    return b'II*\x00' + struct.pack('<IHHHII', 8, 1, 0x112, 3, 1, orientation) + struct.pack('<I', 0)


def stored(orientation, x, y, sw, sh):
    """Where stored pixel (x, y) lands once `orientation` is applied."""
    return {1: (x, y), 2: (sw - 1 - x, y), 3: (sw - 1 - x, sh - 1 - y), 4: (x, sh - 1 - y), 5: (y, x),
            6: (sh - 1 - y, x), 7: (sh - 1 - y, sw - 1 - x), 8: (y, sw - 1 - x)}[orientation]


def main(out, icc):
    q = QUADRANTS
    png(f'{out}/halves.png', W, H, lambda x, y: colour(q, x, y), 3)
    with open(icc, 'rb') as f:
        png(f'{out}/icc.png', W, H, lambda x, y: colour(q, x, y), 3, icc=f.read())
    # Alpha: opaque on the left, a quarter on the right.
    png(f'{out}/alpha.png', W, H, lambda x, y: colour(q, x, y) + ((255,) if x < W // 2 else (64,)), 4)
    png(f'{out}/deep.png', W, H, lambda x, y: tuple(v * 257 for v in colour(q, x, y)), 3, 16)
    for i, frame in enumerate(FRAMES):
        png(f'{out}/frame{i}.png', W, H, lambda x, y, f=frame: colour(f, x, y), 3)
    png(f'{out}/large.png', 256, 192, lambda x, y: colour(q, x, y, 256, 192), 3)
    # Stored turned for orientation 6, with an EXIF block that says so.
    sw, sh = H, W
    png(f'{out}/turned6.png', sw, sh, lambda x, y: colour(q, *stored(6, x, y, sw, sh)), 3)
    with open(f'{out}/turned6.ppm', 'wb') as f:
        f.write(b'P6\n%d %d\n255\n' % (sw, sh))
        for y in range(sh):
            for x in range(sw):
                f.write(bytes(colour(q, *stored(6, x, y, sw, sh))))
    with open(f'{out}/orientation6.exif', 'wb') as f:
        f.write(exif(6))


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])
