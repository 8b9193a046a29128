// NSBitmapImageRepQRX as host code uses it: made from encoded data of each
// format, from host pictures, from CGImages and from raw parameters; its
// layout getters, CGImage and colour space; the encoders with option
// dictionaries; valueForProperty read and assigned; the option keys.
#include "ImageRepTest.h"

#include <host/Pictures.h>

#include "coregraphics/Failures.h"

#include <AppKit/NSColor.h>
#include <AppKit/NSColorSpace.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>

namespace qrxtest {
namespace {

// Top row red, bottom row blue, read from the native bitmap.
void ExpectRedOverBlue(NSBitmapImageRep* bitmap) {
  // A fatal failure in this helper ends only the helper: the calling test goes on, but the null
  // bitmap is not read.
  ASSERT_NE(bitmap, nullptr);
  NSColor* top = bitmap->colorAtX(1, 0);
  // Rows count from the top in colorAtX, so the bottom row is pixelsHigh - 1: row 9 in a bitmap 10
  // pixels high. An image stored upside down would swap the two colours and fail.
  NSColor* bottom = bitmap->colorAtX(1, bitmap->pixelsHigh() - 1);
  ASSERT_TRUE(top && bottom);
  // The limits of 0.9 and 0.1 leave room for the small colour shifts of a lossy format such as
  // JPEG, yet still tell red from blue.
  EXPECT_GT(top->redComponent(), 0.9f);
  EXPECT_LT(top->blueComponent(), 0.1f);
  EXPECT_LT(bottom->redComponent(), 0.1f);
  EXPECT_GT(bottom->blueComponent(), 0.9f);
  EXPECT_GT(top->alphaComponent(), 0.9f);
  EXPECT_GT(bottom->alphaComponent(), 0.9f);
}

// The same bytes are decoded twice, once by AppKit directly and once through the host class, and
// the layouts must agree. Layout details the system's decoder chooses are therefore not written
// into the test.
TEST_F(ImageRepTest, DataOfEachFormatGivesItsLayout) {
  const struct {
    const char* what;
    NSBitmapImageFileType type;
  } formats[] = {{"TIFF", 0}, {"BMP", 1}, {"GIF", 2}, {"JPEG", 3}, {"PNG", 4}};
  for (const auto& format : formats) {
    SCOPED_TRACE(format.what);
    const std::vector<std::uint8_t> encoded = TestImage(format.type, false);
    // alloc hands over a reference that the caller owns, so it is adopted; retaining it as well
    // would leak the bitmap.
    NSRef<NSBitmapImageRep> direct = NSRef<NSBitmapImageRep>::adopt(
        NSBitmapImageRep::alloc()->initWithData(NSData::dataWithBytes(encoded.data(), encoded.size())));
    ASSERT_TRUE(direct);
    // The shared factory and the constructor go through the same checks, so a difference between
    // the two shows up under its own trace.
    for (const bool shared : {false, true}) {
      SCOPED_TRACE(shared ? "imageRepWithData" : "Constructor");
      const host::CallResult made = shared ? SharedOf(kBitmapClass, "imageRepWithData", {Block(encoded)})
                                           : host().construct(kBitmapClass, {Block(encoded)});
      ASSERT_TRUE(made.ok() && !made.raised()) << made.describe();
      ASSERT_EQ(host().className(made.value()), kBitmapClass);
      NSBitmapImageRep* bitmap = BitmapOf(made.value());
      ASSERT_NE(bitmap, nullptr);
      struct Row {
        const char* property;
        std::int64_t expected;
      };
      // Width and height are checked against the test image's known size, the other rows against
      // the bitmap AppKit decoded. A wrong size is thus found even if both decoders agreed on it.
      const Row rows[] = {
          {"pixelsWide", kTestWidth},
          {"pixelsHigh", kTestHeight},
          {"bitsPerPixel", direct->bitsPerPixel()},
          {"bytesPerRow", direct->bytesPerRow()},
          {"bytesPerPlane", direct->bytesPerPlane()},
          {"samplesPerPixel", direct->samplesPerPixel()},
          {"numberOfPlanes", direct->numberOfPlanes()},
          {"bitmapFormat", static_cast<std::int64_t>(direct->bitmapFormat())},
          {"isPlanar", direct->isPlanar()},
      };
      for (const Row& row : rows) {
        const host::CallResult read = host().get(made.value(), row.property);
        ASSERT_TRUE(read.ok() && !read.raised()) << row.property << read.describe();
        // isPlanar may come back as a Boolean and the rest as integers. Both kinds are brought to
        // a 64-bit integer, so true compares as 1 and one table serves for them together.
        const std::int64_t value = read.value().kind() == host::Value::Kind::Boolean ? read.value().asBool()
                                                                                     : read.value().asInt64();
        EXPECT_EQ(value, row.expected) << row.property;
      }
      const host::CallResult data = host().get(made.value(), "bitmapData");
      ASSERT_TRUE(data.ok()) << data.describe();
      // The getter must give the address of the bitmap's own pixels, not of a copy: this compares
      // pointers, not contents.
      EXPECT_EQ(data.value().asPointer(), bitmap->bitmapData());
      ExpectRedOverBlue(bitmap);
    }
  }
}

// Bytes that are no image and a nil block must have the same outcome: no exception, an object with
// handle 0 from the constructor and nil from the factory.
TEST_F(ImageRepTest, DataThatIsNoImageGivesNothing) {
  const host::Value garbage = Block({'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
  for (const host::Value& data : {garbage, host::Value()}) {
    // The object is created first and its constructor called by declaration, so that the object is
    // at hand for the checks below even though it gets no bitmap.
    const host::Value object = NewObject(kBitmapClass);
    const host::CallResult made = Call(object, "Constructor(data as Memoryblock)", {data});
    ASSERT_TRUE(made.ok() && !made.raised()) << made.describe();
    EXPECT_EQ(HandleOf(object), 0);
    const host::CallResult shared = SharedOf(kBitmapClass, "imageRepWithData", {data});
    ASSERT_TRUE(shared.ok() && !shared.raised()) << shared.describe();
    EXPECT_TRUE(shared.value().isNil());
    // Members of the empty object answer nothing.
    for (const char* member : {"TIFFRepresentation as Memoryblock",
                               "PNGRepresentation(properties as dictionary = nil) as Memoryblock"}) {
      const host::CallResult encoded = Call(object, member, {});
      EXPECT_TRUE(encoded.ok() && !encoded.raised() && encoded.value().isNil())
          << member << encoded.describe();
    }
    // The CGImage getter must cope with the missing bitmap too, and answer nil.
    const host::CallResult image = host().get(object, "CGImage");
    EXPECT_TRUE(image.ok() && image.value().isNil()) << image.describe();
  }
}

// A constructor called again on a filled object replaces its bitmap; the
// old one is released, not leaked, and its registry entry goes with it.
TEST_F(ImageRepTest, CallingAConstructorAgainReleasesTheOldBitmap) {
  // The picture constructor is used for the first bitmap because it is the one that enters its
  // bitmap in the registry, so the removal of an entry can be tested at the end.
  host::ObjectRef picture = host::NewPicture(kTestWidth, kTestHeight);
  ASSERT_TRUE(picture);
  const host::CallResult made = host().construct(kBitmapClass, {host::Value(picture)});
  ASSERT_TRUE(made.ok() && !made.raised()) << made.describe();
  // This extra reference keeps the old bitmap alive after the object drops it. Its count can then
  // still be read, and its address cannot be given to the new bitmap, which the pointer comparison
  // below relies on.
  NSRef<NSBitmapImageRep> old = NSRef<NSBitmapImageRep>::retain(BitmapOf(made.value()));
  ASSERT_TRUE(old);
  // One reference belongs to the host object and one to this test.
  EXPECT_EQ(old->retainCount(), 2u);
  const host::CallResult again =
      Call(made.value(), "Constructor(data as Memoryblock)", {Block(TestImage(4))});
  ASSERT_TRUE(again.ok() && !again.raised()) << again.describe();
  // Only the test's own reference is left: 2 would mean that the second constructor leaked the
  // bitmap.
  EXPECT_EQ(old->retainCount(), 1u);
  EXPECT_NE(BitmapOf(made.value()), old.get());
  EXPECT_NE(BitmapOf(made.value()), nullptr);
  // Without the companion there is no registry, and CFDictionaryGetValue must not be given a null
  // dictionary.
  if (Registry()) {
    EXPECT_EQ(CFDictionaryGetValue(Registry(), old.get()), nullptr);
  }
}

// Only the picture constructor enters its bitmap in the registry; the typed
// factory then hands back that same object.
TEST_F(ImageRepTest, OnlyThePictureConstructorRegistersItsBitmap) {
  host::ObjectRef picture = host::NewPicture(kTestWidth, kTestHeight);
  ASSERT_TRUE(picture);
  const host::CallResult fromPicture = host().construct(kBitmapClass, {host::Value(picture)});
  ASSERT_TRUE(fromPicture.ok() && !fromPicture.raised()) << fromPicture.describe();
  // A bitmap made from data serves as the counterexample: it is a live bitmap of the same class,
  // so its absence from the registry comes from the way it was made.
  const host::Value fromData = BitmapFromData();
  auto* pictureBitmap = reinterpret_cast<const void*>(HandleOf(fromPicture.value()));
  auto* dataBitmap = reinterpret_cast<const void*>(HandleOf(fromData));
  ASSERT_TRUE(pictureBitmap && dataBitmap);
  // The constructors have been checked by now, so a run without the companion skips only the
  // registry lookups.
  if (!Registry()) GTEST_SKIP() << "no registry without the companion";
  // The registry maps the native bitmap's address to the host object itself, without a wrapper in
  // between.
  EXPECT_EQ(CFDictionaryGetValue(Registry(), pictureBitmap), fromPicture.value().object());
  EXPECT_EQ(CFDictionaryGetValue(Registry(), dataBitmap), nullptr);
}

// One way of running the host: the kind of application, the format of its desktop pictures, and
// whether the host's function that renders a picture to a CGImage is kept from the plugin.
struct PictureCase {
  const char* name;
  host::AppKind app;
  std::uint32_t desktopFormat;
  bool withholdHostRendering;
};

// The alias-like class only adds the parameter: the set-up and the helpers stay those of
// ImageRepTest.
class BitmapPictureTest : public ImageRepTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(BitmapPictureTest, APictureBecomesAnUprightBitmap) {
  const PictureCase c = GetParam();
  host::Config config;
  config.app = c.app;
  config.desktopPictureFormat = c.desktopFormat;
  if (c.withholdHostRendering) config.withheld = {"REALCopyPictureCGImage"};
  // The host is loaded again here because the kind of application and the picture format come from
  // the parameter, which the fixture's own set-up does not read.
  ASSERT_TRUE(Load(config).ok);
  {
    // The picture and the bitmap live in this inner block, so their references are gone before
    // ExpectBalanced looks at what is left.
    host::ObjectRef picture = host::NewPicture(20, 10);
    ASSERT_TRUE(picture);
    // The arguments after the picture are x, y, width and height: rows 0 to 4 become red and rows
    // 5 to 9 blue. The uneven halves reveal a flipped image, which a single colour would hide.
    ASSERT_TRUE(host::FillPicture(picture.get(), 0, 0, 20, 5, {255, 0, 0, 255}));
    ASSERT_TRUE(host::FillPicture(picture.get(), 0, 5, 20, 5, {0, 0, 255, 255}));
    const host::CallResult made = host().construct(kBitmapClass, {host::Value(picture)});
    ASSERT_TRUE(made.ok() && !made.raised()) << made.describe();
    NSBitmapImageRep* bitmap = BitmapOf(made.value());
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->pixelsWide(), 20);
    EXPECT_EQ(bitmap->pixelsHigh(), 10);
    ExpectRedOverBlue(bitmap);
    // The facts come as an optional, so they are checked before use. A lock count of 0 shows that
    // the constructor has given back the locks it took on the picture.
    const std::optional<host::PictureFacts> facts = host::InspectPicture(picture.get());
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->locks, 0);
  }
  EXPECT_TRUE(ExpectBalanced());
}

// The last case repeats format 6 with REALCopyPictureCGImage withheld, so the picture has to
// become a bitmap without the host's rendering. The case names turn into test names, for which
// GoogleTest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Pictures, BitmapPictureTest,
                         ::testing::Values(PictureCase{"Desktop1", host::AppKind::Desktop, 1, false},
                                           PictureCase{"Desktop2", host::AppKind::Desktop, 2, false},
                                           PictureCase{"Desktop3", host::AppKind::Desktop, 3, false},
                                           PictureCase{"Desktop4", host::AppKind::Desktop, 4, false},
                                           PictureCase{"Desktop5", host::AppKind::Desktop, 5, false},
                                           PictureCase{"Desktop6", host::AppKind::Desktop, 6, false},
                                           PictureCase{"DesktopWithoutHostRendering", host::AppKind::Desktop,
                                                       6, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A picture's transparency reaches the bitmap: from its mask (black
// opaque, white transparent, grey in between) and from its alpha channel,
// with the host rendering the picture and without.
TEST_F(ImageRepTest, MaskedAndAlphaPicturesKeepTheirTransparency) {
  // Both passes expect the same pixels, so the result must not depend on whether the host or the
  // plugin turns the picture into an image.
  for (bool withholdHostRendering : {false, true}) {
    SCOPED_TRACE(withholdHostRendering ? "without host rendering" : "with host rendering");
    host::Config config;
    if (withholdHostRendering) config.withheld = {"REALCopyPictureCGImage"};
    ASSERT_TRUE(Load(config).ok);
    // This comes after the load and before the first picture, so that the balance checked at the
    // end of the pass concerns what happens in between.
    Rebaseline();
    {
      host::ObjectRef masked = host::NewPicture(20, 10);
      ASSERT_TRUE(masked);
      ASSERT_TRUE(host::FillPicture(masked.get(), 0, 0, 20, 5, {255, 0, 0, 255}));
      ASSERT_TRUE(host::FillPicture(masked.get(), 0, 5, 20, 5, {0, 0, 255, 255}));
      host::ObjectRef mask = host::PictureMask(masked.get(), true);
      ASSERT_TRUE(mask);
      // The mask splits the picture in three: the red upper half, the lower left quarter and the
      // lower right quarter. Each has its own opacity, so a mask applied upside down or mirrored
      // would show.
      ASSERT_TRUE(host::FillPicture(mask.get(), 0, 0, 20, 5, {0, 0, 0, 255}));         // opaque
      ASSERT_TRUE(host::FillPicture(mask.get(), 0, 5, 10, 5, {255, 255, 255, 255}));   // transparent
      ASSERT_TRUE(host::FillPicture(mask.get(), 10, 5, 10, 5, {128, 128, 128, 255}));  // half

      // The same three areas, this time with the opacity in the fourth colour value. It runs the
      // other way from the mask: 0 is transparent here, whereas 0 in the mask is opaque.
      host::ObjectRef alpha = host::NewAlphaPicture(20, 10);
      ASSERT_TRUE(alpha);
      ASSERT_TRUE(host::FillPicture(alpha.get(), 0, 0, 20, 5, {255, 0, 0, 255}));
      ASSERT_TRUE(host::FillPicture(alpha.get(), 0, 5, 10, 5, {0, 0, 255, 0}));
      ASSERT_TRUE(host::FillPicture(alpha.get(), 10, 5, 10, 5, {0, 0, 255, 128}));

      // Both pictures describe the same image, so one set of checks serves for the two.
      for (const host::ObjectRef* picture : {&masked, &alpha}) {
        SCOPED_TRACE(picture == &masked ? "masked" : "alpha");
        const host::CallResult made = host().construct(kBitmapClass, {host::Value(*picture)});
        ASSERT_TRUE(made.ok() && !made.raised()) << made.describe();
        NSBitmapImageRep* bitmap = BitmapOf(made.value());
        ASSERT_NE(bitmap, nullptr);
        EXPECT_TRUE(bitmap->hasAlpha());
        // One sample point lies in each area: (15, 1) in the red half, (5, 8) in the transparent
        // quarter and (15, 8) in the half transparent one.
        NSColor* top = bitmap->colorAtX(15, 1);
        NSColor* clear = bitmap->colorAtX(5, 8);
        NSColor* half = bitmap->colorAtX(15, 8);
        ASSERT_TRUE(top && clear && half);
        EXPECT_GT(top->redComponent(), 0.9f);
        EXPECT_GT(top->alphaComponent(), 0.99f);
        EXPECT_LT(clear->alphaComponent(), 0.01f);
        // Grey 128 in the mask gives (255 - 128) / 255, about 0.498, and alpha 128 gives 128 /
        // 255, about 0.502. Both fall within 0.02 of one half.
        EXPECT_NEAR(half->alphaComponent(), 0.5f, 0.02f);
        // Blue multiplied by its alpha would read about 0.5 and fail here.
        EXPECT_GT(half->blueComponent(), 0.9f);  // straight colour, not darkened
        EXPECT_LT(half->redComponent(), 0.1f);
      }
    }
    EXPECT_TRUE(ExpectBalanced());
  }
}

// The picture's own mask cannot be locked: the bitmap is the picture
// without it, opaque, rather than no bitmap.
TEST_F(ImageRepTest, AMaskWhoseLockIsRefusedLeavesThePictureOpaque) {
  host::Config config;
  // Without the host's rendering the plugin has to read the picture and its mask itself, which is
  // where a refused lock matters.
  config.withheld = {"REALCopyPictureCGImage"};
  ASSERT_TRUE(Load(config).ok);
  Rebaseline();
  {
    host::ObjectRef picture = host::NewPicture(20, 10);
    ASSERT_TRUE(picture);
    ASSERT_TRUE(host::FillPicture(picture.get(), 0, 0, 20, 5, {255, 0, 0, 255}));
    ASSERT_TRUE(host::FillPicture(picture.get(), 0, 5, 20, 5, {0, 0, 255, 255}));
    host::ObjectRef mask = host::PictureMask(picture.get(), true);
    ASSERT_TRUE(mask);
    ASSERT_TRUE(host::FillPicture(mask.get(), 0, 5, 20, 5, {255, 255, 255, 255}));  // bottom transparent
    // The refusal is set after the mask has been filled and concerns the mask alone; the picture
    // itself can still be locked.
    ASSERT_TRUE(host::RefusePictureLocks(mask.get(), true));
    const host::CallResult made = host().construct(kBitmapClass, {host::Value(picture)});
    ASSERT_TRUE(made.ok() && !made.raised()) << made.describe();
    // ExpectRedOverBlue also wants an alpha above 0.9 in both rows. Had the mask been applied, the
    // bottom row would be transparent and fail.
    ExpectRedOverBlue(BitmapOf(made.value()));
    // Neither the picture nor the mask may keep a lock after the refusal.
    EXPECT_EQ(host::InspectPicture(picture.get())->locks, 0);
    EXPECT_EQ(host::InspectPicture(mask.get())->locks, 0);
  }
  EXPECT_TRUE(ExpectBalanced());
}

// Core Graphics cannot apply the picture's mask: the unmasked image is
// given back and there is no image (the fresh copy the constructor then
// tries fails the same way), so the constructor raises as for a picture no
// image can be made of, and every lock and reference is given back.
TEST_F(ImageRepTest, AMaskCoreGraphicsCannotApplyGivesNoImage) {
  // The destructor switches the failure off again even when an ASSERT leaves the test early;
  // otherwise it would stay on for the tests that follow.
  struct FailingWhileAlive {
    FailingWhileAlive() { cg::SetFailing(cg::Failing::imageWithMask, true); }
    ~FailingWhileAlive() { cg::SetFailing(cg::Failing::imageWithMask, false); }
  };
  host::Config config;
  config.withheld = {"REALCopyPictureCGImage"};
  ASSERT_TRUE(Load(config).ok);
  Rebaseline();
  {
    host::ObjectRef picture = host::NewPicture(20, 10);
    ASSERT_TRUE(picture);
    ASSERT_TRUE(host::FillPicture(picture.get(), 0, 0, 20, 10, {255, 0, 0, 255}));
    host::ObjectRef mask = host::PictureMask(picture.get(), true);
    ASSERT_TRUE(mask);
    ASSERT_TRUE(host::FillPicture(mask.get(), 0, 5, 20, 5, {255, 255, 255, 255}));  // bottom transparent
    // Without the failure the mask is applied.
    const host::CallResult masked = host().construct(kBitmapClass, {host::Value(picture)});
    // This run is the control: the same picture and mask give a bitmap with alpha, so the
    // exception further down can only come from the failure that is switched on.
    ASSERT_TRUE(masked.ok() && !masked.raised()) << masked.describe();
    ASSERT_NE(BitmapOf(masked.value()), nullptr);
    EXPECT_TRUE(BitmapOf(masked.value())->hasAlpha());

    // The count is taken before the failure is switched on, so a later rise belongs to the
    // constructor call below.
    const uint64_t failedBefore = cg::TimesFailed(cg::Failing::imageWithMask);
    // The object is made outside the failing block, so that its handle can still be read after the
    // constructor has raised.
    const host::Value object = NewObject(kBitmapClass);
    {
      FailingWhileAlive failing;
      const host::CallResult made = Call(object, "Constructor(pic as Picture)", {host::Value(picture)});
      ASSERT_TRUE(made.ok()) << made.describe();
      // ok() and raised() are separate answers: the call itself went through, and the constructor
      // ended with an exception of the host.
      ASSERT_TRUE(made.raised()) << made.describe();
      EXPECT_EQ(made.exception()->className, "NilObjectException");
      EXPECT_EQ(made.exception()->message, "Image is nil");
    }
    // A higher count proves that masking was really tried and failed. The exact number is left
    // open because the constructor tries more than once.
    EXPECT_GT(cg::TimesFailed(cg::Failing::imageWithMask), failedBefore);
    // The raised exception leaves the object without a bitmap, not with a half made one.
    EXPECT_EQ(HandleOf(object), 0);
    EXPECT_EQ(host::InspectPicture(picture.get())->locks, 0);
    EXPECT_EQ(host::InspectPicture(mask.get())->locks, 0);
  }
  EXPECT_TRUE(ExpectBalanced());
}

// A console application's picture has no CGImage the host renders or the
// bridge can take: no image, as for a nil picture.
TEST_F(ImageRepTest, AConsolePictureRaisesAsNoImage) {
  // The two passes show that withholding the host's rendering makes no difference for a console
  // picture: both end with the same exception.
  for (bool withholdHostRendering : {false, true}) {
    SCOPED_TRACE(withholdHostRendering ? "without host rendering" : "with host rendering");
    host::Config config;
    config.app = host::AppKind::Console;
    if (withholdHostRendering) config.withheld = {"REALCopyPictureCGImage"};
    ASSERT_TRUE(Load(config).ok);
    Rebaseline();
    {
      host::ObjectRef picture = host::NewPicture(20, 10);
      ASSERT_TRUE(picture);
      ASSERT_TRUE(host::FillPicture(picture.get(), 0, 0, 20, 10, {255, 0, 0, 255}));
      // host().construct would leave no object to look at after an exception, so the object is
      // made on its own and the constructor called by its declaration.
      const host::Value object = NewObject(kBitmapClass);
      const host::CallResult made = Call(object, "Constructor(pic as Picture)", {host::Value(picture)});
      ASSERT_TRUE(made.ok()) << made.describe();
      ASSERT_TRUE(made.raised()) << made.describe();
      EXPECT_EQ(made.exception()->className, "NilObjectException");
      EXPECT_EQ(made.exception()->message, "Image is nil");
      EXPECT_EQ(HandleOf(object), 0);
      // The exception must not leave the picture locked either.
      const std::optional<host::PictureFacts> facts = host::InspectPicture(picture.get());
      ASSERT_TRUE(facts);
      EXPECT_EQ(facts->locks, 0);
    }
    EXPECT_TRUE(ExpectBalanced());
  }
}

// A nil picture raises, unlike nil data, for which the data constructor just leaves an empty
// object.
TEST_F(ImageRepTest, ANilPictureRaises) {
  const host::Value object = NewObject(kBitmapClass);
  const host::CallResult made = Call(object, "Constructor(pic as Picture)", {host::Value()});
  ASSERT_TRUE(made.ok()) << made.describe();
  ASSERT_TRUE(made.raised()) << made.describe();
  EXPECT_EQ(made.exception()->className, "NilObjectException");
  EXPECT_EQ(made.exception()->message, "Image is nil");
  EXPECT_EQ(HandleOf(object), 0);
}

TEST_F(ImageRepTest, CGImagesBecomeBitmaps) {
  const host::Value source = BitmapFromData();
  // The native image comes straight from the source bitmap, so the factories below start from an
  // image whose colours are known. The source stays alive to the end of the test.
  CGImageRef image = BitmapOf(source)->CGImage();
  ASSERT_NE(image, nullptr);

  const host::CallResult fromObject = SharedOf(kBitmapClass, "imageRepWithCGImage", {CGImageObject(image)});
  ASSERT_TRUE(fromObject.ok() && !fromObject.raised()) << fromObject.describe();
  ASSERT_EQ(host().className(fromObject.value()), kBitmapClass);
  ExpectRedOverBlue(BitmapOf(fromObject.value()));

  // The same image goes in once more, this time as a plain integer handle in place of a CGImageQRX
  // object.
  const host::CallResult fromHandle = SharedOf(
      kBitmapClass, "imageRepWithCGImageRef", {host::Value::integer(reinterpret_cast<std::intptr_t>(image))});
  ASSERT_TRUE(fromHandle.ok() && !fromHandle.raised()) << fromHandle.describe();
  ExpectRedOverBlue(BitmapOf(fromHandle.value()));

  // The handle of something that is no CGImage gives nil.
  const host::CallResult notAnImage =
      SharedOf(kBitmapClass, "imageRepWithCGImageRef", {host::Value::integer(HandleOf(source))});
  // The handle passed here belongs to the live source bitmap: a real object, but of another class
  // than CGImage.
  ASSERT_TRUE(notAnImage.ok()) << notAnImage.describe();
  EXPECT_TRUE(notAnImage.value().isNil());
}

// Two kinds of mistake are told apart. Nil and a memory block are not CGImageQRX objects and raise
// the cast exception; an object of the right class with no image in it, or a handle of 0, raises
// the nil exception.
TEST_F(ImageRepTest, CGImageArgumentsAreChecked) {
  // A fresh instance that no constructor or getter has filled stands for the right class without
  // an image.
  host::ObjectRef empty = host().newInstance("CGImageQRX");
  ASSERT_TRUE(empty);
  ExpectRaised(SharedOf(kBitmapClass, "imageRepWithCGImage", {host::Value()}), "IllegalCastException",
               "CGImage must be a CGImageQRX!");
  ExpectRaised(SharedOf(kBitmapClass, "imageRepWithCGImage", {Block({1, 2, 3})}), "IllegalCastException",
               "CGImage must be a CGImageQRX!");
  ExpectRaised(SharedOf(kBitmapClass, "imageRepWithCGImage", {host::Value(empty)}), "NilObjectException",
               "CGImage is nil");
  ExpectRaised(SharedOf(kBitmapClass, "imageRepWithCGImageRef", {host::Value::integer(0)}),
               "NilObjectException", "CGImage is nil");
}

TEST_F(ImageRepTest, EachCGImageReadIsItsOwnObject) {
  const host::Value bitmap = BitmapFromData();
  CGImageRef image = BitmapOf(bitmap)->CGImage();
  // The count is read once the image exists, so what changes afterwards comes from the two host
  // objects.
  const NSUInteger before = reinterpret_cast<NSObject*>(image)->retainCount();
  {
    const host::CallResult first = host().get(bitmap, "CGImage");
    const host::CallResult second = host().get(bitmap, "CGImage");
    ASSERT_TRUE(first.ok() && second.ok()) << first.describe();
    // The property's value is unboxed first, so that the class name and the instance data belong
    // to the CGImageQRX itself.
    const host::Value a = host().unbox(first.value());
    const host::Value b = host().unbox(second.value());
    ASSERT_EQ(host().className(a), "CGImageQRX");
    EXPECT_NE(a.object(), b.object());
    for (const host::Value* object : {&a, &b}) {
      // The instance data is read as pointer-sized words: word 0 must be the very image of the
      // bitmap, and word 2 the marker of this layout.
      const auto* words = reinterpret_cast<const std::uintptr_t*>(
          reinterpret_cast<const char*>(object->object()) + host::kInstanceDataOffset);
      EXPECT_EQ(words[0], reinterpret_cast<std::uintptr_t>(image));
      EXPECT_EQ(words[2], 0x52424346u);
    }
    // Each of the two objects holds a reference of its own, so one can go while the other stays
    // valid.
    EXPECT_EQ(reinterpret_cast<NSObject*>(image)->retainCount(), before + 2);
  }
  // With both objects gone the count is back at its start: neither a leaked reference nor one
  // released too often.
  EXPECT_EQ(reinterpret_cast<NSObject*>(image)->retainCount(), before);
}

// One set of raw arguments and whether AppKit should make a bitmap of it. A 0 for bytesPerRow or
// bitsPerPixel leaves that value to AppKit.
struct RawCase {
  const char* name;
  int wide, high, bitsPerSample, samples;
  bool alpha;
  const char* space;  // null: a null string
  int bytesPerRow, bitsPerPixel;
  bool valid;
};

TEST_F(ImageRepTest, RawParametersMakeABitmapOrNothing) {
  // The invalid rows differ from "rgba" in one value each, so the value at fault is clear. Rows of
  // 5 pixels with 3 bytes take 15 bytes and are padded to 16; 8 pixels with 4 bytes need 32, so 4
  // is too short.
  const RawCase cases[] = {
      {"rgba", 8, 6, 8, 4, true, "NSDeviceRGBColorSpace", 0, 0, true},
      {"rgb with padded rows", 5, 3, 8, 3, false, "NSDeviceRGBColorSpace", 16, 24, true},
      {"grey", 4, 4, 8, 1, false, "NSDeviceWhiteColorSpace", 0, 0, true},
      {"zero width", 0, 6, 8, 4, true, "NSDeviceRGBColorSpace", 0, 0, false},
      {"negative height", 8, -1, 8, 4, true, "NSDeviceRGBColorSpace", 0, 0, false},
      {"odd sample size", 8, 6, 7, 4, true, "NSDeviceRGBColorSpace", 0, 0, false},
      {"rows too short", 8, 6, 8, 4, true, "NSDeviceRGBColorSpace", 4, 0, false},
      {"alpha without its sample", 8, 6, 8, 3, true, "NSDeviceRGBColorSpace", 0, 0, false},
      {"no colour space", 8, 6, 8, 4, true, nullptr, 0, 0, false},
      {"unknown colour space", 8, 6, 8, 4, true, "NoSuchColorSpace", 0, 0, false},
  };
  for (const RawCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The missing name is passed as a string value that holds null, not as a nil object.
    const host::Value space = c.space ? host::Value(c.space) : host::Value::string(nullptr);
    const host::CallResult made = host().construct(
        kBitmapClass, {host::Value::integer(c.wide), host::Value::integer(c.high),
                       host::Value::integer(c.bitsPerSample), host::Value::integer(c.samples), c.alpha, space,
                       host::Value::integer(c.bytesPerRow), host::Value::integer(c.bitsPerPixel)});
    // Invalid arguments must not raise: the only sign of them is an object without a bitmap.
    ASSERT_TRUE(made.ok() && !made.raised()) << made.describe();
    NSBitmapImageRep* bitmap = BitmapOf(made.value());
    // This checks both directions, a bitmap for valid arguments and none for invalid ones. The
    // invalid cases then have nothing more to compare.
    ASSERT_EQ(bitmap != nullptr, c.valid);
    if (!bitmap) continue;
    EXPECT_EQ(bitmap->pixelsWide(), c.wide);
    EXPECT_EQ(bitmap->pixelsHigh(), c.high);
    EXPECT_EQ(bitmap->bitsPerSample(), c.bitsPerSample);
    EXPECT_EQ(bitmap->samplesPerPixel(), c.samples);
    EXPECT_EQ(bitmap->hasAlpha(), c.alpha);
    EXPECT_FALSE(bitmap->isPlanar());
    EXPECT_STREQ(bitmap->colorSpaceName()->UTF8String(), c.space);
    // The row length is compared only where the case asked for one; with 0 AppKit chooses it.
    if (c.bytesPerRow) {
      EXPECT_EQ(bitmap->bytesPerRow(), c.bytesPerRow);
    }
    EXPECT_NE(bitmap->bitmapData(), nullptr);
    // Bitmaps from raw parameters are not entered in the registry, just like those from data.
    if (Registry()) {
      EXPECT_EQ(CFDictionaryGetValue(Registry(), bitmap), nullptr);
    }
  }
}

// For each encoder the host's bytes must equal those the same native bitmap gives when asked
// directly, first without options and then with one.
TEST_F(ImageRepTest, EncodersPassTheirOptionsToTheBitmap) {
  const host::Value bitmap = BitmapFromData();
  NSBitmapImageRep* native = BitmapOf(bitmap);
  ASSERT_NE(native, nullptr);
  struct Row {
    const char* member;
    NSBitmapImageFileType type;
    NSString* key;
    double value;
  };
  // TIFFRepresentation is written out with its parameter because a second form without parameters
  // exists, which the end of the test calls. The other encoders are found by their names alone.
  const Row rows[] = {
      {"PNGRepresentation", NSPNGFileType, NSImageInterlaced, 1},
      {"GIFRepresentation", NSGIFFileType, NSImageDitherTransparency, 1},
      {"BMPRepresentation", NSBMPFileType, NSImageCompressionFactor, 0.5},
      {"JPEGRepresentation", NSJPEGFileType, NSImageCompressionFactor, 0.2},
      {"TIFFRepresentation(properties as dictionary = nil) as Memoryblock", NSTIFFFileType,
       NSImageCompressionMethod, static_cast<double>(NSTIFFCompressionLZW)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.member);
    const host::CallResult plain = Call(bitmap, row.member, {host::Value()});
    ASSERT_TRUE(plain.ok() && !plain.raised()) << plain.describe();
    // Nil options must give the same bytes as null properties passed to AppKit.
    EXPECT_EQ(BytesOf(plain.value()), BytesOfNative(native->representationUsingType(row.type, nullptr)));

    // The host side names the option by the text of the constant, while the native dictionary
    // below uses the constant itself: the comparison holds only if the text arrives as the same
    // key.
    const host::ObjectRef options =
        host().dictionary({{host::Value(row.key->UTF8String()), host::Value(row.value)}});
    const host::CallResult withOptions = Call(bitmap, row.member, {host::Value(options)});
    ASSERT_TRUE(withOptions.ok() && !withOptions.raised()) << withOptions.describe();
    NSDictionary* native_options =
        NSDictionary::dictionaryWithObject(NSNumber::numberWithDouble(row.value), row.key);
    EXPECT_EQ(BytesOf(withOptions.value()),
              BytesOfNative(native->representationUsingType(row.type, native_options)));
  }
  // The option changes the JPEG, so it did arrive.
  const host::CallResult small =
      Call(bitmap, "JPEGRepresentation",
           {host::Value(host().dictionary({{host::Value("NSImageCompressionFactor"), host::Value(0.05)}}))});
  const host::CallResult large =
      Call(bitmap, "JPEGRepresentation",
           {host::Value(host().dictionary({{host::Value("NSImageCompressionFactor"), host::Value(1.0)}}))});
  ASSERT_TRUE(small.ok() && large.ok());
  // A byte comparison would also pass for an option that changes nothing. A factor of 0.05 must
  // therefore give a smaller JPEG than 1.0, where compression is weakest.
  EXPECT_LT(BytesOf(small.value()).size(), BytesOf(large.value()).size());

  // The form without parameters is compared with AppKit's own TIFFRepresentation, not with
  // representationUsingType.
  const host::CallResult tiff = Call(bitmap, "TIFFRepresentation as Memoryblock");
  ASSERT_TRUE(tiff.ok() && !tiff.raised()) << tiff.describe();
  EXPECT_EQ(BytesOf(tiff.value()), BytesOfNative(native->TIFFRepresentation()));
}

TEST_F(ImageRepTest, ValueForPropertyReadsAndAssigns) {
  // A GIF is used because its bitmap knows a frame count, which is 1 for this single image.
  const host::Value gif = BitmapFromData(NSGIFFileType);
  NSBitmapImageRep* native = BitmapOf(gif);
  ASSERT_NE(native, nullptr);
  const host::CallResult frames = Call(gif, "valueForProperty", {"NSImageFrameCount"});
  ASSERT_TRUE(frames.ok() && !frames.raised()) << frames.describe();
  EXPECT_EQ(host().unbox(frames.value()).asInt64(), 1);

  // The key travels as the property's parameter and the number as the assigned value.
  const host::CallResult assigned =
      host().assign(gif, "valueForProperty", {"NSImageGamma"}, host::Value(0.45));
  ASSERT_TRUE(assigned.ok() && !assigned.raised()) << assigned.describe();
  // The value is first read from the native bitmap, so a fault in the host's getter cannot hide
  // one in the assignment. The host's getter follows on its own.
  NSNumber* stored = objc_cast<NSNumber>(native->valueForProperty(NSImageGamma));
  ASSERT_NE(stored, nullptr);
  EXPECT_DOUBLE_EQ(stored->doubleValue(), 0.45);
  const host::CallResult read = Call(gif, "valueForProperty", {"NSImageGamma"});
  ASSERT_TRUE(read.ok()) << read.describe();
  EXPECT_DOUBLE_EQ(host().unbox(read.value()).asDouble(), 0.45);

  // An unknown key or a null one reads as nil.
  for (const host::Value& key : {host::Value("NoSuchProperty"), host::Value::string(nullptr)}) {
    // Both keys must read as nil without an exception, so host code can ask for a property without
    // knowing whether it is there.
    const host::CallResult none = Call(gif, "valueForProperty", {key});
    ASSERT_TRUE(none.ok() && !none.raised()) << none.describe();
    EXPECT_TRUE(host().unbox(none.value()).isNil());
  }
  // Assigning under a null key must not raise either.
  const host::CallResult ignored = host().assign(gif, "valueForProperty", {host::Value::string(nullptr)}, 1);
  EXPECT_TRUE(ignored.ok() && !ignored.raised()) << ignored.describe();
}

// The expected text is taken from the system's constant at run time, not from the member's name,
// since the two need not be spelled alike.
TEST_F(ImageRepTest, KeysAreTheTextsOfTheirConstants) {
  const std::pair<const char*, NSString*> keys[] = {
      {"NSImageCompressionMethod", NSImageCompressionMethod},
      {"NSImageCompressionFactor", NSImageCompressionFactor},
      {"NSImageDitherTransparency", NSImageDitherTransparency},
      {"NSImageRGBColorTable", NSImageRGBColorTable},
      {"NSImageInterlaced", NSImageInterlaced},
      {"NSImageColorSyncProfileData", NSImageColorSyncProfileData},
      {"NSImageFrameCount", NSImageFrameCount},
      {"NSImageCurrentFrame", NSImageCurrentFrame},
      {"NSImageCurrentFrameDuration", NSImageCurrentFrameDuration},
      {"NSImageLoopCount", NSImageLoopCount},
      {"NSImageGamma", NSImageGamma},
      {"NSImageProgressive", NSImageProgressive},
      {"NSImageEXIFData", NSImageEXIFData},
      {"NSImageFallbackBackgroundColor", NSImageFallbackBackgroundColor},
  };
  for (const auto& [name, constant] : keys) {
    SCOPED_TRACE(name);
    const host::CallResult key = SharedOf(kBitmapClass, name);
    ASSERT_TRUE(key.ok() && !key.raised()) << key.describe();
    EXPECT_EQ(key.value().asString(), constant->UTF8String());
  }
}

TEST_F(ImageRepTest, CompressionAndColourSpace) {
  const host::Value bitmap = BitmapFromData();
  NSBitmapImageRep* native = BitmapOf(bitmap);
  ASSERT_NE(native, nullptr);
  // The native bitmap gives the expected answer, so the test does not fix which compressions the
  // system allows.
  for (const NSTIFFCompression compression :
       {NSTIFFCompressionNone, NSTIFFCompressionLZW, NSTIFFCompressionCCITTFAX4, NSTIFFCompressionJPEG}) {
    const host::CallResult answer =
        Call(bitmap, "canBeCompressedUsing", {host::Value::integer(static_cast<std::intptr_t>(compression))});
    ASSERT_TRUE(answer.ok()) << answer.describe();
    EXPECT_EQ(answer.value().asBool(), native->canBeCompressedUsing(compression)) << compression;
  }

  const host::CallResult space = host().get(bitmap, "colorSpace");
  ASSERT_TRUE(space.ok() && !space.raised()) << space.describe();
  ASSERT_EQ(host().className(space.value()), "NSColorSpaceQRX");
  // The host object must hold the bitmap's own colour space, which a comparison of pointers shows.
  EXPECT_EQ(reinterpret_cast<NSColorSpace*>(SlotOf(space.value())), native->colorSpace());

  // Retagging with the space the bitmap already has leaves its colours as they are, so the result
  // must keep the width and still show red over blue.
  const host::CallResult retagged = Call(bitmap, "bitmapImageRepByRetaggingWithColorSpace", {space.value()});
  ASSERT_TRUE(retagged.ok() && !retagged.raised()) << retagged.describe();
  ASSERT_EQ(host().className(retagged.value()), kBitmapClass);
  NSBitmapImageRep* copy = BitmapOf(retagged.value());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->pixelsWide(), kTestWidth);
  ExpectRedOverBlue(copy);
}

}  // namespace
}  // namespace qrxtest
