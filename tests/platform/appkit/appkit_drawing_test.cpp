// AppKit's drawing: graphics contexts (current context, save and restore,
// interpolation, compositing), colours and colour spaces, rectangle fills.
#include "GraphicsTestSupport.h"

#include <AppKit/NSColor.h>
#include <AppKit/NSColorSpace.h>
#include <AppKit/NSGraphicsContext.h>
#include <Foundation/NSException.h>

#include <thread>

using namespace gfx;

namespace {

// Fixture for tests that draw into small bitmaps through AppKit and read the pixels back. Fills go
// to the current context, so a test first makes one current; pixels are then read from the bitmap
// port underneath. In these reads row 0 is the top, while rectangles count y upwards from the
// bottom.
class AppKitDrawingTest : public GraphicsTest {
 protected:
  // The current context belongs to the thread and not to the fixture, so without this one test's
  // context would still be current in the next.
  void TearDown() override { NSGraphicsContext::setCurrentContext(nullptr); }
};

TEST_F(AppKitDrawingTest, ContextWrapsItsPort) {
  Context port = MakeContext(2, 2);
  // The second argument is the flipped flag, which isFlipped reports back.
  NSGraphicsContext* g = NSGraphicsContext::graphicsContextWithGraphicsPort(port.get(), true);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->graphicsPort(), port.get());
  EXPECT_TRUE(g->isFlipped());
  EXPECT_EQ(NSGraphicsContext::graphicsContextWithGraphicsPort(nullptr, false), nullptr);
  // Interpolation numbers are Core Graphics' qualities.
  g->setImageInterpolation(NSImageInterpolationHigh);
  // The setting is read from the port itself, which shows that the wrapper passes it on and
  // doesn't just remember it.
  EXPECT_EQ(CGContextGetInterpolationQuality(port.get()), kCGInterpolationHigh);
  EXPECT_EQ(g->imageInterpolation(), NSImageInterpolationHigh);
  g->setImageInterpolation(NSImageInterpolationNone);
  EXPECT_EQ(CGContextGetInterpolationQuality(port.get()), kCGInterpolationNone);
  g->setCompositingOperation(NSCompositeDestinationOut);
  EXPECT_EQ(g->compositingOperation(), NSCompositeDestinationOut);
}

// The class-level save pushes the current context with its state; restore
// makes it current again with that state. Instance save and restore keep
// the port's state.
TEST_F(AppKitDrawingTest, SaveAndRestorePutBackTheCurrentContextAndItsState) {
  Context a = MakeContext(2, 2), b = MakeContext(2, 2);
  NSGraphicsContext* ga = NSGraphicsContext::graphicsContextWithGraphicsPort(a.get(), false);
  NSGraphicsContext* gb = NSGraphicsContext::graphicsContextWithGraphicsPort(b.get(), false);
  EXPECT_EQ(NSGraphicsContext::currentContext(), nullptr);
  NSGraphicsContext::setCurrentContext(ga);
  // Three things change after this save: the port's transform, the compositing operation and the
  // current context. The one restore below has to undo them together, even though gb is current
  // when it is called.
  NSGraphicsContext::classSaveGraphicsState();
  CGContextTranslateCTM(a.get(), 5, 5);
  ga->setCompositingOperation(NSCompositeClear);
  NSGraphicsContext::setCurrentContext(gb);
  EXPECT_EQ(NSGraphicsContext::currentContext(), gb);
  NSGraphicsContext::classRestoreGraphicsState();
  EXPECT_EQ(NSGraphicsContext::currentContext(), ga);
  // The translation was made on the port directly, so the save must have covered the port's state
  // as well as the wrapper's.
  EXPECT_TRUE(CGAffineTransformIsIdentity(CGContextGetCTM(a.get())));
  EXPECT_EQ(ga->compositingOperation(), NSCompositeSourceOver);
  NSGraphicsContext::classRestoreGraphicsState();  // nothing saved: no change
  EXPECT_EQ(NSGraphicsContext::currentContext(), ga);

  gb->saveGraphicsState();
  // Clipping can only shrink the clip area, so getting the full 2 by 2 bounds back proves that the
  // state was restored.
  CGContextClipToRect(b.get(), CGRectMake(0, 0, 1, 1));
  gb->restoreGraphicsState();
  EXPECT_TRUE(CGRectEqualToRect(CGContextGetClipBoundingBox(b.get()), CGRectMake(0, 0, 2, 2)));

  // Saving with no current context restores to none.
  NSGraphicsContext::setCurrentContext(nullptr);
  // None is saved as a state like any other: the restore has to clear gb, not leave it in place.
  NSGraphicsContext::classSaveGraphicsState();
  NSGraphicsContext::setCurrentContext(gb);
  NSGraphicsContext::classRestoreGraphicsState();
  EXPECT_EQ(NSGraphicsContext::currentContext(), nullptr);
}

TEST_F(AppKitDrawingTest, CurrentContextIsPerThread) {
  Context a = MakeContext(1, 1);
  NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(a.get(), false));
  // The value 1 is a marker that is never dereferenced. If the thread did not write its result,
  // seen would still be 1 and the check for null would fail.
  NSGraphicsContext* seen = reinterpret_cast<NSGraphicsContext*>(1);
  // The join comes before seen is read, so the two threads never touch it at the same time.
  std::thread([&seen] { seen = NSGraphicsContext::currentContext(); }).join();
  EXPECT_EQ(seen, nullptr);
  EXPECT_NE(NSGraphicsContext::currentContext(), nullptr);
}

// NSRectFill copies the current colour, replacing what was there; the
// current colour is set with -set; NSEraseRect paints white and leaves the
// colour alone.
TEST_F(AppKitDrawingTest, RectFillsUseTheCurrentColourAndCopy) {
  Context c = MakeContext(2, 2);
  NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(c.get(), false));
  NSColor::colorWithCalibratedRed(0, 0, 1, 1)->set();
  NSRectFill(NSMakeRect(0, 0, 2, 2));
  NSColor::colorWithDeviceRed(1, 0, 0, 0.5f)->set();
  NSRectFill(NSMakeRect(0, 1, 2, 1));  // the top row, replaced by half-transparent red
  // The bytes are alpha, red, green, blue, with colour multiplied by alpha: half-transparent red
  // is 0.5 * 255, rounded to 128, in both alpha and red. Blue at 0 proves the copy, since blending
  // would have left about half of the blue below.
  Pixel top = At(c.get(), 0, 0);
  EXPECT_EQ(top[0], 128);
  EXPECT_EQ(top[1], 128);
  EXPECT_EQ(top[3], 0);
  EXPECT_EQ(At(c.get(), 0, 1), kBlue);

  // Source-over on the bottom row adds 128 of red to the blue scaled by the remaining half, about
  // 127, and alpha comes back to 255. The checks allow a difference of 1 for rounding.
  NSRectFillUsingOperation(NSMakeRect(0, 0, 2, 1), NSCompositeSourceOver);  // red over blue at half
  Pixel bottom = At(c.get(), 1, 1);
  EXPECT_EQ(bottom[0], 255);
  EXPECT_LE(Diff(bottom[1], 128), 1);
  EXPECT_LE(Diff(bottom[3], 127), 1);
  EXPECT_EQ(QRXContextGetCompositingOperation(c.get()), 2);  // the fill's operation did not stay

  // This erases the left column and leaves the right one for the next check.
  NSEraseRect(NSMakeRect(0, 0, 1, 2));
  EXPECT_EQ(At(c.get(), 0, 0), (Pixel{255, 255, 255, 255}));
  // Had the erase left white as the current colour, this fill would be opaque and alpha would read
  // 255, not 128.
  NSRectFill(NSMakeRect(1, 0, 1, 2));  // still half red
  EXPECT_EQ(At(c.get(), 1, 0)[0], 128);

  NSGraphicsContext::setCurrentContext(nullptr);
  // Both the fill and the setting of a colour have to be harmless without a context; the test
  // passes if neither crashes.
  NSRectFill(NSMakeRect(0, 0, 2, 2));  // no current context: nothing
  NSColor::whiteColor()->set();
}

TEST_F(AppKitDrawingTest, ColoursKeepTheirSpaceAndComponents) {
  NSColor* red = NSColor::colorWithCalibratedRed(1, 0.5f, 0.25f, 0.75f);
  EXPECT_FLOAT_EQ(red->redComponent(), 1);
  EXPECT_FLOAT_EQ(red->greenComponent(), 0.5f);
  EXPECT_FLOAT_EQ(red->blueComponent(), 0.25f);
  EXPECT_FLOAT_EQ(red->alphaComponent(), 0.75f);
  EXPECT_TRUE(red->colorSpaceName()->isEqualToString(NSCalibratedRGBColorSpace));
  // This compares pointers, so the colour must return the shared generic RGB object and not an
  // equal new one.
  EXPECT_EQ(red->colorSpace(), NSColorSpace::genericRGBColorSpace());
  CGFloat r = 0, g = 0, b = 0, a = 0;
  red->getRed(&r, &g, &b, &a);
  EXPECT_FLOAT_EQ(g, 0.5f);
  // Null pointers are allowed for components the caller does not want.
  red->getRed(nullptr, nullptr, nullptr, &a);
  EXPECT_FLOAT_EQ(a, 0.75f);
  const CGFloat* k = CGColorGetComponents(red->CGColor());
  // Alpha counts as a component here, so an RGB colour has four, with alpha last at k[3].
  ASSERT_EQ(CGColorGetNumberOfComponents(red->CGColor()), 4u);
  EXPECT_FLOAT_EQ(k[1], 0.5f);
  EXPECT_FLOAT_EQ(k[3], 0.75f);

  NSColor* white = NSColor::whiteColor();
  EXPECT_FLOAT_EQ(white->whiteComponent(), 1);
  EXPECT_TRUE(white->colorSpaceName()->isEqualToString(NSCalibratedWhiteColorSpace));
  EXPECT_FLOAT_EQ(NSColor::clearColor()->alphaComponent(), 0);
  EXPECT_FLOAT_EQ(NSColor::blackColor()->whiteComponent(), 0);
  EXPECT_EQ(CGColorSpaceGetModel(CGColorGetColorSpace(white->CGColor())), kCGColorSpaceModelMonochrome);

  // As in AppKit, asking a white colour for red raises until converted.
  EXPECT_THROW(white->redComponent(), NSException*);
  // The refusal works in the other direction too. Exceptions are thrown as pointers, so the
  // expected type is NSException* and not NSException.
  EXPECT_THROW(red->whiteComponent(), NSException*);
  NSColor* rgbWhite = white->colorUsingColorSpaceName(NSDeviceRGBColorSpace);
  ASSERT_TRUE(rgbWhite);
  EXPECT_FLOAT_EQ(rgbWhite->blueComponent(), 1);
  NSColor* grey =
      NSColor::colorWithDeviceRed(1, 1, 0, 1)->colorUsingColorSpaceName(NSCalibratedWhiteColorSpace);
  ASSERT_TRUE(grey);
  // Yellow has full red and green and no blue, so its grey is the sum of the usual luma weights
  // 0.299 and 0.587, which is 0.886.
  EXPECT_NEAR(grey->whiteComponent(), 0.886f, 0.001f);
  // Converting to the space a colour already has returns the same object. A space that can't be
  // converted to gives null, not an exception.
  EXPECT_EQ(red->colorUsingColorSpaceName(NSCalibratedRGBColorSpace), red);
  EXPECT_EQ(red->colorUsingColorSpaceName(NSDeviceCMYKColorSpace), nullptr);
  EXPECT_FLOAT_EQ(NSColor::colorWithDeviceWhite(2, -1)->whiteComponent(), 1);  // clamped
  // Two separately made colours with the same space and components must be equal by value.
  EXPECT_TRUE(NSColor::colorWithDeviceWhite(0.5f, 1)->isEqual(NSColor::colorWithDeviceWhite(0.5f, 1)));
}

TEST_F(AppKitDrawingTest, ColourSpacesDescribeThemselves) {
  struct Case {
    NSColorSpace* space;
    NSColorSpaceModel model;
    NSInteger components;
    const char* name;
  };
  // The component counts leave out alpha, unlike those of a CGColor: 3 for RGB and 1 for grey.
  const Case cases[] = {
      {NSColorSpace::genericRGBColorSpace(), NSRGBColorSpaceModel, 3, "Generic RGB colorspace"},
      {NSColorSpace::deviceRGBColorSpace(), NSRGBColorSpaceModel, 3, "Device RGB colorspace"},
      {NSColorSpace::sRGBColorSpace(), NSRGBColorSpaceModel, 3, "sRGB IEC61966-2.1"},
      {NSColorSpace::genericGrayColorSpace(), NSGrayColorSpaceModel, 1, "Generic Gray colorspace"},
      {NSColorSpace::deviceGrayColorSpace(), NSGrayColorSpaceModel, 1, "Device Gray colorspace"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(k.space);
    EXPECT_EQ(k.space->colorSpaceModel(), k.model);
    EXPECT_EQ(k.space->numberOfColorComponents(), k.components);
    EXPECT_STREQ(k.space->localizedName()->UTF8String(), k.name);
    EXPECT_EQ(CGColorSpaceGetNumberOfComponents(k.space->CGColorSpace()), size_t(k.components));
  }
  // The alloc and init pair returns an owned object, which adopt takes over without a further
  // retain.
  NSRef<NSColorSpace> wrapped =
      NSRef<NSColorSpace>::adopt(NSColorSpace::alloc()->initWithCGColorSpace(Grey().get()));
  ASSERT_TRUE(wrapped);
  EXPECT_EQ(wrapped->colorSpaceModel(), NSGrayColorSpaceModel);
  // A null colour space makes init return null, so there is no object to use or release.
  EXPECT_EQ(NSColorSpace::alloc()->initWithCGColorSpace(nullptr), nullptr);
}

// Drawing through an NSGraphicsContext lands upright, and flipped when
// the port's transform flips.
TEST_F(AppKitDrawingTest, FillsThroughAGraphicsContextLandUpright) {
  for (bool flip : {false, true}) {
    SCOPED_TRACE(flip);
    Context c = MakeContext(2, 4);
    // Translating by the height 4 and then scaling y by -1 maps y to 4 - y. The rectangle from y 2
    // to 4 therefore lands between 0 and 2, in the lower half of the bitmap.
    if (flip) {
      CGContextTranslateCTM(c.get(), 0, 4);
      CGContextScaleCTM(c.get(), 1, -1);
    }
    NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(c.get(), flip));
    NSColor::colorWithDeviceRed(1, 0, 0, 1)->setFill();
    NSRectFill(NSMakeRect(0, 2, 2, 2));  // the upper half, y up
    NSColor::colorWithDeviceRed(0, 0, 1, 1)->setFill();
    NSRectFill(NSMakeRect(0, 0, 2, 2));
    // Upright, red stays in the upper half; with the flipped transform the same two fills change
    // places, so the expected colours are swapped.
    ExpectHalves(c.get(), flip ? kBlue : kRed, flip ? kRed : kBlue);
  }
}

}  // namespace
