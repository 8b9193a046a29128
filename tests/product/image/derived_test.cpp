// Derived images (scaled, faded, flipped copies), the representations as
// host objects, and drawing into a Core Graphics context.
#include "PluginTest.h"
#include "pdf_fixtures.h"

#include <AppKit/NSGraphicsContext.h>
#include <CoreGraphics/CGBitmapContext.h>
#include <CoreGraphics/CGColorSpace.h>
#include <CoreGraphics/CGContext.h>

#include <cstring>
#include <string>

namespace qrxtest {
namespace {

constexpr const char* kScale2 = "imageByScalingToSize(width as double, height as double) as NSImageQRX";
constexpr const char* kScale5 =
    "imageByScalingToSize(width as double, height as double, fraction as double, flip as boolean, "
    "proportionally as boolean) as NSImageQRX";
constexpr const char* kFade = "imageByFadingToFraction(fraction as double) as NSImageQRX";

class DerivedTest : public PluginTest {
 protected:
  // Checks with EXPECT because ASSERT returns without a value and cannot be used in a function
  // that returns one.
  host::Value Sized(double w, double h) {
    const host::CallResult made = host().construct("NSImageQRX", {w, h});
    EXPECT_TRUE(made.ok() && !made.raised()) << made.describe();
    return made.value();
  }
  // The RGBA of a pixel (row 0 the top) of an image, through its PNG encoding.
  std::vector<unsigned> Pixel(const host::Value& image, int x, int row) {
    // The PNG bytes are copied out before the pool opens, and the result is a vector, so nothing
    // autoreleased is used after the pool closes.
    const std::vector<std::uint8_t> png = BytesOf(Call(image, "PNGRepresentation as Memoryblock").value());
    AutoreleasePoolScope pool;
    NSBitmapImageRep* bitmap =
        NSBitmapImageRep::imageRepWithData(NSData::dataWithBytes(png.data(), png.size()));
    // An unreadable PNG gives an empty vector, which is why callers assert a size of 4 before they
    // index into the result.
    if (!bitmap) return {};
    NSUInteger samples[5] = {};
    bitmap->getPixel(samples, x, row);
    std::vector<unsigned> rgba(samples, samples + bitmap->samplesPerPixel());
    // An opaque bitmap may have been written with three samples. Adding 255 gives RGB the same
    // four-part form as RGBA.
    if (!bitmap->hasAlpha()) rgba.push_back(255);
    return rgba;
  }
};

TEST_F(DerivedTest, ProportionalScalingKeepsOneSideOfTheTarget) {
  // A landscape source takes the target's width, a portrait one its height, and a square one both
  // sides as they are. So 200 x 100 into 50 x 50 gives 50 x 25. The last row shows that this is no
  // fit into a box: width 400 doubles the source, and the height becomes 200 although 10 was asked
  // for.
  const struct {
    double sw, sh, tw, th;
    float w, h;
  } cases[] = {
      {200, 100, 50, 50, 50, 25},
      {100, 200, 50, 50, 25, 50},
      {100, 100, 50, 80, 50, 80},
      {200, 100, 400, 10, 400, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " to " << c.tw << "x" << c.th);
    const host::CallResult scaled = Call(Sized(c.sw, c.sh), kScale2, {c.tw, c.th});
    ASSERT_TRUE(scaled.ok() && !scaled.raised()) << scaled.describe();
    NSImage* image = ImageOf(scaled.value());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size().width, c.w);
    EXPECT_EQ(image->size().height, c.h);
  }
  // Not proportionally: exactly the size asked for.
  const host::CallResult exact = Call(Sized(200, 100), kScale5, {50.0, 50.0, 1.0, false, false});
  // The same source and target gave 50 x 25 in the first row above; with the last flag false the
  // height is 50 as well.
  EXPECT_EQ(ImageOf(exact.value())->size().width, 50.0f);
  EXPECT_EQ(ImageOf(exact.value())->size().height, 50.0f);
}

TEST_F(DerivedTest, SameSizeAtFullOpacityIsACopyInANewObject) {
  const host::Value image = LoadedImage();
  const NSSize size = ImageOf(image)->size();
  // Both calls ask for no change at all, one by repeating the size, the other by a fraction of 1.
  for (const host::CallResult& copy :
       {Call(image, kScale2, {double(size.width), double(size.height)}), Call(image, kFade, {1.0})}) {
    ASSERT_TRUE(copy.ok() && !copy.raised()) << copy.describe();
    // A new host object around the same native image would not do, since a change to the copy
    // would then reach the original. Both levels must differ while the pixels agree.
    EXPECT_NE(copy.value().object(), image.object());
    EXPECT_NE(HandleOf(copy.value()), HandleOf(image));
    EXPECT_EQ(Pixel(copy.value(), 0, 0), Pixel(image, 0, 0));
  }
}

TEST_F(DerivedTest, FadingHalvesTheOpacity) {
  const host::Value image = LoadedImage(4, /*transparentBottom=*/false);
  const host::CallResult faded = Call(image, kFade, {0.5});
  ASSERT_TRUE(faded.ok() && !faded.raised()) << faded.describe();
  // The top pixel was opaque, so half of 255 is about 128, with 2 either way for rounding.
  const std::vector<unsigned> top = Pixel(faded.value(), 0, 0);
  ASSERT_EQ(top.size(), 4u);
  EXPECT_NEAR(top[3], 128, 2);
  EXPECT_GT(top[0], 240u);  // still red, only less opaque
}

TEST_F(DerivedTest, FlipTurnsTheImageUpsideDown) {
  const host::Value image = LoadedImage(4, /*transparentBottom=*/false);  // red on top of blue
  const NSSize size = ImageOf(image)->size();
  // Size and fraction are unchanged here, so the flip flag alone must be enough to keep the call
  // from returning a plain copy.
  const host::CallResult flipped =
      Call(image, kScale5, {double(size.width), double(size.height), 1.0, true, true});
  ASSERT_TRUE(flipped.ok() && !flipped.raised()) << flipped.describe();
  EXPECT_NE(HandleOf(flipped.value()), HandleOf(image));
  const std::vector<unsigned> top = Pixel(flipped.value(), 0, 0);
  const std::vector<unsigned> bottom = Pixel(flipped.value(), 0, kTestHeight - 1);
  ASSERT_EQ(top.size(), 4u);
  ASSERT_EQ(bottom.size(), 4u);
  EXPECT_GT(top[2], 200u);     // blue now on top
  EXPECT_GT(bottom[0], 200u);  // red below
}

TEST_F(DerivedTest, ObjectWithoutImageDerivesNothing) {
  // A single byte is no image data: the host object exists but holds no native image. The scaling
  // and fading calls must then give nil without raising an exception.
  const host::Value empty = host().construct("NSImageQRX", {Block({1})}).value();
  for (const host::CallResult& r : {Call(empty, kScale2, {5.0, 5.0}), Call(empty, kFade, {0.5}),
                                    Call(empty, kScale5, {5.0, 5.0, 0.5, true, false})}) {
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_FALSE(r.raised());
    EXPECT_TRUE(r.value().isNil());
  }
  // Unlike the calls above, this one returns an array, and the caller gets no elements rather than
  // an exception.
  const host::CallResult reps = Call(empty, "representations as NSImageRepQRX()");
  ASSERT_TRUE(reps.ok() && !reps.raised()) << reps.describe();
  EXPECT_TRUE(host().elements(reps.value()).empty());
}

TEST_F(DerivedTest, RepresentationsAreNewWrappersOfTheSameNativeObjects) {
  // The representation classes register later; stand in for them.
  RegisterFamilyClasses();
  const host::Value image = LoadedImage();
  const host::CallResult first = Call(image, "representations as NSImageRepQRX()");
  const host::CallResult second = Call(image, "representations as NSImageRepQRX()");
  ASSERT_TRUE(first.ok() && !first.raised()) << first.describe();
  const std::vector<host::Value> a = host().elements(first.value());
  const std::vector<host::Value> b = host().elements(second.value());
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(host().className(a[0]), "NSBitmapImageRepQRX");
  // Two calls give two wrappers for one representation, so host code cannot compare
  // representations by wrapper identity.
  EXPECT_NE(a[0].object(), b[0].object());
  // Reads the native pointer straight from the wrapper's instance data, which starts
  // kInstanceDataOffset bytes into the host object. The pointer is borrowed, not retained.
  NSObject* native =
      *reinterpret_cast<NSObject**>(reinterpret_cast<char*>(a[0].object()) + host::kInstanceDataOffset);
  EXPECT_EQ(native, ImageOf(image)->representations()->objectAtIndex(0));
}

TEST_F(DerivedTest, ThreeArgumentScaleFitsAndFades) {
  const host::Value image = LoadedImage(4, /*transparentBottom=*/false);  // 8 x 6, red over blue
  const host::CallResult scaled =
      Call(image, "imageByScalingToSize(width as double, height as double, fraction as double) as NSImageQRX",
           {16.0, 16.0, 0.5});
  ASSERT_TRUE(scaled.ok() && !scaled.raised()) << scaled.describe();
  ASSERT_NE(ImageOf(scaled.value()), nullptr);
  EXPECT_EQ(ImageOf(scaled.value())->size().width, 16.0f);
  EXPECT_EQ(ImageOf(scaled.value())->size().height, 12.0f);  // the landscape source keeps the width
  // The scaled picture is 12 rows high with the colours meeting between rows 5 and 6. Rows 1 and
  // 10 lie well away from that edge, where smoothing could mix red and blue.
  const std::vector<unsigned> top = Pixel(scaled.value(), 8, 1);
  const std::vector<unsigned> bottom = Pixel(scaled.value(), 8, 10);
  ASSERT_EQ(top.size(), 4u);
  ASSERT_EQ(bottom.size(), 4u);
  EXPECT_NEAR(top[3], 128, 2);
  EXPECT_GT(top[0], 240u);
  EXPECT_GT(bottom[2], 240u);
}

TEST_F(DerivedTest, FlipAtANewSizeTurnsAndScales) {
  const host::Value image = LoadedImage(4, /*transparentBottom=*/false);  // 8 x 6, red over blue
  // The last flag is false, so the sides scale separately: 8 to 20 is a factor of 2.5, and 6 to 9
  // one of 1.5. Keeping proportions would have given a height of 15.
  const host::CallResult flipped = Call(image, kScale5, {20.0, 9.0, 1.0, true, false});
  ASSERT_TRUE(flipped.ok() && !flipped.raised()) << flipped.describe();
  ASSERT_NE(ImageOf(flipped.value()), nullptr);
  EXPECT_EQ(ImageOf(flipped.value())->size().width, 20.0f);
  EXPECT_EQ(ImageOf(flipped.value())->size().height, 9.0f);
  // Rows 0 and 8 are the outermost of the 9; the colours meet in the middle of row 4, which would
  // be a mixture.
  const std::vector<unsigned> top = Pixel(flipped.value(), 10, 0);
  const std::vector<unsigned> bottom = Pixel(flipped.value(), 10, 8);
  ASSERT_EQ(top.size(), 4u);
  ASSERT_EQ(bottom.size(), 4u);
  EXPECT_GT(top[2], 200u);  // blue now on top
  EXPECT_LT(top[0], 60u);
  EXPECT_GT(bottom[0], 200u);  // red below
  // The fraction is 1, so flipping and scaling must leave the pixel fully opaque.
  EXPECT_EQ(top[3], 255u);
}

// A PDF image lists its PDF representation, and a bitmap added to it after,
// in that order, each as its own wrapper class.
TEST_F(DerivedTest, RepresentationsOfAPdfImage) {
  // One page of 40 x 30, whose size becomes the size of the image.
  const std::string pdf = documents::test::makePdf({{40, 30, documents::test::halvesPdfContent(40, 30)}});
  const host::Value image = Shared("imageWithData(data as memoryblock) as NSImageQRX",
                                   {Block(std::vector<std::uint8_t>(pdf.begin(), pdf.end()))})
                                .value();
  ASSERT_NE(ImageOf(image), nullptr);
  EXPECT_EQ(ImageOf(image)->size().width, 40.0f);
  const std::vector<std::uint8_t> png = TestImage(4);
  // The bitmap is added to the native image directly, without a call through the host, so the list
  // fetched below has to reflect the image as it is now.
  ImageOf(image)->addRepresentation(
      NSBitmapImageRep::imageRepWithData(NSData::dataWithBytes(png.data(), png.size())));
  const host::CallResult reps = Call(image, "representations as NSImageRepQRX()");
  ASSERT_TRUE(reps.ok() && !reps.raised()) << reps.describe();
  const std::vector<host::Value> elements = host().elements(reps.value());
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(host().className(elements[0]), "NSPDFImageRepQRX");
  EXPECT_EQ(host().className(elements[1]), "NSBitmapImageRepQRX");
  // The same index is used on both sides, so this checks the order as well as the identity of the
  // native objects.
  for (std::size_t i = 0; i < elements.size(); ++i) {
    NSObject* native = *reinterpret_cast<NSObject**>(reinterpret_cast<char*>(elements[i].object()) +
                                                     host::kInstanceDataOffset);
    EXPECT_EQ(native, ImageOf(image)->representations()->objectAtIndex(i));
  }
  // The PDF draws: the scaled image shows its red top.
  const host::CallResult scaled = Call(image, kScale2, {20.0, 15.0});
  ASSERT_TRUE(scaled.ok() && !scaled.raised()) << scaled.describe();
  ASSERT_FALSE(scaled.value().isNil());
  // The result is 15 rows high; rows 1 and 13 sit near its top and bottom, clear of the middle
  // where the halves meet.
  const std::vector<unsigned> top = Pixel(scaled.value(), 10, 1);
  const std::vector<unsigned> bottom = Pixel(scaled.value(), 10, 13);
  ASSERT_EQ(top.size(), 4u);
  ASSERT_EQ(bottom.size(), 4u);
  EXPECT_GT(top[0], 200u);
  EXPECT_GT(bottom[2], 200u);
}

// Fixture with a bitmap context that draws into pixels_. The tests read what was drawn straight
// from that memory, without the detour through PNG that DerivedTest takes. The buffer starts
// zeroed, so an alpha of 0 means that nothing was drawn there.
class DrawingTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    space_ = CGColorSpaceCreateDeviceRGB();
    // A row is 16 * 4 = 64 bytes without padding, and 12 rows make the 768 bytes of pixels_. At()
    // relies on that: its pixel (0, 11) starts at byte 704.
    context_ = CGBitmapContextCreate(pixels_, kWidth, kHeight, 8, kWidth * 4, space_,
                                     kCGImageAlphaPremultipliedLast);
    ASSERT_NE(context_, nullptr);
  }
  void TearDown() override {
    // Releasing a null context is allowed, so this also works when SetUp failed to create one. The
    // base fixture is torn down last, in reverse order of SetUp.
    CGContextRelease(context_);
    CGColorSpaceRelease(space_);
    PluginTest::TearDown();
  }
  // RGBA of a pixel, row 0 the top of memory.
  const unsigned char* At(int x, int row) const { return pixels_ + row * kWidth * 4 + x * 4; }
  // The members take the context as an integer, so the pointer travels as a number. The number
  // holds no reference: context_ must stay alive during the call.
  host::Value Context() const { return host::Value::integer(reinterpret_cast<std::intptr_t>(context_)); }

  static constexpr int kWidth = 16;
  static constexpr int kHeight = 12;
  unsigned char pixels_[kWidth * kHeight * 4] = {};
  CGColorSpaceRef space_ = nullptr;
  CGContextRef context_ = nullptr;
};

// Eleven arguments: the context, four for the target, four for the source, then operation and
// fraction. The point form below has nine, as its target has no width and height.
constexpr const char* kAtRect =
    "DrawIntoCGContextAtRect(cgcontext as integer, x as double, y as double, w as double, h as double, "
    "SourceX as double, SourceY as double, SourceW as double, SourceH as double, operation as integer, "
    "fraction as double) as boolean";
constexpr const char* kAtPoint =
    "DrawIntoCGContextAtPoint(cgcontext as integer, x as double, y as double, sx as double, sy as double, "
    "SourceW as double, SourceH as double, operation as integer, fraction as double) as boolean";

TEST_F(DrawingTest, RectangleFormDrawsUprightAndSetsTheContextBack) {
  const host::Value image = LoadedImage(4, /*transparentBottom=*/false);
  // A context of the caller's is current before and must be after.
  unsigned char other[4] = {};
  // A context of one pixel in 4 bytes. It is the current one during the call, so drawing that went
  // to the current context instead of the one passed in would change its bytes.
  CGContextRef port = CGBitmapContextCreate(other, 1, 1, 8, 4, space_, kCGImageAlphaPremultipliedLast);
  ASSERT_NE(port, nullptr);
  NSGraphicsContext* before = NSGraphicsContext::graphicsContextWithGraphicsPort(port, false);
  CGContextRelease(port);
  NSGraphicsContext::setCurrentContext(before);
  // The source rectangle is all zeros, which stands for the whole image: both colours arrive,
  // stretched over the full 16 x 12.
  const host::CallResult drawn = Call(image, kAtRect,
                                      {Context(), 0.0, 0.0, double(kWidth), double(kHeight), 0.0, 0.0, 0.0,
                                       0.0, host::Value::integer(2), 1.0});
  NSGraphicsContext* after = NSGraphicsContext::currentContext();
  // The current context is noted first and then cleared before the first ASSERT, so a failure
  // cannot leave this test's context current for later tests.
  NSGraphicsContext::setCurrentContext(nullptr);
  ASSERT_TRUE(drawn.ok() && !drawn.raised()) << drawn.describe();
  EXPECT_TRUE(drawn.value().asBool());
  EXPECT_EQ(after, before);
  EXPECT_EQ(other[3], 0);                 // nothing drawn into the caller's context
  EXPECT_GT(At(0, 0)[0], 200);            // red on top
  EXPECT_GT(At(0, kHeight - 1)[2], 200);  // blue below
  // The far corner is covered too, which would not be so if the 8 x 6 image had kept its own size.
  EXPECT_EQ(At(kWidth - 1, kHeight - 1)[3], 255);
}

TEST_F(DrawingTest, PointFormDrawsAtItsNaturalSize) {
  const host::Value image = LoadedImage(4, /*transparentBottom=*/false);
  // Target point and source values are all zero; a source size of zero again means the whole
  // image.
  const host::CallResult drawn =
      Call(image, kAtPoint, {Context(), 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, host::Value::integer(2), 1.0});
  ASSERT_TRUE(drawn.ok() && !drawn.raised()) << drawn.describe();
  EXPECT_TRUE(drawn.value().asBool());
  // The 8 x 6 image lands at the lower left (Core Graphics' origin).
  EXPECT_GT(At(0, kHeight - 1)[2], 200);
  // The image fills the last 6 of the 12 rows, so its red top edge is at row 12 - 6 = 6.
  EXPECT_GT(At(0, kHeight - kTestHeight)[0], 200);
  // The opposite corner stays untouched, since this form does not stretch the image.
  EXPECT_EQ(At(kWidth - 1, 0)[3], 0);
}

TEST_F(DrawingTest, NoContextOrNoImage) {
  const host::Value image = LoadedImage();
  for (const char* member : {kAtRect, kAtPoint}) {
    SCOPED_TRACE(member);
    std::vector<host::Value> args = {host::Value::integer(0), 0.0, 0.0, 1.0, 1.0, 0.0, 0.0};
    // The seven values so far suit the point form; the rectangle form needs two more, giving 9 and
    // 11 once operation and fraction follow. Comparing pointers is enough, because the loop
    // variable is a copy of one of these two constants.
    if (member == kAtRect) args.insert(args.end(), {0.0, 0.0});
    args.insert(args.end(), {host::Value::integer(2), 1.0});
    const host::CallResult none = Call(image, member, args);
    ASSERT_TRUE(none.raised()) << none.describe();
    EXPECT_EQ(none.exception()->className, "NilObjectException");
    EXPECT_EQ(none.exception()->message, "CGContext is nil");
    // The exception comes together with a false result, so the return value does not claim success
    // either.
    EXPECT_FALSE(none.value().asBool());

    // Now the context is real and the image is what is missing. That case returns false without an
    // exception, so a caller can tell the two failures apart.
    args[0] = Context();
    const host::Value empty = host().construct("NSImageQRX", {Block({1})}).value();
    const host::CallResult nothing = Call(empty, member, args);
    ASSERT_TRUE(nothing.ok() && !nothing.raised()) << nothing.describe();
    EXPECT_FALSE(nothing.value().asBool());
  }
}

}  // namespace
}  // namespace qrxtest
