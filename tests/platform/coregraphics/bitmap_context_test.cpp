// Bitmap contexts: the 32-bit layouts byte by byte, premultiplication, the
// grey and alpha-only contexts, the getters, and what is refused.
#include "GraphicsTestSupport.h"

#include <climits>

using namespace gfx;

namespace {

// The four positions are used as indices into the bytes of a Pixel. Only a can be -1, so the test
// checks its sign before using it as an index.
struct FormatCase {
  const char* name;
  CGBitmapInfo info;
  // Byte positions of R, G, B and A (-1: skipped) in memory.
  int r, g, b, a;
  bool premultiplied;
};

// The little-endian rows are the same 32-bit words stored lowest byte first. Alpha first is A, R,
// G, B in big-endian order and B, G, R, A in little, which puts R at 2, G at 1, B at 0 and A at 3.
// Without a byte order flag the positions match those of 32 big.
constexpr FormatCase kFormats[] = {
    {"premultiplied last", kCGImageAlphaPremultipliedLast, 0, 1, 2, 3, true},
    {"premultiplied first", kCGImageAlphaPremultipliedFirst, 1, 2, 3, 0, true},
    {"last", kCGImageAlphaLast, 0, 1, 2, 3, false},
    {"first", kCGImageAlphaFirst, 1, 2, 3, 0, false},
    {"skip last", kCGImageAlphaNoneSkipLast, 0, 1, 2, -1, false},
    {"skip first", kCGImageAlphaNoneSkipFirst, 1, 2, 3, -1, false},
    {"premultiplied last, 32 big", kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Big, 0, 1, 2, 3,
     true},
    {"premultiplied first, 32 big", kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Big, 1, 2, 3, 0,
     true},
    {"premultiplied first, 32 little", kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little, 2, 1, 0,
     3, true},
    {"premultiplied last, 32 little", kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Little, 3, 2, 1, 0,
     true},
    {"first, 32 little", kCGImageAlphaFirst | kCGBitmapByteOrder32Little, 2, 1, 0, 3, false},
    {"last, 32 little", kCGImageAlphaLast | kCGBitmapByteOrder32Little, 3, 2, 1, 0, false},
    {"skip first, 32 little", kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder32Little, 2, 1, 0, -1, false},
    {"skip last, 32 little", kCGImageAlphaNoneSkipLast | kCGBitmapByteOrder32Little, 3, 2, 1, -1, false},
};

class BitmapContextTest : public GraphicsTest {};

// A colour filled with copy lands in each layout's bytes, premultiplied or
// not as the layout says; the context's image drawn into a reference
// context gives the same premultiplied colour back.
TEST_F(BitmapContextTest, EveryLayoutRoundTripsAPixel) {
  for (const FormatCase& f : kFormats) {
    SCOPED_TRACE(f.name);
    Context c = MakeContext(3, 2, f.info);
    ASSERT_TRUE(c);
    EXPECT_EQ(CGBitmapContextGetBitsPerPixel(c.get()), 32u);
    EXPECT_EQ(CGBitmapContextGetBitmapInfo(c.get()), f.info);
    // Layouts that skip alpha are filled with an opaque colour, as they have nowhere to keep 128.
    const bool alpha = f.a >= 0;
    const int a = alpha ? 128 : 255;
    // Copy stores the source colour itself, so what the context held before has no part in the
    // expected bytes.
    CGContextSetBlendMode(c.get(), kCGBlendModeCopy);
    CGContextSetRGBFillColor(c.get(), 200 / 255.f, 100 / 255.f, 50 / 255.f, a / 255.f);
    CGContextFillRect(c.get(), CGRectMake(0, 0, 3, 2));

    // With alpha 128, premultiplying turns 200 into 200 * 128 / 255 = 100.4, so 100, and likewise
    // 100 into 50 and 50 into 25. The skipping layouts are opaque and keep 200, 100 and 50.
    const int pr = f.premultiplied ? 100 : 200, pg = f.premultiplied ? 50 : 100,
              pb = f.premultiplied ? 25 : 50;
    Pixel p = At(c.get(), 2, 1);
    EXPECT_LE(Diff(p[size_t(f.r)], pr), 1);
    EXPECT_LE(Diff(p[size_t(f.g)], pg), 1);
    EXPECT_LE(Diff(p[size_t(f.b)], pb), 1);
    if (alpha) {
      EXPECT_EQ(p[size_t(f.a)], a);
    }

    Image image = Image::adopt(CGBitmapContextCreateImage(c.get()));
    ASSERT_TRUE(image);
    EXPECT_EQ(CGImageGetBitmapInfo(image.get()), f.info);
    EXPECT_EQ(CGImageGetBytesPerRow(image.get()), CGBitmapContextGetBytesPerRow(c.get()));
    // The reference context is premultiplied whatever the layout under test. The expected colour
    // below therefore depends on whether the layout has alpha, not on whether it is premultiplied:
    // "last" stores 200 but must arrive here as 100. A skipped alpha byte must read as opaque, so
    // q[3] is then 255.
    Context out = MakeContext(3, 2, kCGImageAlphaPremultipliedLast);
    CGContextDrawImage(out.get(), CGRectMake(0, 0, 3, 2), image.get());
    Pixel q = At(out.get(), 0, 0);
    const int er = alpha ? 100 : 200, eg = alpha ? 50 : 100, eb = alpha ? 25 : 50;
    EXPECT_LE(Diff(q[0], er), 1);
    EXPECT_LE(Diff(q[1], eg), 1);
    EXPECT_LE(Diff(q[2], eb), 1);
    EXPECT_EQ(q[3], a);
  }
}

// Every (colour, alpha) pair: a non-premultiplied pixel drawn into a
// premultiplied context is round(c * a / 255) within 1, and a premultiplied
// pixel drawn into a non-premultiplied context is round(p * 255 / a) within 1.
TEST_F(BitmapContextTest, PremultiplyingBothWaysIsExactWithinOne) {
  // Both images hold one pixel for each pair, with alpha as the row and colour as the column, so
  // the pixel for (a, c) starts at byte (a * 256 + c) * 4.
  std::vector<uint8_t> straight(256 * 256 * 4), premultiplied(256 * 256 * 4);
  for (int a = 0; a < 256; ++a)
    for (int c = 0; c < 256; ++c) {
      uint8_t* s = &straight[size_t(a * 256 + c) * 4];
      // The three channels differ so that swapped channels show up: c = 200 gives 200, 55 and 100.
      s[0] = uint8_t(c), s[1] = uint8_t(255 - c), s[2] = uint8_t(c / 2), s[3] = uint8_t(a);
      uint8_t* p = &premultiplied[size_t(a * 256 + c) * 4];
      // As c is at most 255, the quotient never exceeds a, which a premultiplied pixel requires.
      // For c = 200 and a = 128 it is 100, which divides back to 100 * 255 / 128 = 199.2.
      const uint8_t v = uint8_t(c * a / 255);  // any value not above alpha
      p[0] = v, p[1] = v, p[2] = uint8_t(v / 2), p[3] = uint8_t(a);
    }
  Image fromStraight = MakeImage(256, 256, 8, 32, 1024, Rgb().get(), kCGImageAlphaLast, straight);
  Image fromPremultiplied =
      MakeImage(256, 256, 8, 32, 1024, Rgb().get(), kCGImageAlphaPremultipliedLast, premultiplied);
  Context toPremultiplied = MakeContext(256, 256, kCGImageAlphaPremultipliedLast);
  Context toStraight = MakeContext(256, 256, kCGImageAlphaLast);
  // Each draw must replace the pixel, so that the results show the conversion alone and no
  // blending.
  for (CGContextRef c : {toPremultiplied.get(), toStraight.get()})
    CGContextSetBlendMode(c, kCGBlendModeCopy);
  CGContextDrawImage(toPremultiplied.get(), CGRectMake(0, 0, 256, 256), fromStraight.get());
  CGContextDrawImage(toStraight.get(), CGRectMake(0, 0, 256, 256), fromPremultiplied.get());

  // The largest error of each direction is gathered over the whole image and checked once at the
  // end, while alpha must match exactly at every pixel.
  int worstIn = 0, worstOut = 0;
  for (int a = 0; a < 256; ++a)
    for (int c = 0; c < 256; ++c) {
      const uint8_t* s = &straight[size_t(a * 256 + c) * 4];
      Pixel in = At(toPremultiplied.get(), size_t(c), size_t(a));
      for (int k = 0; k < 3; ++k)
        worstIn = std::max(worstIn, Diff(in[size_t(k)], int(std::lround(s[k] * a / 255.0))));
      EXPECT_EQ(in[3], a);
      // At alpha 0 the way back would divide by zero, and the colour is lost anyway. The skip
      // comes after the first direction's checks, so transparent pixels are still tested there.
      if (a == 0) continue;
      const uint8_t* p = &premultiplied[size_t(a * 256 + c) * 4];
      Pixel out = At(toStraight.get(), size_t(c), size_t(a));
      for (int k = 0; k < 3; ++k)
        worstOut = std::max(worstOut, Diff(out[size_t(k)], int(std::lround(p[k] * 255.0 / a))));
      EXPECT_EQ(out[3], a);
    }
  EXPECT_LE(worstIn, 1);
  EXPECT_LE(worstOut, 1);
}

TEST_F(BitmapContextTest, GettersReportTheLayout) {
  // Nine pixels need 36 bytes, so each row of 40 has 4 bytes of padding, and the getter must
  // report the caller's 40 and not the packed width. The vector is declared before the context and
  // so outlives it.
  std::vector<uint8_t> memory(40 * 7);
  Context c = Context::adopt(
      CGBitmapContextCreate(memory.data(), 9, 7, 8, 40, Rgb().get(), kCGImageAlphaPremultipliedLast));
  ASSERT_TRUE(c);
  EXPECT_EQ(CGBitmapContextGetData(c.get()), memory.data());
  EXPECT_EQ(CGBitmapContextGetWidth(c.get()), 9u);
  EXPECT_EQ(CGBitmapContextGetHeight(c.get()), 7u);
  EXPECT_EQ(CGBitmapContextGetBitsPerComponent(c.get()), 8u);
  EXPECT_EQ(CGBitmapContextGetBitsPerPixel(c.get()), 32u);
  EXPECT_EQ(CGBitmapContextGetBytesPerRow(c.get()), 40u);
  EXPECT_EQ(CGBitmapContextGetAlphaInfo(c.get()), kCGImageAlphaPremultipliedLast);
  EXPECT_EQ(CGColorSpaceGetModel(CGBitmapContextGetColorSpace(c.get())), kCGColorSpaceModelRGB);
  EXPECT_EQ(CFGetTypeID(c.get()), CGContextGetTypeID());

  // Zero bytes per row: the context chooses, at least the width's need.
  Context own = MakeContext(5, 3);
  // Five pixels of 4 bytes need 20. The exact row length is left to the context, as long as it is
  // a whole number of pixels.
  EXPECT_GE(CGBitmapContextGetBytesPerRow(own.get()), 20u);
  EXPECT_EQ(CGBitmapContextGetBytesPerRow(own.get()) % 4, 0u);
  EXPECT_EQ(At(own.get(), 4, 2), (Pixel{0, 0, 0, 0}));  // starts clear
}

TEST_F(BitmapContextTest, ReleaseCallbackRunsOnceWithTheData) {
  // The callback is passed as a plain function pointer, so its lambda can capture nothing and
  // reports through statics. They outlive the test body, which is why calls is set back to 0
  // before use.
  static int calls = 0;
  static void* seen = nullptr;
  calls = 0;
  std::vector<uint8_t> memory(16);
  CGContextRef c = CGBitmapContextCreateWithData(
      memory.data(), 2, 2, 8, 8, Rgb().get(), kCGImageAlphaPremultipliedFirst,
      [](void* info, void* data) {
        ++calls;
        seen = data;
        EXPECT_EQ(info, reinterpret_cast<void*>(0x1234));
      },
      reinterpret_cast<void*>(0x1234));
  ASSERT_TRUE(c);
  // The extra retain makes two references. The first release must leave the context alive and the
  // callback unrun; the second drops the last reference and runs it.
  CGContextRetain(c);
  CGContextRelease(c);
  EXPECT_EQ(calls, 0);
  CGContextRelease(c);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, memory.data());
}

// Grey and alpha-only contexts, on caller memory whose rows are not a
// multiple of 4 bytes (as the alpha buffer of a mask picture is).
TEST_F(BitmapContextTest, GreyAndAlphaOnlyContextsOnOddRows) {
  Image image = TopRedBottomBlue(5, 4);
  // The buffers start at 7, a value none of the checks accept, so a draw that wrote nothing would
  // fail.
  std::vector<uint8_t> grey(5 * 4, 7), alpha(5 * 4, 7);
  Context g = Context::adopt(CGBitmapContextCreate(grey.data(), 5, 4, 8, 5, Grey().get(), kCGImageAlphaNone));
  // An alpha-only context is made with a null colour space; the table of refused cases below has
  // the same format with a space and expects null.
  Context a = Context::adopt(CGBitmapContextCreate(alpha.data(), 5, 4, 8, 5, nullptr, kCGImageAlphaOnly));
  ASSERT_TRUE(g);
  ASSERT_TRUE(a);
  EXPECT_EQ(CGBitmapContextGetBitsPerPixel(g.get()), 8u);
  EXPECT_EQ(CGBitmapContextGetColorSpace(a.get()), nullptr);
  // The top row comes first in memory, so grey[0] is a red pixel, 0.299 * 255 = 76, and grey[19],
  // the last of the bottom row, is a blue one, 0.114 * 255 = 29.
  CGContextDrawImage(g.get(), CGRectMake(0, 0, 5, 4), image.get());
  // Luminance: red 0.299, blue 0.114.
  EXPECT_LE(Diff(grey[0], 76), 1);
  EXPECT_LE(Diff(grey[19], 29), 1);

  // Half of the image transparent: the alpha lands, upright.
  std::vector<uint8_t> half(5 * 4 * 4, 0);
  // With alpha first, byte 0 of a pixel is alpha and byte 1 is red. Ten pixels are the two top
  // rows of five; the rest stay fully transparent.
  for (size_t i = 0; i < 10; ++i)
    half[i * 4] = 255, half[i * 4 + 1] = 255;  // top rows opaque red
  Image top = MakeImage(5, 4, 8, 32, 20, Rgb().get(), kCGImageAlphaPremultipliedFirst, half);
  // Copy is needed for the lower rows: a transparent source blended normally would leave the
  // buffer's old values there instead of writing 0.
  CGContextSetBlendMode(a.get(), kCGBlendModeCopy);
  CGContextDrawImage(a.get(), CGRectMake(0, 0, 5, 4), top.get());
  for (size_t i = 0; i < 20; ++i)
    EXPECT_EQ(alpha[i], i < 10 ? 255 : 0) << i;

  Image copy = Image::adopt(CGBitmapContextCreateImage(a.get()));
  EXPECT_EQ(CGImageGetAlphaInfo(copy.get()), kCGImageAlphaOnly);
  EXPECT_EQ(CGImageGetColorSpace(copy.get()), nullptr);
}

TEST_F(BitmapContextTest, UnsupportedCombinationsAndBadSizesGiveNull) {
  struct Case {
    const char* name;
    size_t w, h, bpc, bytesPerRow;
    bool grey, noSpace;
    CGBitmapInfo info;
  };
  // The negative width wraps round to a huge size_t. In "rows overflow", 4000 bytes are just
  // enough for 1000 pixels, but 4000 times SIZE_MAX / 1000 exceeds size_t, so it is the total that
  // has to be refused. In "rows too short", 15 is one byte less than four pixels need.
  const Case cases[] = {
      {"zero width", 0, 4, 8, 0, false, false, kCGImageAlphaPremultipliedFirst},
      {"zero height", 4, 0, 8, 0, false, false, kCGImageAlphaPremultipliedFirst},
      {"negative width", size_t(-4), 4, 8, 0, false, false, kCGImageAlphaPremultipliedFirst},
      {"huge", SIZE_MAX / 2, SIZE_MAX / 2, 8, 0, false, false, kCGImageAlphaPremultipliedFirst},
      {"rows overflow", 1000, SIZE_MAX / 1000, 8, 4000, false, false, kCGImageAlphaPremultipliedFirst},
      {"RGB without alpha", 4, 4, 8, 0, false, false, kCGImageAlphaNone},
      {"RGB alpha only", 4, 4, 8, 0, false, false, kCGImageAlphaOnly},
      {"16 bits per component", 4, 4, 16, 0, false, false, kCGImageAlphaPremultipliedLast},
      {"grey with alpha", 4, 4, 8, 0, true, false, kCGImageAlphaPremultipliedLast},
      {"alpha only with a space", 4, 4, 8, 0, true, false, kCGImageAlphaOnly},
      {"no space, no alpha", 4, 4, 8, 0, false, true, kCGImageAlphaNone},
      {"rows too short", 4, 4, 8, 15, false, false, kCGImageAlphaPremultipliedLast},
      {"16-bit byte order", 4, 4, 8, 0, false, false,
       kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder16Little},
      {"float", 4, 4, 8, 0, false, false, kCGImageAlphaPremultipliedLast | kCGBitmapFloatComponents},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A set noSpace wins over grey; with neither set, the case uses the RGB space.
    CGColorSpaceRef space = k.noSpace ? nullptr : k.grey ? Grey().get() : Rgb().get();
    // Null memory leaves the allocation to the context, so the sizes have to be refused before
    // they are used for one.
    EXPECT_EQ(CGBitmapContextCreate(nullptr, k.w, k.h, k.bpc, k.bytesPerRow, space, k.info), nullptr);
  }
}

// Each getter has a fixed answer for null: a null pointer, 0, no alpha or the identity transform.
// The drawing and state calls have nothing to return, so for them the test only has to get past
// the call.
TEST_F(BitmapContextTest, NullContextsAreHarmless) {
  EXPECT_EQ(CGBitmapContextGetData(nullptr), nullptr);
  EXPECT_EQ(CGBitmapContextGetWidth(nullptr), 0u);
  EXPECT_EQ(CGBitmapContextGetAlphaInfo(nullptr), kCGImageAlphaNone);
  EXPECT_EQ(CGBitmapContextCreateImage(nullptr), nullptr);
  EXPECT_TRUE(CGAffineTransformIsIdentity(CGContextGetCTM(nullptr)));
  CGContextSaveGState(nullptr);
  CGContextRestoreGState(nullptr);
  CGContextFillRect(nullptr, CGRectMake(0, 0, 1, 1));
  CGContextClearRect(nullptr, CGRectMake(0, 0, 1, 1));
  CGContextDrawImage(nullptr, CGRectMake(0, 0, 1, 1), TopRedBottomBlue(2, 2).get());
  CGContextClipToRect(nullptr, CGRectMake(0, 0, 1, 1));
  CGContextSetAlpha(nullptr, 0.5f);
  CGContextFlush(nullptr);
  CGContextRetain(nullptr);
  CGContextRelease(nullptr);
  Context c = MakeContext(2, 2);
  CGContextDrawImage(c.get(), CGRectMake(0, 0, 2, 2), nullptr);
  CGContextRestoreGState(c.get());  // without a save
  // Neither the null image nor the unmatched restore may have changed the context, which still has
  // its clear starting pixels.
  EXPECT_EQ(At(c.get(), 0, 0), (Pixel{0, 0, 0, 0}));
}

}  // namespace
