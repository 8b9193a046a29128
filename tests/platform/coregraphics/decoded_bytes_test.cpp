// The copies of a whole image that the drawing code makes (an image's
// premultiplied drawing form, its colour-converted copy, a context's working
// copy, a snapshot of a context) count against the decoded-byte limit: a
// copy that would pass it is refused before it is taken and the draw does
// nothing, and a refusal is not kept past the moment it was made in.
#include "GraphicsTestSupport.h"

#include "support/DecodedBytes.h"

using namespace gfx;

namespace {

constexpr uint64_t kMiB = uint64_t(1) << 20;

// Sets the limit for one test; 0 restores the default.
struct LimitGuard {
  explicit LimitGuard(uint64_t bytes) { support::setDecodedByteLimit(bytes); }
  ~LimitGuard() { support::setDecodedByteLimit(0); }
};

class DecodedBytesTest : public GraphicsTest {};

constexpr Pixel kGreen{255, 0, 255, 0};

// A 2 x 2 context filled green, into which the whole image is drawn.
Context GreenContext(CGColorSpaceRef space = nullptr) {
  Context c =
      space
          ? Context::adopt(CGBitmapContextCreate(nullptr, 2, 2, 8, 0, space, kCGImageAlphaPremultipliedFirst))
          : MakeContext(2, 2);
  for (size_t y = 0; y < 2; ++y)
    for (size_t x = 0; x < 2; ++x)
      Set(c.get(), x, y, kGreen);
  return c;
}

// Whether drawing the image changed the green context.
bool Draws(CGImageRef image, CGColorSpaceRef space = nullptr) {
  Context c = GreenContext(space);
  CGContextDrawImage(c.get(), CGRectMake(0, 0, 2, 2), image);
  return At(c.get(), 0, 0) != kGreen;
}

// Images whose own bytes fit in 1 MiB but whose drawing form (8-bit
// premultiplied, 4 bytes a pixel) or the resampler's copy does not; one
// that pixman and the resampler read in place needs no copy and draws.
TEST_F(DecodedBytesTest, ADrawingFormPastTheLimitIsRefused) {
  struct Case {
    const char* what;
    size_t w, h, bpc, bpp;
    CGColorSpaceRef space;
    CGBitmapInfo info;
    bool draws;
  };
  NSRef<CGColorSpace> grey = Grey(), rgb = Rgb();
  const Case cases[] = {
      {"1-bit grey, form 4 MiB", 1024, 1024, 1, 1, grey.get(), kCGImageAlphaNone, false},
      {"grey with alpha, form 2 MiB", 1024, 512, 8, 16, grey.get(), kCGImageAlphaLast, false},
      {"straight RGBA, form 1 MiB + a row", 512, 513, 8, 32, rgb.get(), kCGImageAlphaLast, false},
      // Read in place, but reduced through the resampler's a8r8g8b8 copy.
      {"8-bit grey, reduction copy 4 MiB", 1024, 1024, 8, 8, grey.get(), kCGImageAlphaNone, false},
      {"premultiplied ARGB, read in place", 512, 512, 8, 32, rgb.get(), kCGImageAlphaPremultipliedFirst,
       true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const size_t rowBytes = (k.w * k.bpp + 7) / 8;
    // White (and opaque where there is alpha), so that every form differs
    // from green.
    Image image = MakeImage(k.w, k.h, k.bpc, k.bpp, rowBytes, k.space, k.info,
                            std::vector<uint8_t>(rowBytes * k.h, 0xFF));
    ASSERT_TRUE(image);
    {
      LimitGuard set(kMiB);
      EXPECT_EQ(Draws(image.get()), k.draws);
    }
    // The refusal was not kept: under the default limit the same image draws.
    EXPECT_TRUE(Draws(image.get()));
  }
}

// The form counts with the decode in progress: what fits alone is refused
// beside what the decode already holds.
TEST_F(DecodedBytesTest, ADrawingFormCountsWithTheDecodeInProgress) {
  LimitGuard set(kMiB);
  // 1-bit grey 512 x 256: 16 KiB of its own, a form of 512 KiB.
  Image image =
      MakeImage(512, 256, 1, 1, 64, Grey().get(), kCGImageAlphaNone, std::vector<uint8_t>(64 * 256, 0xFF));
  ASSERT_TRUE(image);
  {
    const support::DecodeScope scope;
    ASSERT_TRUE(support::reserveDecodedBytes(768 << 10));
    EXPECT_FALSE(Draws(image.get()));
  }
  EXPECT_TRUE(Draws(image.get()));
}

// The converted copy of an image drawn into another colour space is
// refused as the drawing form is, and the image is then not drawn (rather
// than drawn in the wrong colours).
TEST_F(DecodedBytesTest, AColourConversionPastTheLimitIsNotDrawn) {
  NSRef<CGColorSpace> linear =
      NSRef<CGColorSpace>::adopt(CGColorSpaceCreateWithName(kCGColorSpaceGenericRGBLinear));
  NSRef<CGColorSpace> srgb = NSRef<CGColorSpace>::adopt(CGColorSpaceCreateWithName(kCGColorSpaceSRGB));
  ASSERT_TRUE(linear);
  ASSERT_TRUE(srgb);
  // 512 x 512 premultiplied ARGB: read in place, a converted copy of 1 MiB.
  Image image = MakeImage(512, 512, 8, 32, 2048, linear.get(), kCGImageAlphaPremultipliedFirst,
                          std::vector<uint8_t>(2048 * 512, 0xFF));
  ASSERT_TRUE(image);
  {
    LimitGuard set(kMiB - 1);
    EXPECT_FALSE(Draws(image.get(), srgb.get()));
  }
  EXPECT_TRUE(Draws(image.get(), srgb.get()));
}

// A context whose pixels pixman cannot write (straight alpha) is drawn in
// a working copy of the part drawn; each draw's copy is given back when it
// ends, so a decode of many draws is charged for one at a time.
TEST_F(DecodedBytesTest, WorkingCopiesAreGivenBackAfterEachDraw) {
  LimitGuard set(3 * kMiB);
  Context c = MakeContext(512, 512, kCGImageAlphaLast);  // 1 MiB, two copies of it per draw
  ASSERT_TRUE(c);
  const support::DecodeScope scope;
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    const CGFloat red = i % 2 ? 1 : 0;
    CGContextSetRGBFillColor(c.get(), red, 0, 1, 1);
    CGContextFillRect(c.get(), CGRectMake(0, 0, 512, 512));
    ASSERT_EQ(At(c.get(), 100, 100), (Pixel{uint8_t(i % 2 ? 255 : 0), 0, 255, 255}));  // R, G, B, A
    EXPECT_EQ(scope.used(), 0u);
  }
  // Beyond the limit the working copy is refused and nothing is painted.
  support::setDecodedByteLimit(kMiB);
  CGContextSetRGBFillColor(c.get(), 0, 1, 0, 1);
  CGContextFillRect(c.get(), CGRectMake(0, 0, 512, 512));
  EXPECT_EQ(At(c.get(), 100, 100), (Pixel{255, 0, 255, 255}));
}

// An image of a context's pixels is a copy of them, counted.
TEST_F(DecodedBytesTest, AnImageOfAContextPastTheLimitIsRefused) {
  Context c = MakeContext(512, 512);  // 1 MiB
  ASSERT_TRUE(c);
  {
    LimitGuard set(kMiB - 1);
    EXPECT_EQ(CGBitmapContextCreateImage(c.get()), nullptr);
  }
  Image copy = Image::adopt(CGBitmapContextCreateImage(c.get()));
  EXPECT_TRUE(copy);
}

// Straight RGBA of every alpha, so that premultiplying rounds.
std::vector<uint8_t> StraightRamp(size_t w, size_t h) {
  std::vector<uint8_t> bytes(w * h * 4);
  for (size_t i = 0; i < w * h; ++i) {
    bytes[i * 4 + 0] = uint8_t(i * 7);
    bytes[i * 4 + 1] = uint8_t(i * 13);
    bytes[i * 4 + 2] = uint8_t(i * 29);
    bytes[i * 4 + 3] = uint8_t(i * 3);
  }
  return bytes;
}

// An image placed pixel for pixel is drawn without a whole premultiplied
// copy (it draws under a limit the copy would pass), and exactly as from
// the copy: over a background, at an offset, clipped, into a context of
// either kind.
TEST_F(DecodedBytesTest, AnImagePlacedPixelForPixelDrawsWithoutAWholeCopy) {
  const size_t w = 600, h = 1000;  // 2.4 MB as a copy, bands of about 1 MiB
  struct Case {
    const char* what;
    CGBitmapInfo context;
    CGRect clip;
  } cases[] = {
      {"premultiplied context", kCGImageAlphaPremultipliedFirst, CGRectMake(0, 0, 700, 1100)},
      {"straight context", kCGImageAlphaLast, CGRectMake(0, 0, 700, 1100)},
      {"clipped", kCGImageAlphaPremultipliedFirst, CGRectMake(33, 101, 200, 733)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Context banded = MakeContext(700, 1100, k.context), whole = MakeContext(700, 1100, k.context),
            background = MakeContext(700, 1100, k.context);
    for (CGContextRef c : {banded.get(), whole.get(), background.get()}) {
      CGContextSetRGBFillColor(c, 0.2f, 0.6f, 0.9f, 0.7f);
      CGContextFillRect(c, CGRectMake(0, 0, 700, 1100));
      CGContextClipToRect(c, k.clip);
    }
    Image image = MakeImage(w, h, 8, 32, w * 4, Rgb().get(), kCGImageAlphaLast, StraightRamp(w, h));
    ASSERT_TRUE(image);
    {
      // Rows of the image fit; the whole copy does not.
      LimitGuard set(w * h * 4 - 1);
      CGContextDrawImage(banded.get(), CGRectMake(17, 41, CGFloat(w), CGFloat(h)), image.get());
    }
    // Drawn scaled first, the image keeps its whole copy, which the same
    // draw then reads.
    Context scratch = MakeContext(2, 2);
    CGContextDrawImage(scratch.get(), CGRectMake(0, 0, 2, 2), image.get());
    CGContextDrawImage(whole.get(), CGRectMake(17, 41, CGFloat(w), CGFloat(h)), image.get());
    const auto bytesOf = [](CGContextRef c) {
      const auto* p = static_cast<const uint8_t*>(CGBitmapContextGetData(c));
      return std::vector<uint8_t>(p, p + CGBitmapContextGetBytesPerRow(c) * CGBitmapContextGetHeight(c));
    };
    EXPECT_NE(bytesOf(banded.get()), bytesOf(background.get()));  // it was drawn
    EXPECT_TRUE(bytesOf(banded.get()) == bytesOf(whole.get()));
  }
}

}  // namespace
