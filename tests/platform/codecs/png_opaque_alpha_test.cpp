// An alpha channel that is opaque everywhere is left out of a PNG; one
// sample below opaque keeps it. Either way the pixels read back the same.
#include <gtest/gtest.h>

#include <cstring>

#include "codecs/png/Png.h"

namespace codecs {
namespace {

// Encodes a small bitmap with an alpha channel to PNG, decodes it again and checks both the alpha
// flag and the pixels. Each table row picks a depth, a colour model, interlacing and whether one
// alpha sample falls below the maximum, and it also states whether alpha must survive. The source
// is filled by formula, so the same loop serves 8 and 16 bits. The final comparison steps through
// the two bitmaps with their own sample counts, since the decoded one may have lost a channel.
struct Case {
  const char* name;
  uint8_t bits;
  ColorModel model;
  bool interlaced;
  bool oneTranslucent;  // one alpha sample just below opaque
  bool alphaKept;
};
constexpr Case kCases[] = {
    {"RGBA 8 opaque", 8, ColorModel::rgb, false, false, false},
    {"RGBA 8 one translucent", 8, ColorModel::rgb, false, true, true},
    {"RGBA 8 opaque, interlaced", 8, ColorModel::rgb, true, false, false},
    {"RGBA 8 one translucent, interlaced", 8, ColorModel::rgb, true, true, true},
    {"grey+alpha 16 opaque", 16, ColorModel::grey, false, false, false},
    {"RGBA 16 one translucent", 16, ColorModel::rgb, false, true, true},
};

TEST(PngOpaqueAlpha, IsLeftOutOnlyWhenItCarriesNothing) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const uint8_t colours = c.model == ColorModel::grey ? 1 : 3;
    const uint8_t spp = colours + 1;
    const uint32_t width = 37, height = 29;
    Bitmap src;
    ASSERT_EQ(allocate(src, Layout{width, height, c.bits, spp, true, c.model, false}), Result::ok);
    const uint32_t max = c.bits == 16 ? 65535 : 255;
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x)
        for (unsigned s = 0; s < spp; ++s) {
          // The factor max / 255 is 1 at 8 bits and 257 at 16, so a colour repeats its byte in
          // both halves: x=1, y=2, s=1 gives 83, stored as 83 or as 83 * 257 = 21331 (0x5353).
          uint32_t v = s == colours ? max : (x * 7 + y * 13 + s * 50) * (max / 255) % (max + 1);
          // The odd sample sits in the last pixel of the last row, so a scan that stops early
          // takes the image for opaque. At 16 bits it is 0xFFFE, whose high byte is still 0xFF:
          // looking at that byte alone would miss it.
          if (s == colours && c.oneTranslucent && x == width - 1 && y == height - 1) v = max - 1;
          const size_t i = size_t(x) * spp + s;
          if (c.bits == 16)
            reinterpret_cast<uint16_t*>(src.row(y))[i] = uint16_t(v);
          else
            src.row(y)[i] = uint8_t(v);
        }
    Bytes png;
    PngOptions options;
    options.interlaced = c.interlaced;
    ASSERT_EQ(encodePng(src, png, options), Result::ok);
    Bitmap back;
    ASSERT_EQ(decodePng(png, back), Result::ok);
    ASSERT_EQ(back.hasAlpha, c.alphaKept);
    ASSERT_EQ(back.bitsPerSample, c.bits);
    const unsigned bytes = c.bits / 8;
    // The compared length is the decoded pixel's. With alpha dropped from RGBA that is 3 samples
    // against a source step of 4, which works because the colours come before alpha.
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x)
        ASSERT_EQ(0, std::memcmp(back.row(y) + size_t(x) * back.samplesPerPixel * bytes,
                                 src.row(y) + size_t(x) * spp * bytes, size_t(back.samplesPerPixel) * bytes))
            << x << "," << y;
  }
}

}  // namespace
}  // namespace codecs
