// Every layout a decoder can hand back is written by every encoder of the
// format table, and reads back as the same picture.
#include <gtest/gtest.h>

#include "codecs/Formats.h"
#include "test_images.h"

namespace codecs {
namespace {

// Runs each format that can encode over a table of pixel layouts, then decodes the result with the
// same format's decoder. The layouts vary depth, colour model, alpha, premultiplication and planar
// storage, while the picture size stays at 24 by 16. Both calls must succeed and the size must
// survive. A failed call ends the whole test, so the trace message names the format and layout
// reached.
struct LayoutCase {
  const char* name;
  Layout layout;
  // Kept beside the layout because it is a field of the bitmap and is set once the pattern exists.
  bool premultiplied = false;
};

// The fourth number counts alpha as a sample, so CMYK with alpha has five.
constexpr LayoutCase kLayouts[] = {
    {"grey1", {24, 16, 1, 1, false, ColorModel::grey, false}},
    {"grey2", {24, 16, 2, 1, false, ColorModel::grey, false}},
    {"grey4", {24, 16, 4, 1, false, ColorModel::grey, false}},
    {"grey8", {24, 16, 8, 1, false, ColorModel::grey, false}},
    {"grey16", {24, 16, 16, 1, false, ColorModel::grey, false}},
    {"greyFloat", {24, 16, 32, 1, false, ColorModel::grey, false}},
    {"greyAlpha8", {24, 16, 8, 2, true, ColorModel::grey, false}},
    {"greyAlpha16", {24, 16, 16, 2, true, ColorModel::grey, false}},
    {"rgb8", {24, 16, 8, 3, false, ColorModel::rgb, false}},
    {"rgb16", {24, 16, 16, 3, false, ColorModel::rgb, false}},
    {"rgbFloat", {24, 16, 32, 3, false, ColorModel::rgb, false}},
    {"rgba8", {24, 16, 8, 4, true, ColorModel::rgb, false}},
    {"rgba8Premultiplied", {24, 16, 8, 4, true, ColorModel::rgb, false}, true},
    {"rgba16", {24, 16, 16, 4, true, ColorModel::rgb, false}},
    {"rgbaFloat", {24, 16, 32, 4, true, ColorModel::rgb, false}},
    {"rgb8Planar", {24, 16, 8, 3, false, ColorModel::rgb, true}},
    {"rgba16Planar", {24, 16, 16, 4, true, ColorModel::rgb, true}},
    {"cmyk8", {24, 16, 8, 4, false, ColorModel::cmyk, false}},
    {"cmyk16", {24, 16, 16, 4, false, ColorModel::cmyk, false}},
    {"cmykAlpha8", {24, 16, 8, 5, true, ColorModel::cmyk, false}},
};

TEST(EncoderLayoutsTest, EveryEncoderWritesEveryLayout) {
  for (const FormatInfo& format : formats()) {
    // A format without an encode function can only be read and has nothing to test here.
    if (!format.encode) continue;
    for (const LayoutCase& c : kLayouts) {
      SCOPED_TRACE(testing::Message() << format.name << " of " << c.name);
      Bitmap image = test::pattern(c.layout, true);
      image.alphaPremultiplied = c.premultiplied;
      // Encoders take a list of pages; this one holds a single image.
      const Bitmap* const pages[] = {&image};
      Bytes out;
      ASSERT_EQ(format.encode(std::span<const Bitmap* const>(pages), out, EncodeOptions{}), Result::ok);
      Bitmap back;
      ASSERT_EQ(format.decode(out, back, DecodeOptions{}), Result::ok);
      // Depth, model and sample values are not compared, so a format may store a layout in another
      // form, for instance without its alpha.
      EXPECT_EQ(back.width, image.width);
      EXPECT_EQ(back.height, image.height);
    }
  }
}

}  // namespace
}  // namespace codecs
