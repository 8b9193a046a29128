// Small files that ask for far more than they hold: each is made here from
// code, a few bytes to a few hundred kilobytes, and each once cost
// gigabytes or minutes to load. The hostile-file test loads every one in a
// child process under a memory and time budget.
//
// Nothing here links the platform or the host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hostile {

using Bytes = std::vector<std::uint8_t>;

// A TIFF of 16 x 16 grey pixels whose one tile declares 65536 x 65536.
Bytes tiffHugeTile();
// A TIFF of `pages` directories of one grey pixel each, sharing their data.
Bytes tiffManyPages(std::uint32_t pages);
// A float RGBA TIFF of `side` x `side` pixels whose deflated strips all
// point at the same few bytes.
Bytes tiffFloatRgba(std::uint32_t side);
// A PNG whose text chunk declares 2 GiB and holds a few bytes.
Bytes pngHugeChunk();
// An RGB PNG of `side` x `side` black pixels, deflated.
Bytes pngBlack(std::uint32_t side);
// A picture of `bitmaps` one-pixel bitmaps each stretched over the whole
// `side` x `side` frame.
Bytes pictStretched(int side, int bitmaps);
// A picture whose one bitmap declares rows of a `side` x `side` frame and
// holds none of them.
Bytes pictMissingRows(int side);
// A GIF of `frames` one-pixel frames on a `side` x `side` screen.
Bytes gifManyFrames(int side, int frames);
// A one-page PDF whose content is `operations` deflated path operations.
Bytes pdfManyPaths(int operations);
// A one-page PDF of an empty page `points` on a side.
Bytes pdfHugePage(int points);
// An EPS whose program runs forever.
Bytes epsLoop();
// An EPS whose program takes memory until it is stopped.
Bytes epsMemory();
// An EPS of one line drawn in a bounding box `points` on a side.
Bytes epsHugeBox(int points);
// An RLE8 BMP of `width` x `height` declared in 64 bytes.
Bytes bmpRle(std::int32_t width, std::int32_t height);

}  // namespace hostile
