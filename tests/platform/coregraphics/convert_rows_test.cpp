// The straight loop for 8-bit RGB layouts against the general one: the same
// pixels widened to 16 bits (v * 257) take the general loop, which reads
// them back as exactly v, so both must give the same words.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "coregraphics/PixelLayout.h"

namespace cg {
namespace {

struct Case {
  const char* name;
  int bitsPerPixel;
  int8_t r, g, b, a;
  bool premultiplied;
};
constexpr Case kCases[] = {
    {"RGB", 24, 0, 1, 2, -1, false},
    {"BGR", 24, 2, 1, 0, -1, false},
    {"RGBA", 32, 0, 1, 2, 3, false},
    {"RGBA premultiplied", 32, 0, 1, 2, 3, true},
    {"ARGB", 32, 1, 2, 3, 0, false},
    {"ARGB premultiplied", 32, 1, 2, 3, 0, true},
    {"BGRA premultiplied", 32, 2, 1, 0, 3, true},
    {"BGRA", 32, 2, 1, 0, 3, false},
    {"RGBX", 32, 0, 1, 2, -1, false},
    {"XRGB", 32, 1, 2, 3, -1, false},
};

std::vector<uint32_t> convert(const PixelLayout& l, const std::vector<uint8_t>& pixels, size_t stride,
                              int width, int height) {
  std::vector<uint32_t> out(size_t(width) * height);
  ConvertRows(l, pixels.data(), stride, width, height, nullptr, reinterpret_cast<uint8_t*>(out.data()),
              size_t(width) * 4);
  return out;
}

TEST(ConvertRows, EightBitRgbLayoutsMatchTheGeneralLoop) {
  for (const Case& c : kCases)
    for (int width : {1, 7, 256}) {
      SCOPED_TRACE(testing::Message() << c.name << ", width " << width);
      const int height = 256;  // row y has alpha y where there is alpha
      const size_t bytes = size_t(c.bitsPerPixel / 8);
      const size_t stride = bytes * width + 3;  // rows with padding
      std::vector<uint8_t> narrow(stride * height);
      std::mt19937 random{uint32_t(width)};
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          for (size_t k = 0; k < bytes; ++k)
            narrow[size_t(y) * stride + x * bytes + k] = int(k) == c.a ? uint8_t(y) : uint8_t(random());
      std::vector<uint8_t> wide(narrow.size() * 2);
      for (size_t i = 0; i < narrow.size(); ++i)
        wide[2 * i] = wide[2 * i + 1] = narrow[i];  // big-endian v * 257
      PixelLayout l;
      l.model = PixelLayout::Model::rgb;
      l.bitsPerComponent = 8;
      l.bitsPerPixel = c.bitsPerPixel;
      l.r = c.r;
      l.g = c.g;
      l.b = c.b;
      l.a = c.a;
      l.premultiplied = c.premultiplied;
      PixelLayout l16 = l;
      l16.bitsPerComponent = 16;
      l16.bitsPerPixel = c.bitsPerPixel * 2;
      l16.bigEndian16 = true;
      EXPECT_EQ(convert(l, narrow, stride, width, height), convert(l16, wide, stride * 2, width, height));
    }
}

}  // namespace
}  // namespace cg
