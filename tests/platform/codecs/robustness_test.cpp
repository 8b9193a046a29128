// Bad input of every format: cut short, damaged, or asking for more pixels
// than the limit. Each gives an error result; none crashes or aborts.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <random>

#include "codecs/Codecs.h"
#include "test_images.h"

namespace codecs {
namespace {

// Feeds decode() with damaged input and the encoders with inconsistent bitmaps, and checks which
// Result comes back. The samples() function builds one valid file per format variant, and several
// tests then cut, corrupt or limit those files. Others build their input by hand, from bare
// signatures or from small files whose header sizes are overwritten. A failed decode is also
// checked for leaving no pixels behind, and a failed encode for leaving its output alone.
struct Sample {
  const char* name;
  Bytes data;
};

std::vector<Sample> samples() {
  Bitmap rgb = test::pattern(Layout{48, 40, 8, 3, false, ColorModel::rgb, false});
  Bitmap rgba = test::pattern(Layout{48, 40, 8, 4, true, ColorModel::rgb, false});
  std::vector<Sample> s;
  // A sample whose encoder fails is dropped without a word, which would quietly shrink the other
  // tests. The count in SamplesDecode is what catches that.
  auto add = [&](const char* name, const std::function<Result(Bytes&)>& encode) {
    Bytes b;
    if (encode(b) == Result::ok) s.push_back({name, std::move(b)});
  };
  add("png", [&](Bytes& b) { return encodePng(rgba, b); });
  add("png interlaced", [&](Bytes& b) { return encodePng(rgba, b, PngOptions{true}); });
  add("jpeg", [&](Bytes& b) { return encodeJpeg(rgb, b); });
  add("jpeg progressive", [&](Bytes& b) { return encodeJpeg(rgb, b, JpegOptions{0.8f, true}); });
  add("tiff", [&](Bytes& b) { return encodeTiff(rgba, b, TiffOptions{kTiffCompressionLZW}); });
  add("gif", [&](Bytes& b) { return encodeGif(rgba, b); });
  add("bmp", [&](Bytes& b) { return encodeBmp(rgb, b); });
  add("jp2", [&](Bytes& b) { return encodeJp2(rgb, b); });
  add("j2k", [&](Bytes& b) { return encodeJp2(rgb, b, Jp2Options{0.5f, true}); });
  return s;
}

TEST(RobustnessTest, SamplesDecode) {
  auto all = samples();
  // Matches the number of add calls in samples(), so adding a format there means raising it here.
  ASSERT_EQ(all.size(), 9u);
  for (const Sample& s : all) {
    SCOPED_TRACE(s.name);
    Bitmap b;
    EXPECT_EQ(decode(s.data, b), Result::ok);
  }
}

TEST(RobustnessTest, CutShortFilesAreTruncated) {
  for (const Sample& s : samples()) {
    for (double fraction : {0.02, 0.3, 0.6, 0.9}) {
      SCOPED_TRACE(std::string(s.name) + " at " + std::to_string(fraction));
      // The length is rounded down, so a small fraction can cut into the signature: 0.02 of a
      // 300-byte file leaves 6 bytes, short of the 8 a PNG starts with.
      Bytes cut(s.data.begin(), s.data.begin() + size_t(s.data.size() * fraction));
      Bitmap b;
      Result r = decode(cut, b);
      // A file cut inside its signature is no longer recognised at all.
      if (sniff(cut) == Format::unknown)
        EXPECT_EQ(r, Result::unsupported);
      else
        EXPECT_EQ(r, Result::truncated);
      // Rows decoded before the data ran out must not be handed over as if the image were whole.
      EXPECT_TRUE(b.pixels.empty());
    }
  }
}

TEST(RobustnessTest, DamagedFilesGiveErrorsNotCrashes) {
  // A fixed seed makes the same bytes break on each run, so a failure can be repeated.
  std::mt19937 random(1234);
  for (const Sample& s : samples()) {
    SCOPED_TRACE(s.name);
    for (int round = 0; round < 40; ++round) {
      Bytes damaged = s.data;
      // Keep the signature so the format's own reader sees the damage.
      const size_t keep = std::min<size_t>(16, damaged.size());
      // Damages between 1 and 8 positions, depending on the round. The value xored in lies between
      // 1 and 255 and is never 0, so a single hit is sure to change its byte.
      for (int i = 0; i < 1 + round % 8; ++i)
        damaged[keep + random() % (damaged.size() - keep)] ^= uint8_t(1 + random() % 255);
      Bitmap b;
      Result r = decode(damaged, b);
      if (r == Result::ok) {
        // When a decode succeeds in spite of the damage, its size, depth and buffer must still
        // agree with one another.
        EXPECT_EQ(validate(b), Result::ok);  // a reader may shrug off damage in pixel data
      } else {
        EXPECT_TRUE(b.pixels.empty());
      }
    }
  }
}

TEST(RobustnessTest, GarbageAfterASignatureIsAnError) {
  std::mt19937 random(99);
  // Some entries go beyond the bare magic number. The BMP one also has its pixel offset of 54 and
  // header size of 40, because two letters alone are not enough to be taken for that format.
  const std::vector<uint8_t> signatures[] = {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A},
                                             {0xFF, 0xD8, 0xFF},
                                             {'I', 'I', 42, 0},
                                             {'M', 'M', 0, 42},
                                             {'G', 'I', 'F', '8', '9', 'a'},
                                             {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0},
                                             {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A},
                                             {0xFF, 0x4F, 0xFF, 0x51}};
  for (const auto& sig : signatures) {
    for (int round = 0; round < 20; ++round) {
      Bytes data = sig;
      // The random tail grows from 64 bytes in the first round to 64 + 19 * 8 = 216 in the last,
      // so readers run out of data at different depths.
      for (int i = 0; i < 64 + round * 8; ++i)
        data.push_back(uint8_t(random()));
      Bitmap b;
      EXPECT_NE(decode(data, b), Result::ok);
    }
  }
}

TEST(RobustnessTest, EveryReaderHoldsToThePixelLimit) {
  DecodeOptions small;
  // One pixel less than the 1920 each sample holds, so a check that is off by one lets a file
  // through.
  small.maxPixels = 48 * 40 - 1;
  for (const Sample& s : samples()) {
    SCOPED_TRACE(s.name);
    Bitmap b;
    EXPECT_EQ(decode(s.data, b, small), Result::tooLarge);
  }
}

// Headers that ask for 20000 x 20000 pixels, with nothing behind them: the
// default limit refuses them before any pixel memory is taken.
TEST(RobustnessTest, HugeHeadersAreRefusedBeforeAllocating) {
  Bitmap tiny = test::pattern(Layout{2, 2, 8, 3, false, ColorModel::rgb, false});
  // Stores a value with its high byte first, as PNG does: 60000 is 0xEA60 and becomes 00 00 EA 60.
  auto be32 = [](Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
      b[at + i] = uint8_t(v >> (24 - 8 * i));
  };
  Bytes png;
  ASSERT_EQ(encodePng(tiny, png), Result::ok);
  // Sides whose pixels pass the largest decoded-byte limit (4 GiB) whatever
  // the layout.
  be32(png, 16, 60000);
  // The signature, chunk length and chunk type take 16 bytes; width follows at 16 and height at
  // 20.
  be32(png, 20, 60000);
  // Must come after both sizes are written. The checksum covers the 4 type bytes and 13 data bytes
  // from offset 12 and is stored right behind them at 12 + 17 = 29. With a stale one, the reader
  // could reject the header as damaged and never reach the size check.
  be32(png, 29, uint32_t(crc32(crc32(0, nullptr, 0), &png[12], 17)));  // IHDR's CRC over type and data
  Bytes bmp;
  ASSERT_EQ(encodeBmp(tiny, bmp), Result::ok);
  // BMP keeps width at 18 and height at 22, low byte first, so 0xEA60 is written as 60 EA 00 00.
  for (size_t at : {18u, 22u})
    std::memcpy(&bmp[at], "\x60\xEA\0\0", 4);  // 60000
  Bytes gif;
  ASSERT_EQ(encodeGif(tiny, gif), Result::ok);
  // Bytes 6 and 7 are the width and 8 and 9 the height of the GIF screen, so all four set to 0xFF
  // give the largest size the format can state.
  gif[6] = gif[8] = 0xFF;  // 65535 x 65535 screen
  gif[7] = gif[9] = 0xFF;
  Bytes jpeg;
  ASSERT_EQ(encodeJpeg(tiny, jpeg), Result::ok);
  // Starts after the two-byte start marker and keeps i + 8, the last byte patched, inside the
  // file. Height and width are stored high byte first. If no such marker were found, the file
  // would stay 2 x 2 and the check below would fail.
  for (size_t i = 2; i + 9 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {  // SOF0: length, precision, height, width
      jpeg[i + 5] = jpeg[i + 7] = 0xEA;            // 60000
      jpeg[i + 6] = jpeg[i + 8] = 0x60;
      break;
    }
  for (const Bytes* data : {&png, &bmp, &gif, &jpeg}) {
    SCOPED_TRACE(toString(sniff(*data)));
    Bitmap b;
    EXPECT_EQ(decode(*data, b), Result::tooLarge);
  }
}

}  // namespace
}  // namespace codecs

namespace codecs {
namespace {

// Every encoder checks the bitmap it is given before any library sees it.
TEST(RobustnessTest, EncodersRefuseBitmapsThatDoNotHoldTogether) {
  Bitmap empty;
  Bitmap shortBuffer = test::pattern(Layout{8, 8, 8, 3, false, ColorModel::rgb, false});
  // A single missing byte is the smallest shortfall the size check has to notice.
  shortBuffer.pixels.resize(shortBuffer.pixels.size() - 1);
  Bitmap narrowRows = test::pattern(Layout{8, 8, 8, 3, false, ColorModel::rgb, false});
  // Eight RGB pixels need 24 bytes, so rows 20 bytes apart would overlap.
  narrowRows.bytesPerRow = 20;
  Bitmap badDepth = test::pattern(Layout{8, 8, 8, 3, false, ColorModel::rgb, false});
  badDepth.bitsPerSample = 12;
  const std::function<Result(const Bitmap&, Bytes&)> encoders[] = {
      [](const Bitmap& b, Bytes& out) { return encodePng(b, out); },
      [](const Bitmap& b, Bytes& out) { return encodeJpeg(b, out); },
      [](const Bitmap& b, Bytes& out) { return encodeTiff(b, out); },
      [](const Bitmap& b, Bytes& out) { return encodeGif(b, out); },
      [](const Bitmap& b, Bytes& out) { return encodeBmp(b, out); },
      [](const Bitmap& b, Bytes& out) { return encodeJp2(b, out); },
  };
  for (const auto& encode : encoders)
    for (const Bitmap* b : {&empty, &shortBuffer, &narrowRows, &badDepth}) {
      // Starts with content, so an encoder that clears or appends to its output before checking
      // the bitmap is found out.
      Bytes out{1, 2, 3};
      EXPECT_EQ(encode(*b, out), Result::invalidArgument);
      EXPECT_EQ(out, (Bytes{1, 2, 3}));  // untouched on failure
    }
}

}  // namespace
}  // namespace codecs
