// Clips as coverage: edges between pixels antialiased, a rotated clip kept
// in its shape, clips under save and restore, and drawing with
// antialiasing off.
#include "GraphicsTestSupport.h"

#include <cmath>

using namespace gfx;

namespace {

class ClipTest : public GraphicsTest {};

// The alpha of each pixel of a one-row context, as a fraction.
std::vector<double> Alphas(CGContextRef c) {
  std::vector<double> out;
  for (size_t x = 0; x < CGBitmapContextGetWidth(c); ++x)
    out.push_back(At(c, x, 0)[0] / 255.0);
  return out;
}

// A clip [0.3, 2.7) of a row: its end pixels are covered by 0.7, with
// antialiasing; by centre without. Fills, images and copies alike.
TEST_F(ClipTest, EdgesBetweenPixelsAreCoveredInPart) {
  struct Case {
    const char* name;
    bool antialias;
    bool image;
    CGBlendMode mode;
    std::vector<double> want;
  };
  const Case cases[] = {
      {"fill", true, false, kCGBlendModeNormal, {0.7, 1, 0.7, 0}},
      {"image", true, true, kCGBlendModeNormal, {0.7, 1, 0.7, 0}},
      {"image, copy", true, true, kCGBlendModeCopy, {0.7, 1, 0.7, 0}},
      {"fill, aliased", false, false, kCGBlendModeNormal, {1, 1, 1, 0}},
      {"image, aliased", false, true, kCGBlendModeCopy, {1, 1, 1, 0}},
  };
  Image red = MakeImage(1, 1, 8, 32, 4, Rgb().get(), kCGImageAlphaPremultipliedFirst, {255, 255, 0, 0});
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Context c = MakeContext(4, 1);
    CGContextSetShouldAntialias(c.get(), k.antialias);
    CGContextSetBlendMode(c.get(), k.mode);
    CGContextClipToRect(c.get(), CGRectMake(0.3f, 0, 2.4f, 1));
    if (k.image) {
      CGContextDrawImage(c.get(), CGRectMake(0, 0, 4, 1), red.get());
    } else {
      CGContextSetRGBFillColor(c.get(), 1, 0, 0, 1);
      CGContextFillRect(c.get(), CGRectMake(0, 0, 4, 1));
    }
    const std::vector<double> got = Alphas(c.get());
    for (size_t x = 0; x < 4; ++x)
      EXPECT_NEAR(got[x], k.want[x], 0.01) << "pixel " << x;
  }
}

// A square turned by 45 degrees clips to a diamond, not to its bounding
// box: the fill covers the diamond's area, the corners stay clear and the
// edges are partly covered.
TEST_F(ClipTest, ARotatedClipKeepsItsShape) {
  Context c = MakeContext(8, 8);
  CGContextSaveGState(c.get());
  CGContextTranslateCTM(c.get(), 4, 0);
  CGContextRotateCTM(c.get(), float(M_PI / 4));
  const CGFloat side = CGFloat(std::sqrt(32.0));
  CGContextClipToRect(c.get(), CGRectMake(0, 0, side, side));
  CGContextRestoreGState(c.get());
  CGContextSaveGState(c.get());
  CGContextTranslateCTM(c.get(), 4, 0);
  CGContextRotateCTM(c.get(), float(M_PI / 4));
  CGContextClipToRect(c.get(), CGRectMake(0, 0, side, side));
  CGContextRestoreGState(c.get());
  // Restored twice: nothing is clipped.
  CGContextSetRGBFillColor(c.get(), 0, 0, 1, 1);
  CGContextFillRect(c.get(), CGRectMake(0, 0, 8, 8));
  EXPECT_EQ(At(c.get(), 0, 0), kBlue);

  Context d = MakeContext(8, 8);
  CGContextTranslateCTM(d.get(), 4, 0);
  CGContextRotateCTM(d.get(), float(M_PI / 4));
  CGContextClipToRect(d.get(), CGRectMake(0, 0, side, side));
  CGContextConcatCTM(d.get(), CGAffineTransformInvert(CGContextGetCTM(d.get())));
  CGContextSetRGBFillColor(d.get(), 0, 0, 1, 1);
  CGContextFillRect(d.get(), CGRectMake(0, 0, 8, 8));
  double covered = 0;
  for (size_t y = 0; y < 8; ++y)
    for (size_t x = 0; x < 8; ++x)
      covered += At(d.get(), x, y)[0] / 255.0;
  EXPECT_NEAR(covered, 32, 0.5);
  EXPECT_EQ(At(d.get(), 0, 0)[0], 0);
  EXPECT_EQ(At(d.get(), 7, 7)[0], 0);
  EXPECT_EQ(At(d.get(), 3, 4)[0], 255);
  EXPECT_NEAR(At(d.get(), 0, 3)[0], 128, 20);
}

// Two clips multiply; an infinite rectangle clips nothing away, a NaN one
// everything.
TEST_F(ClipTest, ClipsIntersect) {
  Context c = MakeContext(4, 1);
  CGContextClipToRect(c.get(), CGRectMake(-1e30f, -1e30f, 2e30f, 2e30f));
  CGContextClipToRect(c.get(), CGRectMake(0.5f, 0, 3, 1));
  CGContextClipToRect(c.get(), CGRectMake(0, 0, 2.5f, 1));
  CGContextSetRGBFillColor(c.get(), 1, 0, 0, 1);
  CGContextFillRect(c.get(), CGRectMake(0, 0, 4, 1));
  const std::vector<double> got = Alphas(c.get());
  const double want[] = {0.5, 1, 0.5, 0};
  for (size_t x = 0; x < 4; ++x)
    EXPECT_NEAR(got[x], want[x], 0.01) << "pixel " << x;

  Context n = MakeContext(2, 1);
  CGContextClipToRect(n.get(), CGRectMake(NAN, 0, 1, 1));
  CGContextFillRect(n.get(), CGRectMake(0, 0, 2, 1));
  EXPECT_EQ(At(n.get(), 0, 0)[0], 0);
  EXPECT_TRUE(CGRectIsNull(CGContextGetClipBoundingBox(n.get())));
}

// Without antialiasing a shape covers the pixels whose centre it holds,
// turned or not.
TEST_F(ClipTest, AntialiasingOffCoversWholePixels) {
  Context c = MakeContext(4, 1);
  CGContextSetShouldAntialias(c.get(), false);
  CGContextSetRGBFillColor(c.get(), 1, 0, 0, 1);
  CGContextFillRect(c.get(), CGRectMake(0.3f, 0, 1.3f, 1));
  const std::vector<double> got = Alphas(c.get());
  const double want[] = {1, 1, 0, 0};
  for (size_t x = 0; x < 4; ++x)
    EXPECT_EQ(got[x], want[x]) << "pixel " << x;

  Context d = MakeContext(8, 8);
  CGContextSetShouldAntialias(d.get(), false);
  CGContextTranslateCTM(d.get(), 4, 0);
  CGContextRotateCTM(d.get(), float(M_PI / 4));
  CGContextSetRGBFillColor(d.get(), 0, 0, 0, 1);
  CGContextFillRect(d.get(), CGRectMake(0, 0, CGFloat(std::sqrt(32.0)), CGFloat(std::sqrt(32.0))));
  for (size_t y = 0; y < 8; ++y)
    for (size_t x = 0; x < 8; ++x) {
      const uint8_t a = At(d.get(), x, y)[0];
      EXPECT_TRUE(a == 0 || a == 255) << x << ", " << y << ": " << int(a);
    }
}

}  // namespace
