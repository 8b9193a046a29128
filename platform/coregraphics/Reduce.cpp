// The box prefilter. The source is read a band of ky rows at a time,
// converted to a8r8g8b8 by pixman when it has another format, and summed
// per block.
#include "coregraphics/Reduce.h"

#include "coregraphics/Memory.h"

#include <algorithm>
#include <vector>

namespace cg {

// Each band of ky rows adds its pixels into four running sums per output column, which are then
// divided once to give one output row. Null also answers an empty source or a factor below 1.
PixmanImage BoxReduce(pixman_image_t* source, int kx, int ky) {
  const int w = pixman_image_get_width(source), h = pixman_image_get_height(source);
  if (w <= 0 || h <= 0 || kx < 1 || ky < 1) return nullptr;
  // Rounded up so that a partial block at the edge still gets a pixel: w = 10 with kx = 4 gives ow
  // = 3, the last block holding 2 columns.
  const int ow = (w + kx - 1) / kx, oh = (h + ky - 1) / ky;
  PixmanImage out = NewImage(PIXMAN_a8r8g8b8, ow, oh);
  if (!out) return nullptr;

  // Rows straight from the source when it already is a8r8g8b8, else
  // converted a band at a time.
  const bool direct = pixman_image_get_format(source) == PIXMAN_a8r8g8b8;
  PixmanImage band;
  if (!direct) {
    band = PixmanImage::adopt(pixman_image_create_bits(PIXMAN_a8r8g8b8, w, ky, nullptr, 0));
    if (!band) return nullptr;
  }
  std::vector<uint32_t> sums(size_t(ow) * 4);
  auto* outBits = reinterpret_cast<uint8_t*>(pixman_image_get_data(out.get()));
  const size_t outStride = size_t(pixman_image_get_stride(out.get()));

  for (int oy = 0; oy < oh; ++oy) {
    const int y0 = oy * ky, rows = std::min(ky, h - y0);
    const uint8_t* bits;
    size_t stride;
    if (direct) {
      bits = reinterpret_cast<const uint8_t*>(pixman_image_get_data(source)) +
             size_t(y0) * size_t(pixman_image_get_stride(source));
      stride = size_t(pixman_image_get_stride(source));
    } else {
      // SRC overwrites what the previous band left. A short last band fills only its first `rows`
      // rows, and the summing below reads no further.
      pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, band.get(), 0, y0, 0, 0, 0, 0, w, rows);
      bits = reinterpret_cast<const uint8_t*>(pixman_image_get_data(band.get()));
      stride = size_t(pixman_image_get_stride(band.get()));
    }
    std::fill(sums.begin(), sums.end(), 0);
    for (int r = 0; r < rows; ++r) {
      const auto* row = reinterpret_cast<const uint32_t*>(bits + size_t(r) * stride);
      uint32_t* sum = sums.data();
      // x is not reset between blocks: each one starts where the last ended.
      for (int ox = 0, x = 0; ox < ow; ++ox, sum += 4) {
        const int end = std::min(x + kx, w);
        uint32_t a = 0, rr = 0, g = 0, b = 0;
        for (; x < end; ++x) {
          const uint32_t p = row[x];
          a += p >> 24, rr += (p >> 16) & 0xFF, g += (p >> 8) & 0xFF, b += p & 0xFF;
        }
        sum[0] += a, sum[1] += rr, sum[2] += g, sum[3] += b;
      }
    }
    auto* outRow = reinterpret_cast<uint32_t*>(outBits + size_t(oy) * outStride);
    for (int ox = 0; ox < ow; ++ox) {
      // n counts the pixels the block really holds, so cut blocks are not darkened. Adding half
      // rounds to nearest: a sum of 510 over 4 pixels gives 512 / 4 = 128. Alpha and colours share
      // n and half, so no colour that was within alpha ends above it.
      const uint32_t n = uint32_t(std::min(kx, w - ox * kx) * rows), half = n / 2;
      const uint32_t* s = &sums[size_t(ox) * 4];
      outRow[ox] = ((s[0] + half) / n) << 24 | ((s[1] + half) / n) << 16 | ((s[2] + half) / n) << 8 |
                   ((s[3] + half) / n);
    }
  }
  return out;
}

}  // namespace cg
