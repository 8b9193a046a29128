// BMP: a table of small hand-built files, one per depth and header kind,
// and round trips through the writer.
#include <gtest/gtest.h>

#include <cstring>

#include "codecs/bmp/Bmp.h"
#include "codecs/png/Png.h"
#include "test_images.h"

namespace codecs {
namespace {

// Decodes small BMP files assembled byte by byte and compares each pixel with a value worked out
// by hand, then checks the encoder by reading its output back. A table entry describes a file by
// its header fields, palette, masks and stored pixel bytes. The builder lays these out as a file,
// the decoder turns that into a bitmap, and a conversion to 8-bit RGBA gives one form for
// comparison. The remaining tests cover a PNG carried inside a BMP, and colour and grey images
// passed through the encoder.
struct BmpFile {
  uint32_t headerSize = 40;
  // A negative height means the rows are stored top first; otherwise the bottom row comes first.
  int32_t width = 2, height = 2;
  uint16_t bits = 24;
  uint32_t compression = 0;
  // Like the compression, this has no place in a 12-byte header, so build() leaves it out there.
  uint32_t colorsUsed = 0;
  std::vector<uint8_t> palette;  // raw entries, B G R (x)
  std::vector<uint32_t> masks;   // R G B (A)
  std::vector<uint8_t> pixels;   // raw, as stored
};

// Writes the low n bytes of v, least significant first. It never grows b, so at + n must lie
// within it. A height of -2 arrives as 0xFFFFFFFE and is stored as FE FF FF FF.
void put(Bytes& b, size_t at, uint32_t v, int n) {
  for (int i = 0; i < n; ++i)
    b[at + i] = uint8_t(v >> (8 * i));
}

Bytes build(const BmpFile& f) {
  // A 40-byte header has no room for masks, so they follow it and push the palette and pixels
  // back. Longer headers hold them inside, at the same offset 54.
  const bool masksAfter = f.headerSize == 40 && !f.masks.empty();
  // The 565 case gives 14 + 40 + 12 = 66, and the 8-bit case with five palette entries gives 14 +
  // 40 + 20 = 74.
  const size_t offBits = 14 + f.headerSize + (masksAfter ? 4 * f.masks.size() : 0) + f.palette.size();
  Bytes b(offBits, 0);
  b[0] = 'B';
  b[1] = 'M';
  put(b, 2, uint32_t(offBits + f.pixels.size()), 4);
  put(b, 10, uint32_t(offBits), 4);
  put(b, 14, f.headerSize, 4);
  // The 12-byte header keeps width and height in two bytes each, which moves the plane count and
  // depth to other offsets than in the longer headers.
  if (f.headerSize == 12) {
    put(b, 18, uint32_t(f.width), 2);
    put(b, 20, uint32_t(f.height), 2);
    put(b, 22, 1, 2);
    put(b, 24, f.bits, 2);
  } else {
    put(b, 18, uint32_t(f.width), 4);
    put(b, 22, uint32_t(f.height), 4);
    put(b, 26, 1, 2);
    put(b, 28, f.bits, 2);
    put(b, 30, f.compression, 4);
    // The field counts pixels per metre: 2835 * 0.0254 is 72.009, hence the tolerance where the
    // resolution is checked.
    put(b, 38, 2835, 4);  // 72 dpi
    put(b, 42, 2835, 4);
    put(b, 46, f.colorsUsed, 4);
    for (size_t i = 0; i < f.masks.size(); ++i)
      put(b, 54 + 4 * i, f.masks[i], 4);  // after a 40-byte header or inside a longer one
  }
  std::copy(f.palette.begin(), f.palette.end(),
            b.begin() + 14 + f.headerSize + (masksAfter ? 4 * f.masks.size() : 0));
  b.insert(b.end(), f.pixels.begin(), f.pixels.end());
  return b;
}

// Red is in the top byte and alpha in the lowest, as the pixel check packs them, so opaque black
// is 0xFF and not 0.
constexpr uint32_t K = 0x000000FF, W = 0xFFFFFFFF, R = 0xFF0000FF, G = 0x00FF00FF, B = 0x0000FFFF;
const std::vector<uint8_t> kPalette = {0,   0, 0, 0,   255, 255, 255, 0, 0, 0,
                                       255, 0, 0, 255, 0,   0,   255, 0, 0, 0};
// indices: 0 black, 1 white, 2 red, 3 green, 4 blue

struct Case {
  const char* name;
  BmpFile file;
  std::vector<uint32_t> expected;  // RGBA, top row first
  bool alpha = false;
};

std::vector<Case> cases() {
  std::vector<Case> c;
  // Rows are padded to four bytes. The first stored row, 0x80, has bits 1 0 and gives white, black
  // at the bottom; 0x40 gives black, white at the top.
  c.push_back({"1-bit",
               {40, 2, 2, 1, 0, 2, {0, 0, 0, 0, 255, 255, 255, 0}, {}, {0x80, 0, 0, 0, 0x40, 0, 0, 0}},
               {K, W, W, K}});
  c.push_back({"4-bit", {40, 2, 2, 4, 0, 5, kPalette, {}, {0x43, 0, 0, 0, 0x02, 0, 0, 0}}, {K, R, B, G}});
  c.push_back({"8-bit", {40, 2, 2, 8, 0, 5, kPalette, {}, {1, 4, 0, 0, 2, 3, 0, 0}}, {R, G, W, B}});
  c.push_back({"16-bit 555",
               {40, 2, 2, 16, 0, 0, {}, {}, {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0xFF, 0x7F}},
               {B, W, R, G}});
  c.push_back(
      {"16-bit 565 bitfields",
       {40, 2, 2, 16, 3, 0, {}, {0xF800, 0x07E0, 0x001F}, {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF}},
       {B, W, R, G}});
  // Two pixels take six bytes, so two bytes of padding end each row.
  c.push_back({"24-bit",
               {40, 2, 2, 24, 0, 0, {}, {}, {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0}},
               {B, W, R, G}});
  c.push_back({"24-bit top-down",
               {40, 2, -2, 24, 0, 0, {}, {}, {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0}},
               {R, G, B, W}});
  // The bytes 7, 9, 1 and 3 must not turn up as alpha.
  c.push_back({"32-bit, fourth byte unused",
               {40, 2, 2, 32, 0, 0, {}, {}, {0, 0, 255, 7, 0, 255, 0, 9, 255, 0, 0, 1, 255, 255, 255, 3}},
               {B, W, R, G}});
  // The blue pixel keeps its colour although its alpha is 0, so the expected value is 0x0000FF00
  // and not 0.
  c.push_back({"32-bit alpha bitfields, version 4 header",
               {108,
                2,
                2,
                32,
                3,
                0,
                {},
                {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                {0, 0, 255, 128, 0, 255, 0, 255, 255, 0, 0, 0, 255, 255, 255, 255}},
               {0x0000FF00, W, 0xFF000080, G},
               true});
  // When the alpha is zero in every pixel the picture is expected opaque, yet still reported as
  // having alpha.
  c.push_back({"32-bit alpha mask, all alpha zero",
               {124,
                2,
                2,
                32,
                3,
                0,
                {},
                {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0}},
               {B, W, R, G},
               true});
  // The pair 2, 1 is two pixels of index 1, and 0, 0 ends the row; 0, 1 ends the picture.
  c.push_back(
      {"RLE8", {40, 2, 2, 8, 1, 5, kPalette, {}, {2, 1, 0, 0, 1, 2, 1, 3, 0, 0, 0, 1}}, {R, G, W, W}});
  // The run 3, 0x12 alternates its two nibbles as 1, 2, 1. The literal 0, 3 takes the nibbles 3,
  // 4, 2 and leaves the last one unused.
  c.push_back({"RLE4 with a literal run",
               {40, 3, 2, 4, 2, 5, kPalette, {}, {3, 0x12, 0, 0, 0, 3, 0x34, 0x20, 0, 0, 0, 1}},
               {G, B, R, W, R, W}});
  // After one red pixel, 0, 2, 1, 1 moves one right and one row up, from x = 1 to x = 2. Pixels
  // passed over are expected as index 0, black.
  c.push_back({"RLE8 with a move",
               {40, 3, 2, 8, 1, 5, kPalette, {}, {1, 2, 0, 2, 1, 1, 1, 4, 0, 1}},
               {K, K, B, R, K, K}});
  c.push_back({"core header, 3-byte palette",
               {12, 2, 2, 8, 0, 0, {0, 0, 0, 255, 255, 255, 0, 0, 255}, {}, {1, 2, 0, 0, 0, 1, 0, 0}},
               {K, W, W, R}});
  return c;
}

TEST(BmpTest, EveryDepthAndHeaderDecodes) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    Bitmap b;
    ASSERT_EQ(decodeBmp(build(c.file), b), Result::ok);
    ASSERT_EQ(b.width, uint32_t(c.file.width));
    ASSERT_EQ(b.height, uint32_t(std::abs(c.file.height)));
    EXPECT_EQ(b.hasAlpha, c.alpha);
    EXPECT_EQ(b.meta.fromPalette, c.file.bits <= 8);
    if (c.file.headerSize != 12) {
      EXPECT_NEAR(b.dpiX, 72, 0.1);
    }
    Bitmap rgba;
    // Adding alpha gives four bytes per pixel for every case, which the indexing below relies on.
    ASSERT_EQ(convert(b, Target{8, ColorModel::rgb, Target::Alpha::add}, rgba), Result::ok);
    for (size_t i = 0; i < c.expected.size(); ++i) {
      const uint8_t* p = rgba.row(uint32_t(i / b.width)) + (i % b.width) * 4;
      // The cast keeps the shift unsigned; a byte of 255 shifted by 24 would overflow an int.
      uint32_t got = uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
      EXPECT_EQ(got, c.expected[i]) << "pixel " << i;
    }
  }
}

TEST(BmpTest, EmbeddedPngIsDecodedByThePngReader) {
  Bitmap image = test::pattern(Layout{5, 3, 8, 4, true, ColorModel::rgb, false});
  Bytes png;
  ASSERT_EQ(encodePng(image, png), Result::ok);
  // Compression 5 marks the pixel data as a whole PNG file, and the depth is 0 because the PNG
  // carries its own.
  BmpFile f{40, 5, 3, 0, 5, 0, {}, {}, png};
  Bitmap b;
  ASSERT_EQ(decodeBmp(build(f), b), Result::ok);
  EXPECT_EQ(test::levels(b), test::levels(image));
}

TEST(BmpTest, WriterRoundTrips24And32Bits) {
  const Layout layouts[] = {{7, 5, 8, 3, false, ColorModel::rgb, false},
                            {7, 5, 8, 4, true, ColorModel::rgb, false},
                            {7, 5, 16, 4, true, ColorModel::rgb, true}};
  for (const Layout& l : layouts) {
    Bitmap image = test::pattern(l);
    SCOPED_TRACE(test::describe(image));
    image.dpiX = image.dpiY = 96;
    Bytes bmp;
    ASSERT_EQ(encodeBmp(image, bmp), Result::ok);
    // Byte 28 is the low byte of the depth field. The 16-bit planar layout also has to come out as
    // 32 bits per pixel.
    EXPECT_EQ(bmp[28], l.hasAlpha ? 32 : 24);
    Bitmap back;
    ASSERT_EQ(decodeBmp(bmp, back), Result::ok);
    EXPECT_NEAR(back.dpiX, 96, 0.1);
    EXPECT_EQ(back.hasAlpha, l.hasAlpha);
    EXPECT_EQ(test::compare8(image, back).max, 0);
  }
}

TEST(BmpTest, GreyIsWrittenAsRgb) {
  Bitmap grey = test::pattern(Layout{4, 4, 8, 1, false, ColorModel::grey, false});
  Bytes bmp;
  ASSERT_EQ(encodeBmp(grey, bmp), Result::ok);
  Bitmap back, asGrey;
  ASSERT_EQ(decodeBmp(bmp, back), Result::ok);
  // Equal red, green and blue must convert back to exactly the grey they came from.
  ASSERT_EQ(convert(back, Target{8, ColorModel::grey, Target::Alpha::keep}, asGrey), Result::ok);
  EXPECT_EQ(asGrey.pixels, grey.pixels);
}

}  // namespace
}  // namespace codecs
