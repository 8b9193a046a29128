// GIF: palette round trips, transparency, a given colour table, and the
// frames of an animation composited under their disposal methods.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <iterator>

#include <cstring>
#include <set>

#include "codecs/gif/Gif.h"
#include "test_images.h"

namespace codecs {
namespace {

// An image of a few flat colours: it fits a palette with nothing lost.
Bitmap blocks(uint32_t w, uint32_t h, bool withAlpha) {
  static const uint8_t colours[][3] = {{255, 0, 0},    {0, 255, 0}, {0, 0, 255},
                                       {250, 250, 10}, {7, 8, 9},   {128, 64, 32}};
  Bitmap b;
  allocate(b, Layout{w, h, 8, uint8_t(withAlpha ? 4 : 3), withAlpha, ColorModel::rgb, false});
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = b.row(y) + x * b.samplesPerPixel;
      // Blocks are 3 wide and 2 high, and the lower half is shifted by one colour. In an image 10
      // high, x = 4, y = 6 gives 1 + 6 + 1 = 8, and 8 % 6 picks colour 2, blue.
      const uint8_t* c = colours[(x / 3 + (y / 2) * 2 + (y >= h / 2 ? 1 : 0)) % 6];
      std::memcpy(p, c, 3);
      // Alpha is either 0 or 255, which GIF can hold without loss. The clear pixels keep their
      // colour underneath, so a test can see that it is dropped.
      if (withAlpha) p[3] = (x + y) % 5 == 0 ? 0 : 255;
    }
  return b;
}

// Packs a pixel as 0xRRGGBBAA. It steps four bytes per pixel, so it fits only images with four
// samples, such as those decodeGif() gives here.
uint32_t pixel(const Bitmap& b, uint32_t x, uint32_t y) {
  const uint8_t* p = b.row(y) + x * 4;
  return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

TEST(GifTest, FewColoursRoundTripExactly) {
  Bitmap image = blocks(18, 10, false);
  Bytes gif;
  ASSERT_EQ(encodeGif(image, gif, GifOptions{false}), Result::ok);
  Bitmap back;
  ASSERT_EQ(decodeGif(gif, back), Result::ok);
  ASSERT_EQ(back.samplesPerPixel, 4);
  EXPECT_EQ(back.meta.frameCount, 1u);
  Bitmap opaque;
  // The decoded image has an alpha channel and the source has none, so the source gets an opaque
  // one before the bytes are compared.
  ASSERT_EQ(convert(image, Target{8, ColorModel::rgb, Target::Alpha::add}, opaque), Result::ok);
  EXPECT_EQ(back.pixels, opaque.pixels);
}

TEST(GifTest, TransparentPixelsStayTransparent) {
  Bitmap image = blocks(15, 8, true);
  Bytes gif;
  ASSERT_EQ(encodeGif(image, gif, GifOptions{false}), Result::ok);
  Bitmap back;
  ASSERT_EQ(decodeGif(gif, back), Result::ok);
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint8_t* in = image.row(y) + x * 4;
      uint32_t out = pixel(back, x, y);
      // A clear pixel must come back as four zero bytes: its former colour is not kept.
      if (in[3] == 0)
        EXPECT_EQ(out, 0u) << x << "," << y;
      else
        EXPECT_EQ(out, uint32_t(in[0]) << 24 | in[1] << 16 | in[2] << 8 | 255u) << x << "," << y;
    }
}

// Partial transparency: dithered, the share of opaque pixels follows alpha
// (and the colour stays); cut, everything under half opacity goes.
TEST(GifTest, PartialTransparencyIsDitheredWhenAsked) {
  const uint8_t levels[] = {0, 32, 64, 128, 192, 224, 255};
  Bitmap image;
  // Each level fills a band of 16 x 16 = 256 pixels, so the seven bands make the image 112 rows
  // high.
  ASSERT_EQ(allocate(image, Layout{16, 16 * uint32_t(std::size(levels)), 8, 4, true, ColorModel::rgb, false}),
            Result::ok);
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x) {
      uint8_t* p = image.row(y) + 4 * x;
      p[0] = 40;
      p[1] = 160;
      p[2] = 220;
      p[3] = levels[y / 16];
    }
  for (bool dither : {false, true}) {
    SCOPED_TRACE(dither ? "dithered" : "cut");
    Bytes gif;
    ASSERT_EQ(encodeGif(image, gif, GifOptions{dither}), Result::ok);
    Bitmap back;
    ASSERT_EQ(decodeGif(gif, back), Result::ok);
    for (size_t band = 0; band < std::size(levels); ++band) {
      SCOPED_TRACE(int(levels[band]));
      int opaque = 0;
      for (uint32_t y = uint32_t(band) * 16; y < uint32_t(band + 1) * 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
          const uint8_t* p = back.row(y) + 4 * x;
          // Clear pixels have lost their colour, so only opaque ones are counted and compared.
          if (p[3] == 0) continue;
          ++opaque;
          EXPECT_NEAR(p[1], 160, 8);
        }
      const double share = opaque / 256.0;
      if (dither) {
        // The tolerance of 1/32 is 8 pixels of 256. For level 64 the ideal count is about 64, and
        // 57 to 72 opaque pixels pass.
        EXPECT_NEAR(share, levels[band] / 255.0, 1.0 / 32);
      } else {
        // Comparing doubles exactly is fine here, as 0/256 and 256/256 have no rounding. Level 128
        // is the first that stays opaque, 64 the last that goes.
        EXPECT_EQ(share, levels[band] >= 128 ? 1.0 : 0.0);
      }
    }
  }
}

TEST(GifTest, AGivenColourTableIsTheOnlyOneUsed) {
  Bitmap image = test::pattern(Layout{20, 12, 8, 3, false, ColorModel::rgb, false}, true);
  // Four entries of three bytes: black, white, yellow and blue.
  const uint8_t table[] = {0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255};
  for (bool dither : {false, true}) {
    Bytes gif;
    ASSERT_EQ(encodeGif(image, gif, GifOptions{dither, table}), Result::ok);
    Bitmap back;
    ASSERT_EQ(decodeGif(gif, back), Result::ok);
    // Every decoded pixel must be one of the table's colours at full opacity. A blend made by
    // dithering, or a clear pixel, would not be in the set.
    std::set<uint32_t> allowed;
    for (size_t i = 0; i < sizeof table; i += 3)
      allowed.insert(uint32_t(table[i]) << 24 | table[i + 1] << 16 | table[i + 2] << 8 | 255u);
    for (uint32_t y = 0; y < back.height; ++y)
      for (uint32_t x = 0; x < back.width; ++x)
        EXPECT_TRUE(allowed.count(pixel(back, x, y)));
  }
  Bytes gif;
  // Four bytes are not a whole number of RGB entries, so the table is rejected.
  const uint8_t ragged[] = {1, 2, 3, 4};
  EXPECT_EQ(encodeGif(image, gif, GifOptions{true, ragged}), Result::invalidArgument);
}

TEST(GifTest, ManyColoursAreQuantisedClosely) {
  Bitmap image = test::pattern(Layout{64, 48, 8, 3, false, ColorModel::rgb, false}, true);
  Bytes gif;
  ASSERT_EQ(encodeGif(image, gif), Result::ok);
  Bitmap back, rgb;
  ASSERT_EQ(decodeGif(gif, back), Result::ok);
  ASSERT_EQ(convert(back, Target{8, ColorModel::rgb, Target::Alpha::drop}, rgb), Result::ok);
  // More colours than a palette holds cannot come back exactly, so the bound is on the mean
  // difference.
  EXPECT_LE(test::compare8(image, rgb).mean, 4.0);
}

// Three frames on a 4x4 screen: all red; a green 2x2 square in the middle,
// disposed to background; a blue 2x1 strip at the top left whose first pixel
// is transparent.
Bytes animation() {
  // Delays are in hundredths of a second, so 10, 20 and 30 read back as 0.1, 0.2 and 0.3. Index 1
  // is red, 2 green and 3 blue; in the last frame index 0 is the transparent one.
  return test::gifAnimation(4, 4,
                            {{0, 0, 4, 4, DISPOSE_DO_NOT, 10, NO_TRANSPARENT_COLOR, false, Bytes(16, 1)},
                             {1, 1, 2, 2, DISPOSE_BACKGROUND, 20, NO_TRANSPARENT_COLOR, false, Bytes(4, 2)},
                             {0, 0, 2, 1, DISPOSAL_UNSPECIFIED, 30, 0, false, {0, 3}}});
}

TEST(GifTest, FramesAreCompositedWithTheirDisposal) {
  const Bytes gif = animation();
  constexpr uint32_t R = 0xFF0000FF, G = 0x00FF00FF, B = 0x0000FFFF, T = 0;
  // In the last row the green square has been cleared to transparent, not back to red, before the
  // strip is drawn. The strip's first pixel lets the red below show, and its second is blue.
  const uint32_t expected[3][16] = {
      {R, R, R, R, R, R, R, R, R, R, R, R, R, R, R, R},
      {R, R, R, R, R, G, G, R, R, G, G, R, R, R, R, R},
      {R, B, R, R, R, T, T, R, R, T, T, R, R, R, R, R},
  };
  for (uint32_t f = 0; f < 3; ++f) {
    SCOPED_TRACE(f);
    DecodeOptions options;
    options.frame = f;
    Bitmap b;
    ASSERT_EQ(decodeGif(gif, b, options), Result::ok);
    EXPECT_EQ(b.meta.frameCount, 3u);
    EXPECT_EQ(b.meta.frameIndex, f);
    EXPECT_EQ(b.meta.loopCount, 0u);
    EXPECT_EQ(b.meta.frameDurations, (std::vector<double>{0.1, 0.2, 0.3}));
    for (uint32_t i = 0; i < 16; ++i)
      EXPECT_EQ(pixel(b, i % 4, i / 4), expected[f][i]) << "pixel " << i;
  }
  DecodeOptions past;
  // Frames count from zero, so 3 is the first one past the end.
  past.frame = 3;
  Bitmap b;
  EXPECT_EQ(decodeGif(gif, b, past), Result::unsupported);
}

// Stepping through an animation with the progress of the last decode gives
// every frame exactly as a decode from the first frame does, whatever the
// disposals, and going back starts again from the first.
TEST(GifTest, SteppingFromTheLastFrameMatchesDecodingFromTheFirst) {
  // The disposals are mixed so that the canvas after a frame differs from what that frame showed.
  // A step that resumed from the shown pixels alone would go wrong.
  const Bytes gif =
      test::gifAnimation(4, 4,
                         {{0, 0, 4, 4, DISPOSE_DO_NOT, 10, NO_TRANSPARENT_COLOR, false, Bytes(16, 1)},
                          {1, 1, 2, 2, DISPOSE_PREVIOUS, 10, NO_TRANSPARENT_COLOR, false, Bytes(4, 2)},
                          {0, 0, 2, 2, DISPOSE_BACKGROUND, 10, 0, false, {3, 0, 0, 3}},
                          {2, 2, 2, 2, DISPOSE_PREVIOUS, 10, NO_TRANSPARENT_COLOR, false, Bytes(4, 3)},
                          {0, 3, 4, 1, DISPOSAL_UNSPECIFIED, 10, NO_TRANSPARENT_COLOR, false, Bytes(4, 2)}});
  // The reference: with no progress given, each call decodes from the first frame.
  auto fresh = [&](uint32_t frame) {
    DecodeOptions options;
    options.frame = frame;
    Bitmap b;
    EXPECT_EQ(decodeGif(gif, b, options), Result::ok);
    return b;
  };
  // One progress object lives through the whole loop, as each decode picks up what the one before
  // left in it.
  GifProgress progress;
  // The order covers single steps forward, a step back from 4 to 1, and a jump from 1 to 3 that
  // has to composite frame 2 on the way.
  for (uint32_t f : {0u, 1u, 2u, 3u, 4u, 1u, 3u, 4u}) {
    SCOPED_TRACE(f);
    DecodeOptions options;
    options.frame = f;
    options.gifProgress = &progress;
    Bitmap stepped;
    ASSERT_EQ(decodeGif(gif, stepped, options), Result::ok);
    const Bitmap expected = fresh(f);
    EXPECT_EQ(stepped.pixels, expected.pixels);
    EXPECT_EQ(stepped.meta.frameCount, 5u);
    EXPECT_EQ(stepped.meta.frameIndex, f);
    EXPECT_EQ(stepped.meta.frameDurations, expected.meta.frameDurations);
    EXPECT_EQ(progress.frame, f);
  }
}

// A file that stops after the frame asked for still gives that frame (and
// the frames seen so far); one that stops inside it is cut short.
TEST(GifTest, DataEndingAfterTheAskedFrameStillDecodesIt) {
  const Bytes gif = animation();
  // The last byte of a GIF is its trailer. Taking four bytes also removes the terminator of the
  // last frame's data and cuts into the data itself.
  const Bytes noTrailer(gif.begin(), gif.end() - 1);
  const Bytes inLastFrame(gif.begin(), gif.end() - 4);
  struct Case {
    const Bytes* data;
    uint32_t frame;
    Result expected;
  } cases[] = {{&noTrailer, 0, Result::ok},
               {&noTrailer, 2, Result::ok},
               {&inLastFrame, 1, Result::ok},
               {&inLastFrame, 2, Result::truncated}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    DecodeOptions options;
    options.frame = c.frame;
    Bitmap b;
    ASSERT_EQ(decodeGif(*c.data, b, options), c.expected);
    if (c.expected == Result::ok) {
      EXPECT_EQ(validate(b), Result::ok);
      EXPECT_EQ(b.width, 4u);
      // The count covers at least the frames up to the one asked for, so it is greater than the
      // zero-based index. It need not be 3 when the data ends early.
      EXPECT_GT(b.meta.frameCount, c.frame);
    }
  }
}

}  // namespace
}  // namespace codecs
