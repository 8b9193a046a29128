/*
 * Copies each stored pixel once to its upright place in a newly sized buffer. Layouts the loop
 * cannot handle go through codecs::convert first, because the copy needs whole-byte pixels side by
 * side. Size, row stride and resolution are then set to match the turned pixels.
 */
#include "imaging/Orientation.h"

#include <cstring>
#include <utility>

#include "codecs/Convert.h"

namespace imaging {

codecs::Result applyOrientation(codecs::Bitmap& b, uint8_t orientation) {
  if (orientation < 2 || orientation > 8) return codecs::Result::ok;
  if (b.planar || b.bitsPerSample < 8 || b.floatingPoint || b.alphaFirst) {
    codecs::Bitmap plain;
    codecs::Target target;
    target.bitsPerSample = b.bitsPerSample > 8 ? 16 : 8;
    if (codecs::Result r = codecs::convert(b, target, plain); r != codecs::Result::ok) return r;
    // b is assigned only once the conversion has succeeded.
    b = std::move(plain);
  }
  const uint32_t w = b.width, h = b.height;
  uint32_t ow = w, oh = h;
  orientedSize(orientation, ow, oh);
  const size_t pixel = b.bitsPerPixel() / 8;
  // Moved out so that writing the turned pixels cannot overwrite ones still to be read.
  const std::vector<uint8_t> source = std::move(b.pixels);
  const size_t sourceRow = b.bytesPerRow;
  b.width = ow;
  b.height = oh;
  b.bytesPerRow = size_t(ow) * pixel;
  b.pixels.assign(b.bytesPerRow * oh, 0);
  b.orientation = 1;
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* src = source.data() + size_t(y) * sourceRow;
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t dx = x, dy = y;
      switch (orientation) {
        case 2:
          dx = w - 1 - x;
          break;
        case 3:
          dx = w - 1 - x;
          dy = h - 1 - y;
          break;
        case 4:
          dy = h - 1 - y;
          break;
        case 5:
          dx = y;
          dy = x;
          break;
        case 6:
          // With w 3 and h 2, stored pixel (0, 0) lands at (1, 0), the top right of a 2 by 3
          // result.
          dx = h - 1 - y;
          dy = x;
          break;
        case 7:
          dx = h - 1 - y;
          dy = w - 1 - x;
          break;
        case 8:
          dx = y;
          dy = w - 1 - x;
          break;
      }
      std::memcpy(b.row(dy) + size_t(dx) * pixel, src + size_t(x) * pixel, pixel);
    }
  }
  // 5 to 8 exchange the axes, so the resolutions change places too.
  if (orientation >= 5) std::swap(b.dpiX, b.dpiY);
  return codecs::Result::ok;
}

}  // namespace imaging
