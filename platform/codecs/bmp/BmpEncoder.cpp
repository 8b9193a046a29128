// BMP writing: bottom-up rows padded to four bytes, BGR(A) samples.
#include <cmath>
#include <cstring>
#include <new>

#include "codecs/Convert.h"
#include "codecs/LargeBuffer.h"
#include "codecs/bmp/Bmp.h"

namespace codecs {

namespace {

void put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
// put16 stores just the low 16 bits of its argument, so the whole value can be passed for the low
// half: 0x12345678 is laid down as 78 56 34 12.
void put32(uint8_t* p, uint32_t v) {
  put16(p, v);
  put16(p + 2, v >> 16);
}

// BMP stores resolution per metre: 72 dpi is 72 / 0.0254 = 2834.6, rounded to 2835. Zero,
// negative, NaN and results of 2e9 or more give 0.
int32_t pixelsPerMetre(double dpi) {
  double ppm = dpi / 0.0254;
  return ppm > 0 && ppm < 2e9 ? int32_t(std::lround(ppm)) : 0;
}

}  // namespace

Result encodeBmp(const Bitmap& image, Bytes& out) {
  if (Result r = validate(image); r != Result::ok) return r;
  // Width and height are signed 32-bit fields in the header.
  if (image.width > INT32_MAX || image.height > INT32_MAX) return Result::tooLarge;
  const bool alpha = image.hasAlpha;
  // Plain 8-bit RGB rows are read where they are.
  Bitmap converted;
  const Bitmap* plain = &image;
  if (!isPlain(image, 8) || image.colorModel != ColorModel::rgb) {
    Target target{8, ColorModel::rgb, alpha ? Target::Alpha::keep : Target::Alpha::drop};
    if (Result r = convert(image, target, converted); r != Result::ok) return r;
    plain = &converted;
  }
  const Bitmap& rgb = *plain;

  const uint32_t pixelBytes = alpha ? 4 : 3;
  const uint32_t headerSize = alpha ? 108 : 40;
  const size_t offBits = 14 + headerSize;
  size_t stride = 0, data = 0, total = 0;
  // Rounds the row up to four bytes: 5 RGB pixels take 15 bytes, plus 3 is 18, masked to 16.
  if (!checkedMul(rgb.width, pixelBytes, stride) || !checkedAdd(stride, 3, stride)) return Result::tooLarge;
  stride &= ~size_t(3);
  if (!checkedMul(stride, rgb.height, data) || !checkedAdd(data, offBits, total) || total > UINT32_MAX)
    return Result::tooLarge;
  Bytes file;
  try {
    reserveLarge(file, total);
    // The zero fill supplies the row padding and the header fields that are not set below.
    file.assign(total, 0);
  } catch (const std::bad_alloc&) {
    return Result::outOfMemory;
  }
  uint8_t* f = file.data();
  f[0] = 'B';
  f[1] = 'M';
  put32(f + 2, uint32_t(total));
  put32(f + 10, uint32_t(offBits));
  uint8_t* info = f + 14;
  put32(info, headerSize);
  put32(info + 4, rgb.width);
  put32(info + 8, rgb.height);  // positive: bottom-up
  put16(info + 12, 1);
  put16(info + 14, uint16_t(pixelBytes * 8));
  put32(info + 16, alpha ? 3 : 0);  // BI_BITFIELDS : BI_RGB
  put32(info + 20, uint32_t(data));
  put32(info + 24, uint32_t(pixelsPerMetre(rgb.dpiX)));
  put32(info + 28, uint32_t(pixelsPerMetre(rgb.dpiY)));
  if (alpha) {
    // The masks read a pixel as one little-endian number, so blue, stored first, has the lowest
    // mask.
    put32(info + 40, 0x00FF0000);
    put32(info + 44, 0x0000FF00);
    put32(info + 48, 0x000000FF);
    put32(info + 52, 0xFF000000);
    put32(info + 56, 0x73524742);  // 'sRGB'
  }
  for (uint32_t y = 0; y < rgb.height; ++y) {
    const uint8_t* src = rgb.row(y);
    // Row 0 of the image goes last in the file: with height 3 it starts two strides past offBits.
    uint8_t* dst = f + offBits + size_t(rgb.height - 1 - y) * stride;
    for (uint32_t x = 0; x < rgb.width; ++x, src += pixelBytes, dst += pixelBytes) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
      if (alpha) dst[3] = src[3];
    }
  }
  // Replaced only on success, so a failed call leaves the caller's bytes alone.
  out = std::move(file);
  return Result::ok;
}

}  // namespace codecs
