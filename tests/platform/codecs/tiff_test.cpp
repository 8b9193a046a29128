// TIFF: every compression on the depths it fits, several pages, tiles,
// palettes, and which compression fits which bitmap.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "codecs/tiff/Tiff.h"
#include "codecs/tiff/tiff_pvt.h"
#include "test_images.h"

namespace codecs {
namespace {

// Writes TIFF files and reads them back, with encodeTiff for the encoder's own output and with
// libtiff directly for forms that other programs produce. The parameterised test expects lossless
// compressions to return the same samples, while JPEG is held to error bounds. Other tests cover
// the fallback to no compression, page selection by index or by directory offset, tiles, half
// floats, palettes and inverted grey. The libtiff files are written into memory, and closing the
// handle completes them before they are decoded.
struct Case {
  const char* name;
  Layout layout;
  uint32_t compression;
  bool premultiplied = false;
};

class TiffRoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(TiffRoundTrip, LosslessCompressionsGiveBackTheSamePixels) {
  const Case& c = GetParam();
  Bitmap image = test::pattern(c.layout);
  // This sets the flag alone and leaves the pattern's sample values as they are, so the encoder
  // has to record how alpha is meant and not alter the colours.
  image.alphaPremultiplied = c.premultiplied;
  image.dpiX = 300;
  image.dpiY = 150;
  Bytes tiff;
  ASSERT_EQ(encodeTiff(image, tiff, TiffOptions{c.compression}), Result::ok);
  Bitmap back;
  ASSERT_EQ(decodeTiff(tiff, back), Result::ok);
  EXPECT_EQ(back.meta.tiffCompression, c.compression);
  EXPECT_EQ(back.bitsPerSample, image.bitsPerSample);
  // Unlike a PNG, the file can keep planes apart, so the arrangement itself must survive and not
  // just the samples.
  EXPECT_EQ(back.planar, image.planar);
  EXPECT_EQ(back.alphaPremultiplied, image.alphaPremultiplied);
  EXPECT_EQ(back.colorModel, image.colorModel);
  EXPECT_NEAR(back.dpiX, 300, 0.01);
  EXPECT_NEAR(back.dpiY, 150, 0.01);
  if (image.alphaPremultiplied) {
    EXPECT_EQ(back.pixels, image.pixels);  // stored as they are, not unpremultiplied
  } else {
    EXPECT_EQ(test::levels(back), test::levels(image));
  }
}

constexpr uint32_t kNone = kTiffCompressionNone, kLzw = kTiffCompressionLZW, kPack = kTiffCompressionPackBits;

// A width of 19 leaves rows of shallow samples ending inside a byte: 19 bits take 3 bytes with 5
// bits unused, and 19 samples of 2 bits take 5 bytes with 2 unused. The fax codings get 37 x 21
// pixels at 1 bit, the one depth they accept.
INSTANTIATE_TEST_SUITE_P(
    Layouts, TiffRoundTrip,
    ::testing::Values(
        Case{"rgb8None", {19, 10, 8, 3, false, ColorModel::rgb, false}, kNone},
        Case{"rgb8Lzw", {19, 10, 8, 3, false, ColorModel::rgb, false}, kLzw},
        Case{"rgb8PackBits", {19, 10, 8, 3, false, ColorModel::rgb, false}, kPack},
        Case{"rgba16PlanarLzw", {19, 10, 16, 4, true, ColorModel::rgb, true}, kLzw},
        Case{"rgba8Premultiplied", {19, 10, 8, 4, true, ColorModel::rgb, false}, kNone, true},
        Case{"grey1None", {19, 10, 1, 1, false, ColorModel::grey, false}, kNone},
        Case{"grey2PackBits", {19, 10, 2, 1, false, ColorModel::grey, false}, kPack},
        Case{"grey4Lzw", {19, 10, 4, 1, false, ColorModel::grey, false}, kLzw},
        Case{"grey16None", {19, 10, 16, 1, false, ColorModel::grey, false}, kNone},
        Case{"greyFloatLzw", {19, 10, 32, 1, false, ColorModel::grey, false}, kLzw},
        Case{"cmyk8Lzw", {19, 10, 8, 4, false, ColorModel::cmyk, false}, kLzw},
        Case{"cmykAlpha16", {19, 10, 16, 5, true, ColorModel::cmyk, false}, kNone},
        Case{"grey1CcittRle", {37, 21, 1, 1, false, ColorModel::grey, false}, kTiffCompressionCCITTRLE},
        Case{"grey1Fax3", {37, 21, 1, 1, false, ColorModel::grey, false}, kTiffCompressionCCITTFAX3},
        Case{"grey1Fax4", {37, 21, 1, 1, false, ColorModel::grey, false}, kTiffCompressionCCITTFAX4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TiffTest, JpegCompressionIsCloseAndSmaller) {
  for (Layout l : {Layout{64, 32, 8, 3, false, ColorModel::rgb, false},
                   Layout{64, 32, 8, 1, false, ColorModel::grey, false}}) {
    Bitmap image = test::pattern(l, true);
    SCOPED_TRACE(test::describe(image));
    Bytes jpeg, plain;
    // The second option is the JPEG quality factor, here close to the top of its range.
    ASSERT_EQ(encodeTiff(image, jpeg, TiffOptions{kTiffCompressionJPEG, 0.9f}), Result::ok);
    ASSERT_EQ(encodeTiff(image, plain), Result::ok);
    EXPECT_LT(jpeg.size(), plain.size());
    Bitmap back;
    ASSERT_EQ(decodeTiff(jpeg, back), Result::ok);
    EXPECT_EQ(back.meta.tiffCompression, kTiffCompressionJPEG);
    test::Difference d = test::compare8(image, back);
    // JPEG is lossy, so the limits are 12 levels for the worst sample and 2 on average, out of
    // 255.
    EXPECT_LE(d.max, 12);
    EXPECT_LE(d.mean, 2.0);
  }
}

TEST(TiffTest, CompressionsFitTheDepthsTheyCanHold) {
  Bitmap bilevel = test::pattern(Layout{8, 8, 1, 1, false, ColorModel::grey, false});
  Bitmap rgb8 = test::pattern(Layout{8, 8, 8, 3, false, ColorModel::rgb, false});
  Bitmap rgba8 = test::pattern(Layout{8, 8, 8, 4, true, ColorModel::rgb, false});
  Bitmap rgb16 = test::pattern(Layout{8, 8, 16, 3, false, ColorModel::rgb, false});
  // One line per compression, with the answer expected for each of the four bitmaps. The fax
  // codings take 1-bit images and nothing else, and JPEG turns down alpha and 16-bit samples. The
  // last line is a number that names no known compression and must fit nothing.
  struct Row {
    uint32_t compression;
    bool bilevel, rgb8, rgba8, rgb16;
  } rows[] = {
      {kTiffCompressionNone, true, true, true, true},
      {kTiffCompressionCCITTRLE, true, false, false, false},
      {kTiffCompressionCCITTFAX3, true, false, false, false},
      {kTiffCompressionCCITTFAX4, true, false, false, false},
      {kTiffCompressionLZW, true, true, true, true},
      {kTiffCompressionJPEG, true, true, false, false},
      {kTiffCompressionNEXT, false, false, false, false},
      {kTiffCompressionPackBits, true, true, true, true},
      {kTiffCompressionOldJPEG, false, false, false, false},
      {12345, false, false, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.compression);
    EXPECT_EQ(tiffCompressionFits(bilevel, r.compression), r.bilevel);
    EXPECT_EQ(tiffCompressionFits(rgb8, r.compression), r.rgb8);
    EXPECT_EQ(tiffCompressionFits(rgba8, r.compression), r.rgba8);
    EXPECT_EQ(tiffCompressionFits(rgb16, r.compression), r.rgb16);
    // What does not fit is written uncompressed, never refused.
    const std::pair<const Bitmap*, bool> written[] = {
        {&bilevel, r.bilevel}, {&rgb8, r.rgb8}, {&rgba8, r.rgba8}, {&rgb16, r.rgb16}};
    for (const auto& [image, fits] : written) {
      SCOPED_TRACE(test::describe(*image));
      Bytes out;
      ASSERT_EQ(encodeTiff(*image, out, TiffOptions{r.compression, 0.5f}), Result::ok);
      Bitmap back;
      ASSERT_EQ(decodeTiff(out, back), Result::ok);
      EXPECT_EQ(back.meta.tiffCompression, fits ? r.compression : kTiffCompressionNone);
      // Exact samples can be demanded from the uncompressed fallback; a bitmap that did fit may
      // have gone through lossy JPEG.
      if (!fits) {
        EXPECT_EQ(test::levels(back), test::levels(*image));
      }
    }
  }
}

TEST(TiffTest, EachPageTakesTheCompressionItCanHold) {
  Bitmap rgb = test::pattern(Layout{8, 8, 8, 3, false, ColorModel::rgb, false});
  Bitmap rgba = test::pattern(Layout{8, 8, 8, 4, true, ColorModel::rgb, false});
  // The pages are passed as pointers and their order fixes the frame numbers, starting from 0.
  const Bitmap* pages[] = {&rgb, &rgba};
  Bytes tiff;
  // One compression is requested for the whole file, but the choice is made page by page: the RGB
  // page becomes JPEG, and the page with alpha falls back without affecting the first.
  ASSERT_EQ(encodeTiff(pages, tiff, TiffOptions{kTiffCompressionJPEG, 0.9f}), Result::ok);
  Bitmap first, second;
  ASSERT_EQ(decodeTiff(tiff, first), Result::ok);
  DecodeOptions next;
  next.frame = 1;
  ASSERT_EQ(decodeTiff(tiff, second, next), Result::ok);
  EXPECT_EQ(first.meta.tiffCompression, kTiffCompressionJPEG);
  EXPECT_EQ(second.meta.tiffCompression, kTiffCompressionNone);
  // The first page is left out of this comparison because JPEG changed its samples.
  EXPECT_EQ(test::levels(second), test::levels(rgba));
}

TEST(TiffTest, JpegFactorZeroIsTheLowestQuality) {
  Bitmap image = test::pattern(Layout{64, 32, 8, 3, false, ColorModel::rgb, false}, true);
  Bytes lowest, half, byDefault;
  // Zero must count as a real quality and not as "not given". If it meant the default, this file
  // would have the default's smaller error and the first comparison below would fail.
  ASSERT_EQ(encodeTiff(image, lowest, TiffOptions{kTiffCompressionJPEG, 0.0f}), Result::ok);
  ASSERT_EQ(encodeTiff(image, half, TiffOptions{kTiffCompressionJPEG, 0.5f}), Result::ok);
  ASSERT_EQ(encodeTiff(image, byDefault, TiffOptions{kTiffCompressionJPEG}), Result::ok);
  Bitmap a, b, c;
  ASSERT_EQ(decodeTiff(lowest, a), Result::ok);
  ASSERT_EQ(decodeTiff(half, b), Result::ok);
  ASSERT_EQ(decodeTiff(byDefault, c), Result::ok);
  // A lower factor must give a larger mean error, so the order is 0, then 0.5, then the default,
  // which has to be better than one half.
  EXPECT_GT(test::compare8(image, a).mean, test::compare8(image, b).mean);
  EXPECT_GT(test::compare8(image, b).mean, test::compare8(image, c).mean);
}

TEST(TiffTest, EveryPageOfAMultiPageFileDecodes) {
  // The pages differ in size, depth and colour model, so decoding the wrong one can't pass
  // unnoticed.
  Bitmap a = test::pattern(Layout{10, 6, 8, 3, false, ColorModel::rgb, false});
  Bitmap b = test::pattern(Layout{7, 9, 1, 1, false, ColorModel::grey, false});
  Bitmap c = test::pattern(Layout{4, 4, 16, 2, true, ColorModel::grey, false});
  const Bitmap* pages[] = {&a, &b, &c};
  Bytes tiff;
  ASSERT_EQ(encodeTiff(pages, tiff, TiffOptions{kTiffCompressionLZW}), Result::ok);
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    DecodeOptions options;
    options.frame = i;
    Bitmap page;
    ASSERT_EQ(decodeTiff(tiff, page, options), Result::ok);
    EXPECT_EQ(page.meta.pageCount, 3u);
    EXPECT_EQ(page.meta.frameIndex, i);
    EXPECT_EQ(test::levels(page), test::levels(*pages[i]));
  }
  DecodeOptions past;
  // Frames run from 0 to 2, so this is the first index past the end.
  past.frame = 3;
  Bitmap none;
  EXPECT_EQ(decodeTiff(tiff, none, past), Result::unsupported);

  // From the directory offsets the header reader found, each page decodes
  // the same without walking the pages before it.
  std::vector<HeaderInfo> headers;
  ASSERT_TRUE(readTiffHeaders(tiff, headers));
  ASSERT_EQ(headers.size(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    DecodeOptions options;
    options.frame = i;
    // The offset says where the page's directory starts, while frame still gives its index.
    options.directoryOffset = headers[i].directoryOffset;
    // Zero can't be a real position, since the file header occupies the start of a TIFF.
    EXPECT_NE(headers[i].directoryOffset, 0u);
    Bitmap page;
    ASSERT_EQ(decodeTiff(tiff, page, options), Result::ok);
    EXPECT_EQ(test::levels(page), test::levels(*pages[i]));
  }
  DecodeOptions nowhere;
  // The offset points beyond the last byte, so no directory can be read there. Which error comes
  // back is left open.
  nowhere.directoryOffset = tiff.size() + 100;
  EXPECT_NE(decodeTiff(tiff, none, nowhere), Result::ok);
}

// Files other programs write: tiles, Deflate, a palette, white-is-zero.
Bytes writeWithLibtiff(const std::function<void(TIFF*)>& fill) {
  Bytes out;
  tiff_pvt::Stream stream;
  // The stream needs its target before it is opened, because libtiff may write the header at once.
  // Both objects live until after TIFFClose, as the handle keeps using them.
  stream.out = &out;
  TIFF* t = tiff_pvt::open(stream, "w");
  // An empty result means the file could not be opened for writing; the fill function is not
  // called then.
  if (!t) return {};
  fill(t);
  // Closing writes out the pending data and the directory and frees the handle. Reading the bytes
  // before this would give an incomplete file.
  TIFFClose(t);
  return out;
}

TEST(TiffTest, TiledDeflateFilesDecode) {
  Bitmap image = test::pattern(Layout{40, 24, 8, 3, false, ColorModel::rgb, false});
  Bytes tiff = writeWithLibtiff([&](TIFF* t) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 40);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 24);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    // TIFF tile sides are multiples of 16, so the 40 x 24 image needs 3 x 2 tiles, and those at
    // the right and bottom edges hold 8 columns or 8 rows of picture.
    TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
    std::vector<uint8_t> tile(16 * 16 * 3);
    for (uint32_t ty = 0; ty < 24; ty += 16)
      for (uint32_t tx = 0; tx < 40; tx += 16) {
        // The buffer is shared by all tiles; clearing it keeps pixels of the previous tile out of
        // the unused part of an edge tile.
        std::fill(tile.begin(), tile.end(), 0);
        // Tiles are stored in full, so the source is read only while inside the image: for the
        // tile at tx = 32, x stops at 8 because 32 + 8 = 40.
        for (uint32_t y = 0; y < 16 && ty + y < 24; ++y)
          for (uint32_t x = 0; x < 16 && tx + x < 40; ++x)
            std::memcpy(&tile[(y * 16 + x) * 3], image.row(ty + y) + (tx + x) * 3, 3);
        TIFFWriteTile(t, tile.data(), tx, ty, 0, 0);
      }
  });
  ASSERT_FALSE(tiff.empty());
  Bitmap back;
  ASSERT_EQ(decodeTiff(tiff, back), Result::ok);
  EXPECT_EQ(back.meta.tiffCompression, COMPRESSION_ADOBE_DEFLATE);
  // Deflate loses nothing and both bitmaps are 8-bit RGB, so the buffers can be compared whole.
  // Padding from the edge tiles must not appear.
  EXPECT_EQ(back.pixels, image.pixels);
}

// Half floats of 16 bits come out as the 32-bit floats they stand for, in
// either byte order and with alpha.
TEST(TiffTest, HalfFloatsWidenToFloats) {
  // 0, 0.5, 1, 0.25 (and 1 for alpha), then 2 (out of range) and a
  // subnormal.
  const uint16_t halves[] = {0x0000, 0x3800, 0x3C00, 0x3400, 0x4000, 0x0001, 0x3C00, 0x3C00};
  // A half has 5 exponent bits with a bias of 15 and 10 fraction bits. 0x3400 has exponent 13, so
  // it is 2 to the power -2, or 0.25. 0x0001 is the smallest subnormal, 2 to the power -24. The
  // value 2 must come through without being clamped to 1.
  const float expected[] = {0.0f, 0.5f, 1.0f, 0.25f, 2.0f, 5.9604645e-8f, 1.0f, 1.0f};
  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
    Bytes out;
    tiff_pvt::Stream stream;
    stream.out = &out;
    // The second letter fixes the byte order of the file. Samples are handed over in the machine's
    // own order, and libtiff swaps them where the two differ.
    TIFF* t = tiff_pvt::open(stream, bigEndian ? "wb" : "wl");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 2);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
    // Without this tag the 16-bit samples count as unsigned integers, and 0x3C00 would mean 15360
    // and not 1.
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    // This tag takes a count and a pointer to that many values. It declares the fourth sample to
    // be alpha that has not been multiplied into the colours.
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    uint16_t row[8];
    // TIFFWriteScanline takes a non-const buffer, so the constants are copied first; two pixels of
    // four samples make the 8 entries.
    std::memcpy(row, halves, sizeof row);
    TIFFWriteScanline(t, row, 0, 0);
    TIFFClose(t);
    Bitmap back;
    ASSERT_EQ(decodeTiff(out, back), Result::ok);
    ASSERT_TRUE(back.floatingPoint);
    ASSERT_EQ(back.bitsPerSample, 32);
    ASSERT_EQ(back.samplesPerPixel, 4);
    EXPECT_TRUE(back.hasAlpha);
    for (size_t i = 0; i < 8; ++i) {
      float f;
      // The row is a run of bytes, so the value is copied out and not read through a float
      // pointer, which would need the right alignment and type.
      std::memcpy(&f, back.row(0) + 4 * i, 4);
      EXPECT_FLOAT_EQ(f, expected[i]) << i;
    }
  }
}

TEST(TiffTest, PalettesExpandAndWhiteIsZeroInverts) {
  Bytes palette = writeWithLibtiff([](TIFF* t) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 4);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 2);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    // TIFF colour maps hold 16 bits per channel, in separate red, green and blue tables of 4
    // entries for 2-bit indices. 0x8080 is 128 * 257, so it comes down to exactly 128.
    uint16_t r[4] = {65535, 0, 0, 0x8080}, g[4] = {0, 65535, 0, 0x8080}, b[4] = {0, 0, 65535, 0x8080};
    TIFFSetField(t, TIFFTAG_COLORMAP, r, g, b);
    // The high bits come first, so this byte holds the indices 0 1 2 3 and shows each palette
    // entry once.
    uint8_t row[1] = {0b00011011};
    TIFFWriteScanline(t, row, 0, 0);
  });
  Bitmap back;
  ASSERT_EQ(decodeTiff(palette, back), Result::ok);
  EXPECT_TRUE(back.meta.fromPalette);
  const uint8_t expected[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 128, 128, 128};
  // Four pixels of three samples: the palette expands to RGB without alpha. The size is checked
  // first so that the comparison stays inside the buffer.
  ASSERT_EQ(back.pixels.size(), 12u);
  EXPECT_EQ(std::memcmp(back.pixels.data(), expected, 12), 0);

  Bytes whiteIsZero = writeWithLibtiff([](TIFF* t) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 2);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    // With white at zero, the decoder must turn each sample into 255 minus its value: 0 becomes
    // 255, and 200 becomes 55.
    uint8_t row[2] = {0, 200};
    TIFFWriteScanline(t, row, 0, 0);
  });
  // The bitmap still holds the palette image, so this decode must replace its colour model as well
  // as its pixels.
  ASSERT_EQ(decodeTiff(whiteIsZero, back), Result::ok);
  EXPECT_EQ(back.colorModel, ColorModel::grey);
  EXPECT_EQ(back.pixels[0], 255);
  EXPECT_EQ(back.pixels[1], 55);
}

TEST(TiffTest, ProfileAndOrientationRoundTrip) {
  Bitmap image = test::pattern(Layout{5, 5, 8, 3, false, ColorModel::rgb, false});
  image.iccProfile = test::iccProfile("RGB ");
  // TIFF's default orientation is 1, so a different value shows that the tag was both written and
  // read.
  image.orientation = 6;
  Bytes tiff;
  ASSERT_EQ(encodeTiff(image, tiff), Result::ok);
  Bitmap back;
  ASSERT_EQ(decodeTiff(tiff, back), Result::ok);
  EXPECT_EQ(back.iccProfile, image.iccProfile);
  EXPECT_EQ(back.orientation, 6);
}

}  // namespace
}  // namespace codecs
