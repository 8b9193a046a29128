// Writing a one-frame GIF89a file from palette indices: the few records
// around the frame, and LZW with an inline hash dictionary (giflib's writer
// makes a call per pixel, which was a tenth of a photo's conversion).
#pragma once

#include <cstdint>

#include "codecs/Bitmap.h"

namespace codecs::gif_pvt {

struct IndexedFrame {
  uint32_t width = 0, height = 0;    // each at most 65535
  const uint8_t* indices = nullptr;  // width * height, rows packed, each below `colours`
  const uint8_t* rgb = nullptr;      // `colours` entries of R, G, B
  unsigned colours = 0;              // 1 to 256
  int transparent = -1;              // the transparent index, or -1
};

// Appends the whole file to `out`. Throws std::bad_alloc when `out` cannot
// grow.
void writeGif(const IndexedFrame& frame, Bytes& out);

// Appends `count` codes (each below 2^minCodeSize) as GIF LZW data: the
// minimum code size byte, sub-blocks of at most 255 bytes and the empty
// block that ends them. minCodeSize is 2 to 8.
void writeLzw(const uint8_t* codes, size_t count, int minCodeSize, Bytes& out);

}  // namespace codecs::gif_pvt
