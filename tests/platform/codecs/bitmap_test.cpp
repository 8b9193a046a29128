// The neutral bitmap: checked allocation and the layout conversions every
// encoder relies on.
#include <gtest/gtest.h>

#include <cstring>

#include "codecs/Bitmap.h"
#include "codecs/Convert.h"
#include "test_images.h"

namespace codecs {
namespace {

// Exercises allocation, validation, conversion and flattening on bitmaps a few pixels wide. A
// Layout gives the size, bits per sample, samples per pixel, alpha, colour model and planar
// storage; allocate checks it and sizes the pixel store, and a test may then copy raw bytes in.
// convert and flatten write to a second bitmap. Each reports a Result, which has to be checked
// before the pixels are read.
TEST(BitmapTest, AllocationRefusesImagesAboveTheLimitOrOverflowing) {
  // The limit counts pixels, not bytes: 10 by 10 just meets 100, while 10 by 11 makes 110. An
  // empty width is refused with the same result. In the last row the pixel count still fits in 64
  // bits, but at 8 bytes a pixel the byte count does not, so the limit alone cannot catch it.
  struct Case {
    uint32_t width, height;
    uint64_t limit;
    Result expected;
  } cases[] = {
      {10, 10, 100, Result::ok},
      {10, 11, 100, Result::tooLarge},
      {0, 10, kAnyPixelCount, Result::tooLarge},
      {0xFFFFFFFF, 0xFFFFFFFF, UINT64_MAX, Result::tooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    Bitmap b;
    Layout l{c.width, c.height, 16, 4, true, ColorModel::rgb, false};
    EXPECT_EQ(allocate(b, l, c.limit), c.expected);
    if (c.expected == Result::ok) {
      // Four 16-bit samples take 8 bytes, so ten pixels make a row of 80 bytes with no padding.
      EXPECT_EQ(b.bytesPerRow, size_t(c.width) * 8);
      EXPECT_EQ(b.pixels.size(), b.bytesPerRow * c.height);
    } else {
      EXPECT_TRUE(b.pixels.empty());
    }
  }
}

TEST(BitmapTest, AllocationRefusesLayoutsNoBitmapHas) {
  // The sample count must be the model's own, plus one when alpha is set, which makes five the
  // most for CMYK.
  Layout bad[] = {
      {4, 4, 3, 1, false, ColorModel::grey, false},  // depth
      {4, 4, 8, 3, false, ColorModel::grey, false},  // grey with three samples
      {4, 4, 8, 6, true, ColorModel::cmyk, false},   // six samples
      {4, 4, 8, 4, false, ColorModel::rgb, false},   // RGB with a fourth non-alpha sample
  };
  for (const Layout& l : bad) {
    Bitmap b;
    EXPECT_EQ(allocate(b, l), Result::invalidArgument);
  }
}

TEST(BitmapTest, SubBytePlanarRowsArePackedAndValidated) {
  Bitmap b;
  ASSERT_EQ(allocate(b, Layout{9, 3, 1, 1, false, ColorModel::grey, false}), Result::ok);
  // Nine one-bit samples are rounded up to two whole bytes.
  EXPECT_EQ(b.bytesPerRow, 2u);
  // In planar storage a row holds one sample of each pixel: 5 samples of 2 bytes make 10, and 2
  // rows in 3 planes make 60 in all.
  ASSERT_EQ(allocate(b, Layout{5, 2, 16, 3, false, ColorModel::rgb, true}), Result::ok);
  EXPECT_EQ(b.bytesPerRow, 10u);
  EXPECT_EQ(b.pixels.size(), 10u * 2 * 3);
  EXPECT_EQ(validate(b), Result::ok);
  // One byte short of what the layout needs is enough for validate to refuse the bitmap.
  b.pixels.pop_back();
  EXPECT_EQ(validate(b), Result::invalidArgument);
}

TEST(BitmapTest, ResultNamesAreDistinct) {
  const Result all[] = {Result::ok,       Result::truncated,   Result::corrupt,        Result::unsupported,
                        Result::tooLarge, Result::outOfMemory, Result::invalidArgument};
  for (size_t i = 0; i < std::size(all); ++i)
    for (size_t j = i + 1; j < std::size(all); ++j)
      EXPECT_STRNE(toString(all[i]), toString(all[j]));
  EXPECT_STREQ(toString(Result::tooLarge), "too large");
}

// Every layout converts to the plain 16-bit form and back to its own
// levels: the conversion is what makes "pixel-exact" checkable.
TEST(BitmapTest, ConversionKeepsLevelsAcrossLayouts) {
  const Layout layouts[] = {
      {7, 4, 1, 1, false, ColorModel::grey, false}, {7, 4, 2, 1, false, ColorModel::grey, false},
      {7, 4, 4, 2, true, ColorModel::grey, false},  {7, 4, 8, 4, true, ColorModel::rgb, true},
      {7, 4, 16, 5, true, ColorModel::cmyk, false}, {7, 4, 32, 3, false, ColorModel::rgb, false},
  };
  for (const Layout& l : layouts) {
    Bitmap b = test::pattern(l);
    SCOPED_TRACE(test::describe(b));
    Bitmap plain;
    // With nullopt the colour model stays as it is, so only depth and storage change.
    ASSERT_EQ(convert(b, Target{16, std::nullopt, Target::Alpha::keep}, plain), Result::ok);
    EXPECT_FALSE(plain.planar);
    EXPECT_EQ(test::levels(plain), test::levels(b));
  }
}

TEST(BitmapTest, AlphaFirstAndPremultipliedSamplesComeOutPlain) {
  Bitmap b;
  ASSERT_EQ(allocate(b, Layout{1, 1, 8, 4, true, ColorModel::rgb, false}), Result::ok);
  b.alphaFirst = true;
  b.alphaPremultiplied = true;
  // Bytes are in the order alpha, red, green, blue, with colour already multiplied by alpha.
  // Dividing it out gives red 64 × 255 / 128 = 127.5, rounded to 128, and blue 128 × 255 / 128 =
  // 255. Alpha then moves from first to last.
  const uint8_t argb[] = {128, 64, 0, 128};  // half-covered (128, 0, 255)
  std::memcpy(b.pixels.data(), argb, 4);
  Bitmap out;
  ASSERT_EQ(convert(b, Target{}, out), Result::ok);
  EXPECT_FALSE(out.alphaFirst);
  EXPECT_FALSE(out.alphaPremultiplied);
  EXPECT_EQ(out.pixels[0], 128);
  EXPECT_EQ(out.pixels[1], 0);
  EXPECT_EQ(out.pixels[2], 255);
  EXPECT_EQ(out.pixels[3], 128);
}

TEST(BitmapTest, ModelConversions) {
  // Grey is a weighted sum, not an average: pure red gives 0.299 × 255, about 76, where an average
  // would give 85. Black turns into black ink alone, with the other three inks at 0.
  struct Case {
    ColorModel from;
    std::vector<uint8_t> in;
    ColorModel to;
    std::vector<uint8_t> out;
  } cases[] = {
      {ColorModel::grey, {200}, ColorModel::rgb, {200, 200, 200}},
      {ColorModel::rgb, {255, 255, 255}, ColorModel::grey, {255}},
      {ColorModel::rgb, {255, 0, 0}, ColorModel::grey, {76}},
      {ColorModel::rgb, {0, 0, 0}, ColorModel::cmyk, {0, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    Bitmap b;
    ASSERT_EQ(allocate(b, Layout{1, 1, 8, uint8_t(c.in.size()), false, c.from, false}), Result::ok);
    std::memcpy(b.pixels.data(), c.in.data(), c.in.size());
    Bitmap out;
    ASSERT_EQ(convert(b, Target{8, c.to, Target::Alpha::keep}, out), Result::ok);
    EXPECT_EQ(std::vector<uint8_t>(out.pixels.begin(), out.pixels.begin() + c.out.size()), c.out);
  }
}

TEST(BitmapTest, FlattenCompositesOverTheBackground) {
  Bitmap b;
  ASSERT_EQ(allocate(b, Layout{3, 1, 8, 4, true, ColorModel::rgb, false}), Result::ok);
  // The pixels differ only in alpha, so the results show how much background comes through: all of
  // it, none, and 255 × 127 / 255 = 127 for the last, with 1 allowed for rounding.
  const uint8_t px[] = {0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 128};  // clear, opaque black, half black
  std::memcpy(b.pixels.data(), px, sizeof px);
  Bitmap out;
  ASSERT_EQ(flatten(b, out), Result::ok);
  ASSERT_FALSE(out.hasAlpha);
  ASSERT_EQ(out.samplesPerPixel, 3);
  EXPECT_EQ(out.pixels[0], 255);  // white shows through
  EXPECT_EQ(out.pixels[3], 0);
  EXPECT_NEAR(out.pixels[6], 127, 1);
  // Red is 255 over white as well, so it is the green value of 0 that proves the given background
  // was used.
  ASSERT_EQ(flatten(b, out, Rgb8{255, 0, 0}), Result::ok);
  EXPECT_EQ(out.pixels[0], 255);
  EXPECT_EQ(out.pixels[1], 0);
}

}  // namespace
}  // namespace codecs
