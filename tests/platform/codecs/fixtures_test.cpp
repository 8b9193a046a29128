// The files kept in tests/data/codecs (the fuzzer's seeds) decode to known
// pixels: a digest of the decoded samples guards every reader against
// changes. Files whose decoding rests on floating-point transforms (JPEG,
// lossy JPEG 2000) are held to their shape only.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "codecs/Codecs.h"

namespace codecs {
namespace {

uint64_t digest(const Bytes& pixels) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (uint8_t v : pixels) {
    h ^= v;
    h *= 1099511628211ull;
  }
  return h;
}

struct Fixture {
  const char* file;
  uint32_t width, height;
  int bitsPerSample, samplesPerPixel;
  uint32_t framesOrPages;
  uint64_t digest;  // 0: shape only
};

constexpr uint64_t kRgba = 0x14bb8a28b06adcc3ull, kRgb = 0xb01823fca4386e03ull;

constexpr Fixture kFixtures[] = {
    {"animated.gif", 8, 8, 8, 4, 3, 0xcf0fdcec3ca4b983ull},
    {"baseline.jpg", 24, 16, 8, 3, 1, 0},
    {"bilevel-g4.tif", 40, 20, 1, 1, 1, 0x7a0295fc6e7aba53ull},
    {"cmyk.jpg", 16, 16, 8, 4, 1, 0},
    {"grey16-interlaced.png", 20, 12, 16, 1, 1, 0x5cad60ceb6207bebull},
    {"jpeg.tif", 24, 16, 8, 3, 1, 0},
    {"lossless.jp2", 24, 16, 8, 4, 1, kRgba},
    {"lossy.j2k", 24, 16, 8, 3, 1, 0},
    {"multipage-none.tif", 24, 16, 8, 3, 2, kRgb},
    {"planar16-packbits.tif", 12, 10, 16, 4, 1, 0x4ba5e826019dbb7bull},
    {"progressive-grey.jpg", 20, 12, 8, 1, 1, 0},
    {"rgb24.bmp", 24, 16, 8, 3, 1, kRgb},
    {"rgba-lzw.tif", 24, 16, 8, 4, 1, kRgba},
    {"rgba.png", 24, 16, 8, 4, 1, kRgba},
    {"rgba32.bmp", 24, 16, 8, 4, 1, kRgba},
    {"rle8.bmp", 4, 3, 8, 3, 1, 0x642d6c990be81501ull},
    {"transparent.gif", 24, 16, 8, 4, 1, 0x47dc258e606d8b31ull},
};

TEST(FixturesTest, KeptFilesDecodeToKnownPixels) {
  for (const Fixture& f : kFixtures) {
    SCOPED_TRACE(f.file);
    std::ifstream in(std::string(QRX_SOURCE_DIR) + "/tests/data/codecs/" + f.file, std::ios::binary);
    ASSERT_TRUE(in) << "missing fixture";
    Bytes data((std::istreambuf_iterator<char>(in)), {});
    Bitmap b;
    ASSERT_EQ(decode(data, b), Result::ok);
    EXPECT_EQ(b.width, f.width);
    EXPECT_EQ(b.height, f.height);
    EXPECT_EQ(b.bitsPerSample, f.bitsPerSample);
    EXPECT_EQ(b.samplesPerPixel, f.samplesPerPixel);
    EXPECT_EQ(std::max(b.meta.frameCount, b.meta.pageCount), f.framesOrPages);
    if (f.digest) {
      EXPECT_EQ(digest(b.pixels), f.digest);
    }
  }
}

}  // namespace
}  // namespace codecs
