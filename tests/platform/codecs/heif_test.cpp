// HEIC and AVIF through libheif: decoded upright and equal to the source
// within the codec's loss, with alpha, depth, profile, EXIF, frames of a
// collection, thumbnails for reduced decodes, and the file's own rotation
// and mirror never applied on top of an EXIF orientation.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "codecs/Codecs.h"
#include "codecs/exif/Exif.h"
#include "heif_webp_fixtures.h"
#include "imaging/Orientation.h"

namespace codecs {
namespace {

using test::kQuadrants;
using test::readFixture;

Bytes heif(const std::string& name) {
  return readFixture("heif/" + name);
}

bool loaded(const char* soname) {
  void* library = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
  if (library) dlclose(library);
  return library != nullptr;
}

// libheif and its decoders are loaded by the first HEIF file, not with the
// platform: a process that reads none does not pay for them.
TEST(HeifTest, LibheifIsLoadedByTheFirstFile) {
  EXPECT_FALSE(loaded("libheif.so.1"));
  EXPECT_EQ(sniff(heif("halves.heic")), Format::heif);
  EXPECT_FALSE(loaded("libheif.so.1")) << "sniffing reads the boxes itself";
  Bitmap b;
  ASSERT_EQ(decode(heif("halves.heic"), b), Result::ok);
  EXPECT_TRUE(loaded("libheif.so.1"));
}

TEST(HeifTest, FixturesDecodeUprightWithinTheCodecsLoss) {
  struct Case {
    const char* file;
    Format format;
    uint8_t bits, samples;
  } cases[] = {
      {"halves.heic", Format::heif, 8, 3},  {"icc.heic", Format::heif, 8, 3},
      {"alpha.heic", Format::heif, 8, 4},   {"deep10.heic", Format::heif, 16, 3},
      {"deep12.heic", Format::heif, 16, 3}, {"halves.avif", Format::avif, 8, 3},
      {"alpha.avif", Format::avif, 8, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes data = heif(c.file);
    ASSERT_FALSE(data.empty()) << "missing fixture";
    EXPECT_EQ(sniff(data), c.format);
    Bitmap b;
    ASSERT_EQ(decode(data, b), Result::ok);
    EXPECT_EQ(validate(b), Result::ok);
    EXPECT_EQ(b.bitsPerSample, c.bits);
    EXPECT_EQ(b.samplesPerPixel, c.samples);
    EXPECT_EQ(b.hasAlpha, c.samples == 4);
    EXPECT_EQ(b.orientation, 1);
    EXPECT_EQ(b.meta.frameCount, 1u);
    test::expectQuadrants(b, kQuadrants, 8);
    if (b.hasAlpha) {
      EXPECT_NEAR(test::sample8(b, 8, 8, 3), 255, 2);
      EXPECT_NEAR(test::sample8(b, 56, 40, 3), 64, 4);
    }
  }
}

TEST(HeifTest, DeepSamplesSpanTheSixteenBitRange) {
  // A 10-bit 1023 is 65535, not 1023 << 6; the source's 16-bit levels come
  // back within the codec's loss.
  for (const char* file : {"deep10.heic", "deep12.heic"}) {
    SCOPED_TRACE(file);
    Bitmap b;
    ASSERT_EQ(decode(heif(file), b), Result::ok);
    ASSERT_EQ(b.bitsPerSample, 16);
    uint16_t red;
    std::memcpy(&red, b.row(12) + 16 * 6, 2);
    EXPECT_NEAR(red, 220 * 257, 3 * 257);
  }
}

TEST(HeifTest, ProfileAndExifAreKept) {
  Bitmap b;
  ASSERT_EQ(decode(heif("icc.heic"), b), Result::ok);
  const Bytes a98 = [] {
    std::ifstream in("/usr/share/color/icc/ghostscript/a98.icc", std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  ASSERT_FALSE(a98.empty());
  EXPECT_EQ(b.iccProfile, a98);
  const Bytes data = heif("exif-only6.heic");
  ASSERT_EQ(decode(data, b), Result::ok);
  ASSERT_FALSE(b.exif.empty());
  // The header finds the same block in the data, without decoding.
  std::vector<HeaderInfo> pages;
  ASSERT_TRUE(readHeaders(Format::heif, data, pages));
  ASSERT_EQ(pages[0].exifLength, b.exif.size());
  EXPECT_TRUE(std::equal(b.exif.begin(), b.exif.end(), data.begin() + std::ptrdiff_t(pages[0].exifOffset)));
  ExifTree tree;
  EXPECT_EQ(parseExif(b.exif, tree), Result::ok);
  EXPECT_EQ(tree.orientation, 6);
}

// Stored turned as each EXIF orientation says, with the file's own rotation
// and mirror properties to bring it upright: libheif applies those, and
// nothing is left to apply after it. Where an EXIF orientation says the
// same, it is not applied a second time, and the kept EXIF says 1 so that
// writing the block out again does not turn the pixels either. Without
// properties of its own, the EXIF orientation is the one to apply.
TEST(HeifTest, OrientationIsAppliedOnce) {
  struct Case {
    std::string file;
    uint8_t exifInFile;
  };
  std::vector<Case> cases;
  for (int o = 1; o <= 8; ++o)
    cases.push_back({"orientation" + std::to_string(o) + ".heic", 0});
  cases.push_back({"orientation6-exif.heic", 6});
  cases.push_back({"exif-only6.heic", 6});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes data = heif(c.file);
    Bitmap b;
    ASSERT_EQ(decode(data, b), Result::ok);
    std::vector<HeaderInfo> pages;
    ASSERT_TRUE(readHeaders(Format::heif, data, pages));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].orientation, b.orientation);
    EXPECT_EQ(pages[0].width, b.width);
    EXPECT_EQ(pages[0].height, b.height);
    const bool exifOnly = c.file == "exif-only6.heic";
    EXPECT_EQ(b.orientation, exifOnly ? 6 : 1);
    if (c.exifInFile) {
      EXPECT_EQ(exifOrientation(b.exif), exifOnly ? 6 : 1);
    }
    ASSERT_EQ(imaging::applyOrientation(b, b.orientation), Result::ok);
    test::expectQuadrants(b, kQuadrants, 10);
  }
}

TEST(HeifTest, CollectionImagesAreFramesPrimaryFirst) {
  const Bytes data = heif("collection.heic");
  for (uint32_t frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    DecodeOptions options;
    options.frame = frame;
    Bitmap b;
    ASSERT_EQ(decode(data, b, options), Result::ok);
    EXPECT_EQ(b.meta.frameCount, 3u);
    EXPECT_EQ(b.meta.frameIndex, frame);
    EXPECT_TRUE(b.meta.frameDurations.empty());
    test::expectQuadrants(b, test::kFrames[frame], 10);
  }
  DecodeOptions past;
  past.frame = 3;
  Bitmap b;
  EXPECT_EQ(decode(data, b, past), Result::unsupported);
  EXPECT_TRUE(b.pixels.empty());
}

// A reduced decode takes the file's thumbnail when it is large enough, and
// decodes in full when it is not.
TEST(HeifTest, ReducedDecodesUseTheThumbnailThatServes) {
  const Bytes data = heif("thumbnail.heic");
  struct Case {
    uint32_t maxPixelSize, width, height;
  } cases[] = {{0, 256, 192}, {32, 64, 48}, {64, 64, 48}, {65, 256, 192}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxPixelSize);
    DecodeOptions options;
    options.maxPixelSize = c.maxPixelSize;
    Bitmap b;
    ASSERT_EQ(decode(data, b, options), Result::ok);
    EXPECT_EQ(b.width, c.width);
    EXPECT_EQ(b.height, c.height);
    EXPECT_NEAR(test::sample8(b, c.width / 4, c.height / 4, 0), 220, 10);
    EXPECT_NEAR(test::sample8(b, c.width * 3 / 4, c.height * 3 / 4, 1), 210, 10);
  }
  // A thumbnail without the image's alpha does not serve: it would show
  // transparent pixels opaque.
  DecodeOptions options;
  options.maxPixelSize = 32;
  Bitmap b;
  ASSERT_EQ(decode(heif("opaque-thumbnail.heic"), b, options), Result::ok);
  EXPECT_EQ(b.width, test::kWidth);
  EXPECT_TRUE(b.hasAlpha);
}

TEST(HeifTest, ImagesAboveThePixelLimitAreRefusedBeforeDecoding) {
  for (const char* file : {"halves.heic", "halves.avif"}) {
    SCOPED_TRACE(file);
    DecodeOptions options;
    options.maxPixels = test::kWidth * test::kHeight - 1;
    Bitmap b;
    EXPECT_EQ(decode(heif(file), b, options), Result::tooLarge);
    EXPECT_TRUE(b.pixels.empty());
    // Longer on one side than the whole limit: libheif's own limit says no.
    options.maxPixels = 40;
    EXPECT_EQ(decode(heif(file), b, options), Result::tooLarge);
  }
}

// A box header: a 32-bit size (1: a 64-bit size follows), then the type.
Bytes box(uint32_t size, const char* type, std::initializer_list<uint8_t> rest = {}) {
  Bytes b = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size),
             uint8_t(type[0]),    uint8_t(type[1]),    uint8_t(type[2]),   uint8_t(type[3])};
  for (uint8_t v : rest)
    b.push_back(v);
  return b;
}

// Box sizes that would loop, or that run past the data, end the walk.
TEST(HeifTest, HostileBoxSizesGiveErrors) {
  struct Case {
    const char* name;
    Bytes boxes;
    Result expected;
  } cases[] = {
      {"64-bit size of 0", box(1, "meta", {0, 0, 0, 0, 0, 0, 0, 0}), Result::corrupt},
      {"64-bit size of 8", box(1, "meta", {0, 0, 0, 0, 0, 0, 0, 8}), Result::corrupt},
      {"size of 4", box(4, "meta", {0, 0, 0, 0}), Result::corrupt},
      {"size past the end", box(256, "meta", {0, 0, 0, 0}), Result::truncated},
      // A sequence kept as a track only is valid, but not read.
      {"track only", box(16, "moov", {0, 0, 0, 8, 'm', 'v', 'h', 'd'}), Result::unsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = box(24, "ftyp", {'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'});
    for (uint8_t v : c.boxes)
      file.push_back(v);
    Bitmap b;
    EXPECT_EQ(decode(file, b), c.expected);
  }
}

TEST(HeifTest, TruncatedAndDamagedFilesGiveErrors) {
  for (const char* file : {"halves.heic", "alpha.heic", "deep10.heic", "collection.heic", "thumbnail.heic",
                           "orientation6-exif.heic", "halves.avif", "alpha.avif"}) {
    SCOPED_TRACE(file);
    const Bytes data = heif(file);
    ASSERT_FALSE(data.empty());
    test::expectCutShortIsTruncated(data);
    test::expectDamageGivesErrors(data);
  }
}

// Decodes on several threads at once all give the same pixels: a decoder
// that started with a lock another thread held would wait for it until its
// deadline and give nothing.
TEST(HeifTest, DecodesOnSeveralThreadsAllSucceed) {
  const Bytes data = heif("alpha.heic");
  ASSERT_FALSE(data.empty());
  Bitmap expected;
  ASSERT_EQ(decode(data, expected), Result::ok);
  constexpr int kThreads = 4, kRounds = 10;
  std::atomic<int> same{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        Bitmap b;
        if (decode(data, b) == Result::ok && b.pixels == expected.pixels) ++same;
      }
    });
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(same.load(), kThreads * kRounds);
}

}  // namespace
}  // namespace codecs
