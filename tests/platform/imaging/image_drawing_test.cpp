// Drawing images: upright into bitmap contexts, scaled, parts, flipped
// contexts with and without respectFlipped, the legacy composite calls,
// focus, the best representation, and reduced-scale JPEG and PNG decoding.
#include <AppKit/NSColor.h>
#include <AppKit/NSGraphicsContext.h>
#include <Foundation/NSException.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "codecs/Convert.h"
#include "imaging_fixtures.h"

namespace imaging::test {
namespace {

// Renders small two-colour test images through NSImage into bitmap canvases and reads single
// pixels back to prove where, which way up and how strongly they land. The usual path is imageOf,
// which encodes and reloads a bitmap, then drawInto, which runs a lambda with the canvas as
// current context, then pixel or expectHalves on the result. Pixel rows count from the top while
// unflipped drawing coordinates count from the bottom, so expected rows are mirrored by hand. The
// focus tests skip drawInto: lockFocus and unlockFocus bracket the drawing, and the image's own
// representation is read afterwards.
class ImageDrawingTest : public ImagingTest {};

// Round-trips the bitmap through an encoder, so the image is built from file data as a real one
// would be. PNG is lossless, which lets callers compare with tolerance 0; JPEG callers need slack.
// The result is autoreleased, so tests do not release it.
NSImage* imageOf(const codecs::Bitmap& b, codecs::Format format = codecs::Format::png) {
  return NSImage::alloc()->initWithData(dataOf(encode(b, format)))->autorelease();
}

constexpr RGBA kClear = {0, 0, 0, 0};

// Whether the canvas shows the halves upright (or upside down) in the
// rectangle x0..x1, y0..y1 (rows from the top).
void expectHalves(NSBitmapImageRep* c, int x0, int y0, int x1, int y1, bool upright, int tolerance = 2) {
  const int midX = (x0 + x1) / 2;
  // Samples the middle of each half, away from the seam where scaling blends the two colours. For
  // y0 = 0 and y1 = 20 the rows are 5 and 15.
  const int top = y0 + (y1 - y0) / 4, bottom = y0 + 3 * (y1 - y0) / 4;
  EXPECT_TRUE(near(pixel(c, midX, top), upright ? kTop : kBottom, tolerance)) << "top";
  EXPECT_TRUE(near(pixel(c, midX, bottom), upright ? kBottom : kTop, tolerance)) << "bottom";
}

TEST_F(ImageDrawingTest, ImagesLandUprightAtEverySize) {
  NSImage* image = imageOf(halves(40, 20));
  for (int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    NSRef<NSBitmapImageRep> c = canvas(80, 40);
    drawInto(c.get(), [&] {
      image->drawInRect(NSMakeRect(0, 0, 40.0f * scale, 20.0f * scale), NSZeroRect, NSCompositeCopy, 1);
    });
    // The rectangle starts at the bottom left of a canvas 40 rows high, so at scale 1 the image
    // covers rows 20..40 and at scale 2 rows 0..40.
    expectHalves(c.get(), 0, 40 - 20 * scale, 40 * scale, 40, true);
  }
  // Reduced: still upright.
  NSRef<NSBitmapImageRep> small = canvas(10, 10);
  drawInto(small.get(), [&] { image->drawInRect(NSMakeRect(0, 0, 10, 10)); });
  // Shrinking 40 by 20 to 10 by 10 averages neighbouring pixels, hence the wider tolerance.
  expectHalves(small.get(), 0, 0, 10, 10, true, 6);
}

TEST_F(ImageDrawingTest, APartDrawsAtThePoint) {
  NSImage* image = imageOf(halves(20, 20));
  NSRef<NSBitmapImageRep> c = canvas(40, 40);
  drawInto(c.get(), [&] {
    // The lower half of the image (from is in the image's own space, y up).
    image->drawAtPoint(NSMakePoint(5, 5), NSMakeRect(0, 0, 20, 10), NSCompositeSourceOver, 1);
  });
  EXPECT_TRUE(near(pixel(c.get(), 10, 30), kBottom, 0));  // 5..25 across, 5..15 up: rows 25..35
  // Row 20 lies above the drawn rows, and x 30 below lies right of them. Both would be painted if
  // the whole image were drawn or the part were stretched.
  EXPECT_TRUE(near(pixel(c.get(), 10, 20), kClear, 0));
  EXPECT_TRUE(near(pixel(c.get(), 30, 30), kClear, 0));
}

TEST_F(ImageDrawingTest, FlippedContextsTurnImagesUnlessFlippednessIsRespected) {
  NSImage* image = imageOf(halves(20, 20));
  NSRef<NSBitmapImageRep> legacy = canvas(20, 20);
  drawInto(
      legacy.get(), [&] { image->drawInRect(NSMakeRect(0, 0, 20, 20), NSZeroRect, NSCompositeCopy, 1); },
      true);
  // The legacy call follows the flipped transform, so the image's top ends up at the bottom of the
  // canvas.
  expectHalves(legacy.get(), 0, 0, 20, 20, false);

  NSRef<NSBitmapImageRep> respected = canvas(20, 20);
  drawInto(
      respected.get(),
      [&] { image->drawInRect(NSMakeRect(0, 0, 20, 20), NSZeroRect, NSCompositeCopy, 1, true, nullptr); },
      true);
  // Same rectangle and context as above; only the respectFlipped argument differs, and it turns
  // the image back upright.
  expectHalves(respected.get(), 0, 0, 20, 20, true);

  // The composite calls draw upright whatever the transform.
  NSRef<NSBitmapImageRep> composite = canvas(20, 20);
  // In the flipped context y 20 is the bottom edge of the canvas. The image stands on that point
  // and extends up the screen from it, filling rows 0..20.
  drawInto(
      composite.get(), [&] { image->compositeToPoint(NSMakePoint(0, 20), NSCompositeCopy); }, true);
  expectHalves(composite.get(), 0, 0, 20, 20, true);
}

TEST_F(ImageDrawingTest, CompositeIgnoresTheScaleOfTheTransform) {
  NSImage* image = imageOf(halves(10, 10));
  NSRef<NSBitmapImageRep> c = canvas(40, 40);
  drawInto(c.get(), [&] {
    CGContextScaleCTM(NSGraphicsContext::currentContext()->graphicsPort(), 2, 2);
    image->compositeToPoint(NSMakePoint(5, 5), NSCompositeSourceOver);  // device (10, 10), 10 by 10
  });
  // Device y 10..20 counted from the bottom is rows 20..30 from the top, so row 22 is in the upper
  // half and row 28 in the lower.
  EXPECT_TRUE(near(pixel(c.get(), 15, 22), kTop, 0));
  EXPECT_TRUE(near(pixel(c.get(), 15, 28), kBottom, 0));
  // Had the size been doubled as well, the image would span 10..30 across and cover this pixel.
  EXPECT_TRUE(near(pixel(c.get(), 25, 25), kClear, 0));
}

TEST_F(ImageDrawingTest, FractionAndOperationReachTheContext) {
  NSImage* image = imageOf(halves(10, 10));
  NSRef<NSBitmapImageRep> half = canvas(10, 10);
  drawInto(half.get(), [&] { image->dissolveToPoint(NSZeroPoint, 0.5); });
  // Half of 255 is 127.5, so the alpha comes out near 128. The colour itself is expected undimmed,
  // because pixel reports it without the alpha multiplied in.
  EXPECT_NEAR(pixel(half.get(), 5, 2)[3], 128, 2);
  EXPECT_TRUE(near(pixel(half.get(), 5, 2), RGBA{kTop[0], kTop[1], kTop[2], 128}, 3));

  // Clear wipes what was there.
  NSRef<NSBitmapImageRep> cleared = canvas(10, 10);
  // Gives the clear operation something to remove; on an untouched canvas the check would pass
  // without any drawing.
  cleared->setColor(NSColor::whiteColor(), 5, 5);
  drawInto(cleared.get(),
           [&] { image->drawInRect(NSMakeRect(0, 0, 10, 10), NSZeroRect, NSCompositeClear, 1); });
  EXPECT_EQ(pixel(cleared.get(), 5, 5)[3], 0);
}

TEST_F(ImageDrawingTest, NothingIsDrawnWithoutAContext) {
  NSImage* image = imageOf(halves(10, 10));
  // The test means nothing if an earlier one left a context current, so that is ruled out first.
  ASSERT_EQ(NSGraphicsContext::currentContext(), nullptr);
  image->drawInRect(NSMakeRect(0, 0, 10, 10));
  image->compositeToPoint(NSZeroPoint, NSCompositeCopy);
  // This overload reports whether it drew. The two calls above only have to return without harm.
  EXPECT_FALSE(image->drawInRect(NSMakeRect(0, 0, 10, 10), NSZeroRect, NSCompositeCopy, 1, false, nullptr));
}

TEST_F(ImageDrawingTest, FocusDrawsIntoABitmapThatBecomesTheImage) {
  NSRef<NSImage> image = NSRef<NSImage>::adopt(NSImage::alloc()->initWithSize(NSMakeSize(20, 10)));
  image->lockFocus();
  ASSERT_NE(NSGraphicsContext::currentContext(), nullptr);
  NSColor::colorWithCalibratedRed(1, 0, 0, 1)->set();
  NSRectFill(NSMakeRect(0, 0, 20, 5));  // the lower half
  image->unlockFocus();
  EXPECT_EQ(NSGraphicsContext::currentContext(), nullptr);
  ASSERT_EQ(image->representations()->count(), 1u);
  NSBitmapImageRep* rep = objc_cast<NSBitmapImageRep>(image->representations()->objectAtIndex(0));
  ASSERT_NE(rep, nullptr);
  EXPECT_EQ(rep->pixelsWide(), 20);
  EXPECT_EQ(rep->pixelsHigh(), 10);
  // The filled y 0..5 is rows 5..10 from the top, so row 8 is red and row 1 was never touched.
  EXPECT_TRUE(near(pixel(rep, 10, 8), RGBA{255, 0, 0, 255}, 0));
  EXPECT_TRUE(near(pixel(rep, 10, 1), kClear, 0));

  // Focusing again keeps what is there.
  image->lockFocus();
  NSColor::colorWithCalibratedRed(0, 0, 1, 1)->set();
  NSRectFill(NSMakeRect(0, 5, 10, 5));  // upper left
  image->unlockFocus();
  // Fetched again instead of reusing the earlier pointer, so the checks hold whether or not the
  // second focus replaced the representation.
  rep = objc_cast<NSBitmapImageRep>(image->representations()->objectAtIndex(0));
  // Red from the first focus survives at the lower right, the new blue sits in rows 0..5 on the
  // left, and the upper right stays clear.
  EXPECT_TRUE(near(pixel(rep, 15, 8), RGBA{255, 0, 0, 255}, 0));
  EXPECT_TRUE(near(pixel(rep, 5, 2), RGBA{0, 0, 255, 255}, 0));
  EXPECT_TRUE(near(pixel(rep, 15, 2), kClear, 0));
}

TEST_F(ImageDrawingTest, AFlippedImageIsFocusedWithYRunningDown) {
  NSRef<NSImage> image = NSRef<NSImage>::adopt(NSImage::alloc()->initWithSize(NSMakeSize(10, 10)));
  image->setFlipped(true);
  image->lockFocus();
  EXPECT_TRUE(NSGraphicsContext::currentContext()->isFlipped());
  NSColor::whiteColor()->set();
  // With y running down, this fills rows 0..3 at the top of the bitmap, not at the bottom.
  NSRectFill(NSMakeRect(0, 0, 10, 3));
  // An image drawn the legacy way lands upside down, as in Cocoa.
  imageOf(halves(10, 6))->drawInRect(NSMakeRect(0, 4, 10, 6), NSZeroRect, NSCompositeCopy, 1);
  image->unlockFocus();
  NSBitmapImageRep* rep = objc_cast<NSBitmapImageRep>(image->representations()->objectAtIndex(0));
  EXPECT_TRUE(near(pixel(rep, 5, 1), RGBA{255, 255, 255, 255}, 0));
  // The image covers rows 4..10. Row 5 is in its upper part yet shows the bottom colour, and row 9
  // shows the top colour.
  EXPECT_TRUE(near(pixel(rep, 5, 5), kBottom, 0));
  EXPECT_TRUE(near(pixel(rep, 5, 9), kTop, 0));
}

TEST_F(ImageDrawingTest, FocusMisuseRaises) {
  NSRef<NSImage> empty = NSRef<NSImage>::adopt(NSImage::alloc()->init());
  // An image made with plain init has no size to make a bitmap from. The failed lock must also
  // leave no context behind, which the next check confirms.
  EXPECT_THROW(empty->lockFocus(), NSException*);
  EXPECT_EQ(NSGraphicsContext::currentContext(), nullptr);
  EXPECT_THROW(empty->unlockFocus(), NSException*);
  NSRef<NSImage> image = NSRef<NSImage>::adopt(NSImage::alloc()->initWithSize(NSMakeSize(4, 4)));
  image->lockFocus();
  // Focus does not nest on one image. The refused second lock needs no unlock of its own; the
  // single unlockFocus below pairs with the first lock.
  EXPECT_THROW(image->lockFocus(), NSException*);
  image->unlockFocus();
}

TEST_F(ImageDrawingTest, TheBestRepresentationHasEnoughPixels) {
  NSRef<NSImage> image = NSRef<NSImage>::adopt(NSImage::alloc()->initWithSize(NSMakeSize(10, 10)));
  NSRef<NSBitmapImageRep> small = canvas(10, 10), large = canvas(40, 40), huge = canvas(100, 100);
  // All three get the same size in points, so only their pixel counts can decide the choice.
  small->setSize(NSMakeSize(10, 10));
  large->setSize(NSMakeSize(10, 10));
  huge->setSize(NSMakeSize(10, 10));
  large->setColor(NSColor::whiteColor(), 0, 0);
  // Added neither in ascending nor descending order, so picking the first or the last one would
  // fail.
  image->addRepresentation(huge.get());
  image->addRepresentation(small.get());
  image->addRepresentation(large.get());
  EXPECT_EQ(image->bestRepresentationForRect(NSMakeRect(0, 0, 10, 10), nullptr, nullptr), small.get());
  // 30 pixels are needed: 10 is too few, and 40 is the smallest that suffices. For 500 none
  // suffices, so the one with the most pixels is taken.
  EXPECT_EQ(image->bestRepresentationForRect(NSMakeRect(0, 0, 30, 30), nullptr, nullptr), large.get());
  EXPECT_EQ(image->bestRepresentationForRect(NSMakeRect(0, 0, 500, 500), nullptr, nullptr), huge.get());
  // Drawing 40 device pixels picks the 40-pixel one (its corner is white).
  NSRef<NSBitmapImageRep> c = canvas(40, 40);
  drawInto(c.get(), [&] { image->drawInRect(NSMakeRect(0, 0, 40, 40), NSZeroRect, NSCompositeCopy, 1); });
  EXPECT_TRUE(near(pixel(c.get(), 0, 0), RGBA{255, 255, 255, 255}, 0));
}

TEST_F(ImageDrawingTest, AThumbnailOfALargeJpegDecodesAtAReducedScale) {
  NSImage* photo = imageOf(halves(800, 600), codecs::Format::jpeg);
  // Decode counts are kept per representation, so the photo's own one is held here and asked after
  // each drawing.
  NSBitmapImageRep* rep = objc_cast<NSBitmapImageRep>(photo->representations()->objectAtIndex(0));
  NSRef<NSImage> thumb = NSRef<NSImage>::adopt(NSImage::alloc()->initWithSize(NSMakeSize(100, 75)));
  thumb->lockFocus();
  NSGraphicsContext::currentContext()->setImageInterpolation(NSImageInterpolationHigh);
  photo->drawInRect(NSMakeRect(0, 0, 100, 75), NSZeroRect, NSCompositeCopy, 1);
  thumb->unlockFocus();
  // A copy taken before the full-size drawing below, so later decodes do not change these numbers.
  const NSBitmapImageRep::DecodeStats stats = rep->decodeStats();
  EXPECT_EQ(stats.fullDecodes, 0u);
  EXPECT_EQ(stats.scaledDecodes, 1u);
  // The target is 100 pixels wide, an eighth of 800. The decoder may stop at 100 or at a quarter,
  // 200, but must not go below what is drawn.
  EXPECT_LE(stats.lastWidth, 200u);
  EXPECT_GE(stats.lastWidth, 100u);
  NSBitmapImageRep* small = objc_cast<NSBitmapImageRep>(thumb->representations()->objectAtIndex(0));
  expectHalves(small, 0, 0, 100, 75, true, 12);
  // Drawing at full size then decodes all of it.
  NSRef<NSBitmapImageRep> c = canvas(800, 600);
  drawInto(c.get(), [&] { photo->drawInRect(NSMakeRect(0, 0, 800, 600), NSZeroRect, NSCompositeCopy, 1); });
  EXPECT_EQ(rep->decodeStats().fullDecodes, 1u);
  expectHalves(c.get(), 0, 0, 800, 600, true, 12);
}

// A PNG drawn small is averaged in blocks as it decodes, leaving the
// drawing's filter the rest. Drawn without interpolation it needs its real
// pixels, drawn too large for blocks to help or in 16 bits (which the
// decoder does not average) it decodes in full, once, whatever is drawn
// next.
TEST_F(ImageDrawingTest, AThumbnailOfALargePngIsAveragedWhileItDecodes) {
  struct Case {
    NSImageInterpolation interpolation;
    int w, h;
    bool sixteenBits;
    unsigned scaled, full, lastWidth;
  };
  const Case cases[] = {
      {NSImageInterpolationHigh, 80, 60, false, 1, 0, 200},  // blocks of 4: 2.5 times the 80 drawn
      {NSImageInterpolationNone, 80, 60, false, 0, 1, 800},
      {NSImageInterpolationHigh, 200, 150, false, 0, 1, 800},  // a quarter: no room for blocks
      {NSImageInterpolationHigh, 80, 60, true, 0, 1, 800},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.w << " x " << k.h << ", interpolation " << k.interpolation
                                    << (k.sixteenBits ? ", 16 bits" : ""));
    codecs::Bitmap pixels = halves(800, 600);
    if (k.sixteenBits) {
      codecs::Bitmap deep;
      ASSERT_EQ(codecs::convert(pixels, codecs::Target{16}, deep), codecs::Result::ok);
      pixels = std::move(deep);
    }
    NSImage* photo = imageOf(pixels);
    NSBitmapImageRep* rep = objc_cast<NSBitmapImageRep>(photo->representations()->objectAtIndex(0));
    NSRef<NSImage> thumb =
        NSRef<NSImage>::adopt(NSImage::alloc()->initWithSize(NSMakeSize(CGFloat(k.w), CGFloat(k.h))));
    for (int twice = 0; twice < 2; ++twice) {  // the second drawing decodes nothing more
      thumb->lockFocus();
      NSGraphicsContext::currentContext()->setImageInterpolation(k.interpolation);
      photo->drawInRect(NSMakeRect(0, 0, CGFloat(k.w), CGFloat(k.h)), NSZeroRect, NSCompositeCopy, 1);
      thumb->unlockFocus();
    }
    const NSBitmapImageRep::DecodeStats stats = rep->decodeStats();
    EXPECT_EQ(stats.scaledDecodes, k.scaled);
    EXPECT_EQ(stats.fullDecodes, k.full);
    EXPECT_EQ(stats.lastWidth, k.lastWidth);
    if (k.full) {  // drawing at full size decodes nothing more
      NSRef<NSBitmapImageRep> whole = canvas(800, 600);
      drawInto(whole.get(),
               [&] { photo->drawInRect(NSMakeRect(0, 0, 800, 600), NSZeroRect, NSCompositeCopy, 1); });
      EXPECT_EQ(rep->decodeStats().fullDecodes, 1u);
    }
    NSBitmapImageRep* small = objc_cast<NSBitmapImageRep>(thumb->representations()->objectAtIndex(0));
    expectHalves(small, 0, 0, k.w, k.h, true, 2);
  }
}

// Rings whose frequency grows from the centre to the source's Nyquist limit
// at the edges: what a reduction aliases into visible rings if it filters
// too little.
codecs::Bitmap zonePlate(uint32_t n) {
  codecs::Bitmap b;
  EXPECT_EQ(codecs::allocate(b, {n, n, 8, 3, false, codecs::ColorModel::rgb, false}), codecs::Result::ok);
  for (uint32_t y = 0; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x) {
      const double dx = x + 0.5 - n / 2.0, dy = y + 0.5 - n / 2.0;
      const auto v = uint8_t(std::lround(127.5 + 127.5 * std::cos(M_PI * (dx * dx + dy * dy) / n)));
      std::fill_n(b.row(y) + size_t(x) * 3, 3, v);
    }
  return b;
}

// The block means a PNG thumbnail starts from leave it close to the exact
// reduction (a BMP's pixels, decoded in full, under the same filter).
TEST_F(ImageDrawingTest, AnAveragedPngThumbnailStaysCloseToTheExactReduction) {
  const codecs::Bitmap plate = zonePlate(800);
  NSImage* png = imageOf(plate, codecs::Format::png);
  NSImage* bmp = imageOf(plate, codecs::Format::bmp);
  NSRef<NSBitmapImageRep> fromPng = canvas(80, 80), exact = canvas(80, 80);
  for (auto [image, into] : {std::pair{png, fromPng.get()}, std::pair{bmp, exact.get()}}) {
    drawInto(into, [&] {
      NSGraphicsContext::currentContext()->setImageInterpolation(NSImageInterpolationHigh);
      image->drawInRect(NSMakeRect(0, 0, 80, 80), NSZeroRect, NSCompositeCopy, 1);
    });
  }
  NSBitmapImageRep* rep = objc_cast<NSBitmapImageRep>(png->representations()->objectAtIndex(0));
  EXPECT_EQ(rep->decodeStats().scaledDecodes, 1u);
  int largest = 0;
  double total = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 80; ++x) {
      const int d = std::abs(pixel(fromPng.get(), x, y)[1] - pixel(exact.get(), x, y)[1]);
      largest = std::max(largest, d);
      total += d;
    }
  // Blocks of 4 give 18 and 1.03; blocks of 5 would give 23 and 1.29, and
  // bare blocks of 10 32 and 2.17.
  EXPECT_LE(largest, 20);
  EXPECT_LE(total / (80 * 80), 1.2);
}

TEST_F(ImageDrawingTest, CGImageOfAnImage) {
  NSImage* image = imageOf(halves(16, 8));
  // Without a proposed rectangle the image comes at its own size, 16 pixels wide. The 8 by 4
  // rectangle further down yields one 8 pixels wide.
  CGImageRef cg = image->CGImageForProposedRect(nullptr, nullptr, nullptr);
  ASSERT_NE(cg, nullptr);
  EXPECT_EQ(CGImageGetWidth(cg), 16u);
  NSRect half = NSMakeRect(0, 0, 8, 4);
  CGImageRef smaller = image->CGImageForProposedRect(&half, nullptr, nullptr);
  ASSERT_NE(smaller, nullptr);
  EXPECT_EQ(CGImageGetWidth(smaller), 8u);
  // A zero size means the size is taken from the CGImage, 16 by 8.
  NSRef<NSImage> fromCG = NSRef<NSImage>::adopt(NSImage::alloc()->initWithCGImage(cg, NSZeroSize));
  ASSERT_TRUE(fromCG);
  EXPECT_EQ(fromCG->size().width, 16);
  NSBitmapImageRep* rep = objc_cast<NSBitmapImageRep>(fromCG->representations()->objectAtIndex(0));
  expectHalves(rep, 0, 0, 16, 8, true, 0);
  // Core Graphics' padded pixels encode as plain RGB.
  EXPECT_EQ(rep->bitsPerPixel(), 32);
  EXPECT_EQ(rep->samplesPerPixel(), 3);
  NSBitmapImageRep* png =
      NSBitmapImageRep::imageRepWithData(rep->representationUsingType(NSPNGFileType, nullptr));
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(png->bitsPerPixel(), 24);
  expectHalves(png, 0, 0, 16, 8, true, 0);
}

}  // namespace
}  // namespace imaging::test
