#include "codecs/gif/TransparencyCut.h"

#include <cstring>

namespace codecs::gif_pvt {

namespace {

// An 8 x 8 Bayer matrix: each level 0 to 63 once, spread so that every
// share of them is as even as it can be.
constexpr uint8_t kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},    {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},   {63, 31, 55, 23, 61, 29, 53, 21},
};

constexpr uint8_t kOpaqueEnough = 128;

}  // namespace

bool cutTransparency(Bitmap& rgba, bool dither) {
  bool anyTransparent = false;
  for (uint32_t y = 0; y < rgba.height; ++y) {
    uint8_t* px = rgba.row(y);
    for (uint32_t x = 0; x < rgba.width; ++x, px += 4) {
      // Thresholds 2 to 254, so alpha 0 is always cut and 255 always kept.
      const unsigned threshold = dither ? kBayer[y % 8][x % 8] * 4u + 2u : kOpaqueEnough;
      if (px[3] < threshold) {
        std::memset(px, 0, 4);  // one transparent colour, not many
        anyTransparent = true;
      } else {
        px[3] = 255;
      }
    }
  }
  return anyTransparent;
}

}  // namespace codecs::gif_pvt
