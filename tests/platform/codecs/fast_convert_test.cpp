// The 8-bit row loops of convert() and flatten() against the generic path.
// The same pixels widened to 16 bits (v * 257) take the generic path, which
// reads 8-bit samples as exactly those values, so both must give the same
// bytes for every layout, odd widths and every colour/alpha pair included.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "codecs/Convert.h"

namespace codecs {
namespace {

// Converts and flattens the same picture twice, once from 8-bit samples and once from a 16-bit
// copy, and requires identical output bytes. The copy holds each sample times 257, so both inputs
// describe the same picture while taking different code paths. The tests combine every colour
// model and alpha arrangement with several sizes, and with each alpha target or a set of
// backgrounds. A last test checks that resolution, orientation and profile survive flattening.
enum class AlphaAt { none, first, last };

struct Case {
  ColorModel model;
  AlphaAt alpha;
  bool premultiplied;
};

// Alpha is not counted; makeBitmap() adds it.
unsigned coloursOf(ColorModel m) {
  return m == ColorModel::grey ? 1 : m == ColorModel::rgb ? 3 : 4;
}

Bitmap makeBitmap(const Case& c, uint32_t width, uint32_t height, uint8_t bits) {
  const unsigned colours = coloursOf(c.model);
  const bool alpha = c.alpha != AlphaAt::none;
  Bitmap b;
  Layout layout{width, height, bits, uint8_t(colours + (alpha ? 1 : 0)), alpha, c.model, false};
  EXPECT_EQ(allocate(b, layout), Result::ok);
  // The layout has no field for where alpha sits or whether it is premultiplied, so both are set
  // after allocation.
  b.alphaFirst = c.alpha == AlphaAt::first;
  b.alphaPremultiplied = alpha && c.premultiplied;
  return b;
}

// Random samples, and where there is alpha, rows that run through every
// (colour, alpha) pair: row y has alpha y % 256, pixel x colour x % 256.
Bitmap sample(const Case& c, uint32_t width, uint32_t height) {
  Bitmap b = makeBitmap(c, width, height, 8);
  // The seed depends only on the size, so each run sees the same samples; 7 by 3 always seeds with
  // 920.
  std::mt19937 random(uint32_t(width * 131 + height));
  const unsigned spp = b.samplesPerPixel;
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = b.row(y);
    for (uint32_t x = 0; x < width; ++x)
      for (unsigned s = 0; s < spp; ++s) {
        // With CMYK and alpha there are five samples, so alpha is sample 0 or sample 4.
        const bool isAlpha = b.hasAlpha && s == (b.alphaFirst ? 0 : spp - 1);
        // Only the 256 by 256 size takes the ramp. In premultiplied cases it includes colours
        // above their alpha, such as 200 with alpha 100, and both paths must agree on those too.
        row[x * spp + s] = uint8_t(height >= 256 ? (isAlpha ? y : x) : random());
      }
  }
  return b;
}

Bitmap widened(const Bitmap& b) {
  // The case is rebuilt from the bitmap's own flags, so the wide copy has the same sample order
  // and premultiplication as its source.
  Case c{b.colorModel,
         !b.hasAlpha    ? AlphaAt::none
         : b.alphaFirst ? AlphaAt::first
                        : AlphaAt::last,
         b.alphaPremultiplied};
  Bitmap w = makeBitmap(c, b.width, b.height, 16);
  for (uint32_t y = 0; y < b.height; ++y) {
    const uint8_t* in = b.row(y);
    uint16_t* out = reinterpret_cast<uint16_t*>(w.row(y));
    for (size_t i = 0; i < size_t(b.width) * b.samplesPerPixel; ++i)
      out[i] = uint16_t(in[i] * 257u);
  }
  return w;
}

void expectSamePixels(const Bitmap& fast, const Bitmap& generic) {
  ASSERT_EQ(fast.samplesPerPixel, generic.samplesPerPixel);
  ASSERT_EQ(fast.hasAlpha, generic.hasAlpha);
  // The row lengths must match before the rows are compared, as memcmp reads that many bytes from
  // both.
  ASSERT_EQ(fast.bytesPerRow, generic.bytesPerRow);
  for (uint32_t y = 0; y < fast.height; ++y)
    ASSERT_EQ(0, std::memcmp(fast.row(y), generic.row(y), fast.bytesPerRow)) << "row " << y;
}

// Each of the three models gives one case without alpha and four with it, 15 in all.
// Premultiplication has no meaning without alpha, so that pair is left out.
std::vector<Case> allCases() {
  std::vector<Case> cases;
  for (ColorModel m : {ColorModel::grey, ColorModel::rgb, ColorModel::cmyk}) {
    cases.push_back({m, AlphaAt::none, false});
    for (AlphaAt a : {AlphaAt::first, AlphaAt::last})
      for (bool pre : {false, true})
        cases.push_back({m, a, pre});
  }
  return cases;
}

struct Size {
  uint32_t width, height;
};
// Widths 7 and 33 leave a remainder for loops that handle several pixels at a time, and 256 by 256
// is the least that holds every colour and alpha pair.
constexpr Size kSizes[] = {{1, 1}, {7, 3}, {33, 5}, {256, 256}};

TEST(FastConvert, ConvertMatchesTheGenericPathForEveryLayout) {
  for (const Case& c : allCases())
    for (Size size : kSizes)
      for (Target::Alpha alpha : {Target::Alpha::keep, Target::Alpha::drop, Target::Alpha::add}) {
        SCOPED_TRACE(testing::Message()
                     << "model " << int(c.model) << " alpha " << int(c.alpha) << " pre " << c.premultiplied
                     << " size " << size.width << "x" << size.height << " target alpha " << int(alpha));
        const Bitmap src = sample(c, size.width, size.height);
        Bitmap fast, generic;
        // No colour model is named, so the source's model is kept and only the alpha handling
        // varies.
        const Target target{8, std::nullopt, alpha};
        ASSERT_EQ(convert(src, target, fast), Result::ok);
        ASSERT_EQ(convert(widened(src), target, generic), Result::ok);
        expectSamePixels(fast, generic);
      }
}

TEST(FastConvert, FlattenMatchesTheGenericPathForEveryLayout) {
  // The third background has three different values, so swapped channels would show; with black or
  // white they would not.
  constexpr Rgb8 kBackgrounds[] = {{255, 255, 255}, {0, 0, 0}, {200, 30, 90}};
  for (const Case& c : allCases())
    for (Size size : kSizes)
      for (Rgb8 bg : kBackgrounds) {
        SCOPED_TRACE(testing::Message()
                     << "model " << int(c.model) << " alpha " << int(c.alpha) << " pre " << c.premultiplied
                     << " size " << size.width << "x" << size.height << " background " << int(bg.r) << ","
                     << int(bg.g) << "," << int(bg.b));
        const Bitmap src = sample(c, size.width, size.height);
        Bitmap fast, generic;
        ASSERT_EQ(flatten(src, fast, bg), Result::ok);
        ASSERT_EQ(flatten(widened(src), generic, bg), Result::ok);
        // Flattening leaves no alpha, whether or not the source had any.
        EXPECT_FALSE(fast.hasAlpha);
        expectSamePixels(fast, generic);
      }
}

// What the file said travels with the pixels on the fast path as well.
TEST(FastConvert, KeepsTheDescription) {
  Bitmap src = sample({ColorModel::rgb, AlphaAt::last, false}, 5, 4);
  src.dpiX = 144;
  src.orientation = 6;
  // Three arbitrary bytes are enough, since the profile only has to arrive unchanged.
  src.iccProfile = {1, 2, 3};
  Bitmap flat;
  ASSERT_EQ(flatten(src, flat), Result::ok);
  EXPECT_EQ(flat.dpiX, 144);
  EXPECT_EQ(flat.orientation, 6);
  EXPECT_EQ(flat.iccProfile, src.iccProfile);
}

}  // namespace
}  // namespace codecs
