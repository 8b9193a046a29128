// PNG: every colour type and depth round-trips exactly; palettes with tRNS,
// gamma, ICC profiles and resolution come back from the file.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>

#include "codecs/ColourConvert.h"
#include "codecs/Convert.h"
#include "codecs/png/Png.h"
#include "test_images.h"

namespace codecs {
namespace {

// Sends bitmaps through encodePng and decodePng and compares what comes back with what went in. A
// parameterised test covers the layouts, and the separate tests take premultiplied or leading
// alpha, CMYK, palettes, gamma, ICC profiles and bitmaps that must be refused. The palette file is
// written by libpng itself through PngWriter, whose callback appends to a byte vector that
// decodePng then reads. PngWriter must have its write function set before libpng emits anything.
struct RoundTrip {
  const char* name;
  Layout layout;
  bool interlaced;
  // Depths under 8 are widened by the decoder, so a grey1 or grey4 source is expected back with 8
  // bits, while 16 stays 16.
  uint8_t decodedBits;
};

class PngRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(PngRoundTrip, DecodesToTheSamePixels) {
  const RoundTrip& c = GetParam();
  Bitmap image = test::pattern(c.layout);
  // Two different values, so swapped axes would show.
  image.dpiX = 144;
  image.dpiY = 72;
  Bytes png;
  ASSERT_EQ(encodePng(image, png, PngOptions{c.interlaced}), Result::ok);
  Bitmap back;
  ASSERT_EQ(decodePng(png, back), Result::ok);
  EXPECT_EQ(back.width, image.width);
  EXPECT_EQ(back.height, image.height);
  EXPECT_EQ(back.bitsPerSample, c.decodedBits);
  EXPECT_EQ(back.hasAlpha, image.hasAlpha);
  EXPECT_EQ(back.meta.interlaced, c.interlaced);
  // PNG keeps resolution as whole pixels per metre: 144 dpi is 5669.29, and 5669 reads back as
  // about 143.993. Exact equality can't hold, hence the tolerance.
  EXPECT_NEAR(back.dpiX, 144, 0.05);
  EXPECT_NEAR(back.dpiY, 72, 0.05);
  if (image.colorModel == ColorModel::cmyk) return;  // PNG holds it as RGB
  // The two bitmaps may differ in depth or be planar on one side, so their sample levels are
  // compared and not their raw bytes.
  EXPECT_EQ(test::levels(back), test::levels(image));
}

// At a width of 13 the shallow rows end inside a byte: 13 bits fill 2 bytes with 3 bits over, and
// 13 samples of 4 bits take six and a half bytes. The interlaced rows use a larger 23 x 17 image.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PngRoundTrip,
    ::testing::Values(RoundTrip{"grey1", {13, 6, 1, 1, false, ColorModel::grey, false}, false, 8},
                      RoundTrip{"grey4", {13, 6, 4, 1, false, ColorModel::grey, false}, false, 8},
                      RoundTrip{"grey8", {13, 6, 8, 1, false, ColorModel::grey, false}, false, 8},
                      RoundTrip{"greyAlpha8", {13, 6, 8, 2, true, ColorModel::grey, false}, false, 8},
                      RoundTrip{"grey16", {13, 6, 16, 1, false, ColorModel::grey, false}, false, 16},
                      RoundTrip{"rgb8", {13, 6, 8, 3, false, ColorModel::rgb, false}, false, 8},
                      RoundTrip{"rgba8", {13, 6, 8, 4, true, ColorModel::rgb, false}, false, 8},
                      RoundTrip{"rgb16", {13, 6, 16, 3, false, ColorModel::rgb, false}, false, 16},
                      RoundTrip{"rgba16planar", {13, 6, 16, 4, true, ColorModel::rgb, true}, false, 16},
                      RoundTrip{"rgba8interlaced", {23, 17, 8, 4, true, ColorModel::rgb, false}, true, 8},
                      RoundTrip{
                          "grey16interlaced", {23, 17, 16, 1, false, ColorModel::grey, false}, true, 16},
                      RoundTrip{"cmyk8", {5, 4, 8, 4, false, ColorModel::cmyk, false}, false, 8}),
    [](const auto& info) { return std::string(info.param.name); });

// 8-bit alpha premultiplied or first is converted row by row as the rows
// are deflated: the file is byte for byte the one its plain copy gives,
// opaque alpha (left out) or not.
TEST(PngTest, AlphaConvertedRowByRowGivesTheFileOfItsPlainCopy) {
  struct Case {
    const char* name;
    ColorModel model;
    uint8_t samples;
    bool premultiplied, alphaFirst, opaque;
  };
  const Case cases[] = {
      {"premultiplied RGBA", ColorModel::rgb, 4, true, false, false},
      {"premultiplied opaque RGBA", ColorModel::rgb, 4, true, false, true},
      {"ARGB", ColorModel::rgb, 4, false, true, false},
      {"premultiplied ARGB", ColorModel::rgb, 4, true, true, false},
      {"premultiplied grey and alpha", ColorModel::grey, 2, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap image = test::pattern(Layout{37, 11, 8, c.samples, true, c.model, false});
    image.alphaPremultiplied = c.premultiplied;
    image.alphaFirst = c.alphaFirst;
    // Alpha is the first sample of a pixel or the last; the loop below needs its position to leave
    // it out of the clamping.
    const size_t alphaAt = c.alphaFirst ? 0 : c.samples - 1;
    // Treats the pixel buffer as one run of whole pixels, so it relies on row lengths that are a
    // multiple of the pixel size.
    for (size_t i = 0; i < image.pixels.size(); i += c.samples) {
      uint8_t& alpha = image.pixels[i + alphaAt];
      // Has to come before the clamp. With alpha at 255 the colours stay as they were, whereas
      // with alpha 100 a colour of 180 is cut to 100.
      if (c.opaque) alpha = 255;
      // Premultiplied colours never pass their alpha.
      for (size_t s = 0; c.premultiplied && s < c.samples; ++s)
        if (s != alphaAt) image.pixels[i + s] = std::min(image.pixels[i + s], alpha);
    }
    Bitmap plain;
    ASSERT_EQ(convert(image, Target{8, std::nullopt, Target::Alpha::keep}, plain), Result::ok);
    Bytes direct, viaCopy;
    ASSERT_EQ(encodePng(image, direct), Result::ok);
    ASSERT_EQ(encodePng(plain, viaCopy), Result::ok);
    // Comparing the files and not the pixels also holds the row-by-row path to the same filtering
    // and compression as the path through a copy.
    EXPECT_EQ(direct, viaCopy);
    Bitmap back;
    ASSERT_EQ(decodePng(direct, back), Result::ok);
    EXPECT_EQ(back.hasAlpha, !c.opaque);
  }
}

TEST(PngTest, CmykIsWrittenAsRgb) {
  Bitmap cmyk;
  ASSERT_EQ(allocate(cmyk, Layout{1, 1, 8, 4, false, ColorModel::cmyk, false}), Result::ok);
  // No cyan, full magenta, full yellow and no black, which prints as red.
  const uint8_t red[] = {0, 255, 255, 0};
  std::memcpy(cmyk.pixels.data(), red, 4);
  Bytes png;
  ASSERT_EQ(encodePng(cmyk, png), Result::ok);
  Bitmap back;
  ASSERT_EQ(decodePng(png, back), Result::ok);
  EXPECT_EQ(back.colorModel, ColorModel::rgb);
  // Red ink through the press profile: the pixels cmykToRgb gives.
  Bitmap rgb, expected;
  ASSERT_EQ(cmykToRgb(cmyk, rgb), Result::ok);
  // Brings the expected pixel to 8 bits per sample, the depth the PNG of an 8-bit CMYK bitmap
  // decodes to.
  ASSERT_EQ(convert(rgb, Target{8, std::nullopt, Target::Alpha::keep}, expected), Result::ok);
  EXPECT_EQ(std::vector<uint8_t>(back.pixels.begin(), back.pixels.begin() + 3),
            std::vector<uint8_t>(expected.pixels.begin(), expected.pixels.begin() + 3));
  // Loose bounds on red and green that don't depend on cmykToRgb, so an error shared by both sides
  // of the comparison above would still be noticed.
  EXPECT_GT(back.pixels[0], 200);
  EXPECT_LT(back.pixels[1], 80);
}

// Owns a libpng write struct and the bytes it produces. Members are initialised in declaration
// order, so png must stay above info, which is created from it.
struct PngWriter {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  Bytes out;
  ~PngWriter() { png_destroy_write_struct(&png, &info); }
  // libpng takes a plain function pointer, so this is static and finds its object through the io
  // pointer given to png_set_write_fn. It may be called many times for one file, and each call
  // appends.
  static void write(png_structp p, png_bytep d, png_size_t n) {
    auto* self = static_cast<PngWriter*>(png_get_io_ptr(p));
    self->out.insert(self->out.end(), d, d + n);
  }
  // The bytes already sit in the vector, so there is nothing to flush.
  static void flush(png_structp) {}
};

// Writes a 4x2 palette image, 2 bits per index, with a tRNS chunk: libpng
// called directly, as other programs write them. The setjmp sits in this
// small function, away from C++ objects.
bool writePalettePng(PngWriter* w) {
  // libpng reports an error by jumping back here with a non-zero value, which turns into a false
  // return. The jump target must be set before the calls below, since they can fail.
  if (setjmp(png_jmpbuf(w->png))) return false;
  png_set_write_fn(w->png, w, PngWriter::write, PngWriter::flush);
  png_set_IHDR(w->png, w->info, 4, 2, 2, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}};
  png_set_PLTE(w->png, w->info, palette, 4);
  png_byte alpha[2] = {0, 128};  // index 0 clear, index 1 half, the rest opaque
  png_set_tRNS(w->png, w->info, alpha, 2, nullptr);
  // Emits the chunks that come before the image data, so the header, palette and transparency must
  // all be set by now.
  png_write_info(w->png, w->info);
  // Indices are packed from the high bits down: 00 01 10 11 reads as 0 1 2 3, and four of them
  // fill the one byte of a row.
  png_byte top[1] = {0b00011011}, bottom[1] = {0b11100100};  // 0 1 2 3 / 3 2 1 0
  png_write_row(w->png, top);
  png_write_row(w->png, bottom);
  png_write_end(w->png, w->info);
  return true;
}

TEST(PngTest, PaletteWithTransparencyExpandsToRgba) {
  PngWriter w;
  ASSERT_TRUE(writePalettePng(&w));
  Bitmap b;
  ASSERT_EQ(decodePng(w.out, b), Result::ok);
  EXPECT_TRUE(b.meta.fromPalette);
  ASSERT_EQ(b.samplesPerPixel, 4);
  ASSERT_TRUE(b.hasAlpha);
  // Each index becomes its palette colour plus its alpha. Index 1 gives 0, 255, 0, 128, and
  // indices 2 and 3, which have no tRNS entry, get 255.
  const uint8_t expectTop[16] = {255, 0, 0, 0, 0, 255, 0, 128, 0, 0, 255, 255, 10, 20, 30, 255};
  const uint8_t expectBottom[16] = {10, 20, 30, 255, 0, 0, 255, 255, 0, 255, 0, 128, 255, 0, 0, 0};
  EXPECT_EQ(std::memcmp(b.row(0), expectTop, 16), 0);
  EXPECT_EQ(std::memcmp(b.row(1), expectBottom, 16), 0);
}

TEST(PngTest, GammaAndIccProfileRoundTrip) {
  Bitmap image = test::pattern(Layout{8, 8, 8, 3, false, ColorModel::rgb, false});
  std::vector<uint8_t> profile = test::iccProfile("RGB ");
  Bytes png;
  ASSERT_EQ(encodePng(image, png, PngOptions{false, 0.45455, profile}), Result::ok);
  Bitmap back;
  ASSERT_EQ(decodePng(png, back), Result::ok);
  // PNG stores gamma as an integer in units of 1/100000, so 0.45455 is held as 45455 and the
  // tolerance is one such unit.
  EXPECT_NEAR(back.meta.gamma, 0.45455, 1e-5);
  EXPECT_EQ(back.iccProfile, profile);

  // Reuses png and back, which still hold the first file and its metadata. The decoder must
  // therefore clear the old gamma and profile, with a gamma of 0 meaning that the file gave none.
  ASSERT_EQ(encodePng(image, png), Result::ok);
  ASSERT_EQ(decodePng(png, back), Result::ok);
  EXPECT_EQ(back.meta.gamma, 0);
  EXPECT_TRUE(back.iccProfile.empty());
}

TEST(PngTest, InvalidBitmapsAreRefused) {
  Bitmap empty;
  Bytes png;
  EXPECT_EQ(encodePng(empty, png), Result::invalidArgument);
  Bitmap shortBuffer = test::pattern(Layout{4, 4, 8, 3, false, ColorModel::rgb, false});
  // The layout needs 4 * 4 * 3 = 48 bytes, so the rows would run past the 10 that are left.
  shortBuffer.pixels.resize(10);
  EXPECT_EQ(encodePng(shortBuffer, png), Result::invalidArgument);
}

}  // namespace
}  // namespace codecs
