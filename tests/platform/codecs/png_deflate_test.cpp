// PNG image data deflated in chunks on several threads: libpng reads every
// layout back to the same pixels, the file is within 1 % of what libpng
// writes on its own, and the bytes do not depend on the thread count.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <random>

#include "codecs/jpeg/Jpeg.h"
#include "codecs/png/ParallelDeflate.h"
#include "codecs/png/Png.h"

namespace codecs {
namespace {

// Smooth gradients with some noise, as a photograph has: the filters and
// the history carried across chunks both matter for its size.
Bitmap photoLike(uint32_t width, uint32_t height, uint8_t bits, uint8_t samples, ColorModel model, bool alpha,
                 double noiseLevels = 3) {
  Bitmap b;
  EXPECT_EQ(allocate(b, Layout{width, height, bits, samples, alpha, model, false}), Result::ok);
  std::mt19937 random(width * 7 + height + bits);
  std::normal_distribution<double> noise(0, noiseLevels);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      for (unsigned s = 0; s < samples; ++s) {
        double v = (x * (s + 1) * 0.37 + y * 0.21 + 40 * s) / (width + height) + noise(random) / 255;
        v -= std::floor(v);
        const size_t i = size_t(x) * samples + s;
        if (bits == 16)
          reinterpret_cast<uint16_t*>(b.row(y))[i] = uint16_t(v * 65535);
        else if (bits == 8)
          b.row(y)[i] = uint8_t(v * 255);
        else if (v > 0.5)
          b.row(y)[x / 8] |= uint8_t(0x80 >> (x % 8));  // 1-bit grey
      }
  return b;
}

struct LayoutCase {
  const char* name;
  uint32_t width, height;
  uint8_t bits, samples;
  ColorModel model;
  bool alpha;
};
// Sizes are chosen off round numbers: 999 one-bit pixels fill 125 bytes with one bit spare. The
// single pixel covers an image with far less data than one chunk.
constexpr LayoutCase kLayouts[] = {
    {"RGB 8", 1001, 301, 8, 3, ColorModel::rgb, false},
    {"RGBA 8", 333, 517, 8, 4, ColorModel::rgb, true},
    {"grey 8", 4099, 97, 8, 1, ColorModel::grey, false},
    {"grey+alpha 16", 257, 211, 16, 2, ColorModel::grey, true},
    {"RGB 16", 1025, 67, 16, 3, ColorModel::rgb, false},
    {"grey 1", 999, 403, 1, 1, ColorModel::grey, false},
    {"one pixel", 1, 1, 8, 3, ColorModel::rgb, false},
};

TEST(PngParallelDeflate, LibpngReadsEveryLayoutBack) {
  for (const LayoutCase& c : kLayouts) {
    SCOPED_TRACE(c.name);
    const Bitmap src = photoLike(c.width, c.height, c.bits, c.samples, c.model, c.alpha);
    Bytes png;
    ASSERT_EQ(encodePng(src, png), Result::ok);
    Bitmap back;
    ASSERT_EQ(decodePng(png, back), Result::ok);
    ASSERT_EQ(back.width, src.width);
    ASSERT_EQ(back.height, src.height);
    const uint8_t bits = c.bits < 8 ? 8 : c.bits;  // sub-byte greys come back as 8 bits
    ASSERT_EQ(back.bitsPerSample, bits);
    ASSERT_EQ(back.samplesPerPixel, c.samples);
    for (uint32_t y = 0; y < src.height; ++y) {
      if (c.bits == 1) {
        for (uint32_t x = 0; x < src.width; ++x)
          ASSERT_EQ(back.row(y)[x], (src.row(y)[x / 8] & (0x80 >> (x % 8))) ? 255 : 0) << x << "," << y;
      } else {
        // Compares just the bytes that hold pixels, so whatever may follow them in a row does not
        // matter. For RGB 8 that is 1001 * 3 * 8 / 8 = 3003 bytes.
        ASSERT_EQ(0, std::memcmp(back.row(y), src.row(y), size_t(src.width) * c.samples * bits / 8)) << y;
      }
    }
  }
}

struct Written {
  Bytes bytes;
};
void append(png_structp png, png_bytep data, png_size_t n) {
  auto* w = static_cast<Written*>(png_get_io_ptr(png));
  w->bytes.insert(w->bytes.end(), data, data + n);
}
// Passed in place of null, for which libpng would install its own flush function, and that one
// treats the io pointer as a FILE.
void noFlush(png_structp) {}

// What libpng writes with its defaults (one deflate stream, adaptive
// filters), for the size to compare with.
size_t libpngSize(const Bitmap& b) {
  Written w;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows(b.height);
  for (uint32_t y = 0; y < b.height; ++y)
    rows[y] = const_cast<png_bytep>(b.row(y));
  // libpng reports errors by jumping back here. The vector and the output buffer are built
  // earlier, so the jump skips no destructor and both are released by the return. The 0 is caught
  // by the caller's ASSERT_GT.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return 0;
  }
  png_set_write_fn(png, &w, append, noFlush);
  // Depth and colour type are fixed, so this helper is for 8-bit RGB bitmaps only; another layout
  // would have its rows misread.
  png_set_IHDR(png, info, b.width, b.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return w.bytes.size();
}

// From nearly flat to grainy: the middle ones filter to the magnitudes at
// which chunks try the shorter match search, and must not grow for it.
TEST(PngParallelDeflate, StaysWithinOnePercentOfOneStream) {
  for (double noise : {0.5, 1.5, 2.5, 3.0, 4.0, 8.0}) {
    SCOPED_TRACE(noise);
    const Bitmap src = photoLike(1000, 800, 8, 3, ColorModel::rgb, false, noise);  // about 9 chunks
    Bytes png;
    ASSERT_EQ(encodePng(src, png), Result::ok);
    Bitmap back;
    ASSERT_EQ(decodePng(png, back), Result::ok);
    for (uint32_t y = 0; y < src.height; ++y)
      ASSERT_EQ(0, std::memcmp(back.row(y), src.row(y), size_t(src.width) * 3)) << y;
    const size_t reference = libpngSize(src);
    ASSERT_GT(reference, 0u);
    EXPECT_LE(double(png.size()), double(reference) * 1.01) << png.size() << " against " << reference;
  }
}

// A decoded JPEG filters to magnitudes much like a smooth photo's, but its
// rows repeat in ways a shorter match search misses (2-3 % larger when all
// of it is searched so): the trial must keep those to the full search.
TEST(PngParallelDeflate, DecodedJpegsStayWithinOnePercentOfOneStream) {
  for (double noise : {0.5, 1.0, 2.0}) {
    SCOPED_TRACE(noise);
    Bytes jpeg;
    ASSERT_EQ(encodeJpeg(photoLike(1000, 800, 8, 3, ColorModel::rgb, false, noise), jpeg), Result::ok);
    Bitmap src;
    ASSERT_EQ(decodeJpeg(jpeg, src), Result::ok);
    Bytes png;
    ASSERT_EQ(encodePng(src, png), Result::ok);
    const size_t reference = libpngSize(src);
    ASSERT_GT(reference, 0u);
    EXPECT_LE(double(png.size()), double(reference) * 1.01) << png.size() << " against " << reference;
  }
}

// Calls the deflater directly, as encodePng is given no thread count here. Pieces are joined in
// the order they arrive, so a piece delivered out of turn changes the result too.
Bytes deflated(const Bitmap& b, unsigned threads) {
  png_deflate::Scanlines rows;
  rows.image = &b;
  // Holds for 8-bit samples only, and leaves out the filter byte: 600 RGBA pixels make 2400.
  rows.rowBytes = size_t(b.width) * b.samplesPerPixel;
  rows.bytesPerPixel = b.samplesPerPixel;
  Bytes out;
  EXPECT_EQ(png_deflate::deflateScanlines(rows, 6, threads,
                                          [&](ByteView piece) {
                                            out.insert(out.end(), piece.begin(), piece.end());
                                            return true;
                                          }),
            Result::ok);
  return out;
}

TEST(PngParallelDeflate, BytesDoNotDependOnTheThreadCount) {
  const Bitmap src = photoLike(600, 500, 8, 4, ColorModel::rgb, true);
  // The single-threaded output is the reference. Chunk cuts and carried history must follow from
  // the image alone; if either followed the thread count, these bytes would differ.
  const Bytes one = deflated(src, 1);
  ASSERT_FALSE(one.empty());
  for (unsigned threads : {2u, 3u, 8u})
    EXPECT_EQ(deflated(src, threads), one) << threads << " threads";
}

TEST(PngParallelDeflate, ARefusingSinkStopsTheWork) {
  const Bitmap src = photoLike(300, 900, 8, 3, ColorModel::rgb, false);
  png_deflate::Scanlines rows;
  rows.image = &src;
  rows.rowBytes = 900;
  rows.bytesPerPixel = 3;
  int pieces = 0;
  // The sink accepts two pieces and refuses the third, since 3 < 3 is false. The refusal comes
  // back as invalidArgument.
  EXPECT_EQ(png_deflate::deflateScanlines(rows, 6, 2, [&](ByteView) { return ++pieces < 3; }),
            Result::invalidArgument);
  // Exactly 3 means the sink was not called again after refusing, even with a second thread at
  // work. The counter is a plain int, so sink calls must not overlap.
  EXPECT_EQ(pieces, 3);
}

}  // namespace
}  // namespace codecs
