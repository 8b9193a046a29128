// NSImageRepQRX's own members, through bitmap objects and empty ones: the
// geometry accessors, the size object, canInitWithData, the hooks, and
// NSImageQRX handing out its representations as the most specific class.
#include "ImageRepTest.h"

#include <AppKit/NSImageRep.h>

#include <fstream>
#include <iterator>

namespace qrxtest {
namespace {

TEST_F(ImageRepTest, GeometryAccessorsReadAndWriteTheRepresentation) {
  const host::Value bitmap = BitmapFromData();
  ASSERT_FALSE(bitmap.isNil());
  NSBitmapImageRep* native = BitmapOf(bitmap);
  ASSERT_NE(native, nullptr);

  // Each row holds a pointer to the native getter beside the host's property name. A value written
  // through the host can then be read back without going through the host again.
  struct IntegerRow {
    const char* property;
    NSInteger (NSImageRep::*read)() const;
    std::int64_t expected, assigned;
  };
  // The third number is what the test data should give, the fourth what is then assigned. For
  // bitsPerSample that is 8 read first and 16 written.
  const IntegerRow integers[] = {
      {"pixelsWide", &NSImageRep::pixelsWide, kTestWidth, 40},
      {"pixelsHigh", &NSImageRep::pixelsHigh, kTestHeight, 30},
      {"bitsPerSample", &NSImageRep::bitsPerSample, 8, 16},
  };
  for (const IntegerRow& row : integers) {
    SCOPED_TRACE(row.property);
    const host::CallResult read = host().get(bitmap, row.property);
    ASSERT_TRUE(read.ok() && !read.raised()) << read.describe();
    EXPECT_EQ(read.value().asInt64(), row.expected);
    ASSERT_TRUE(host().set(bitmap, row.property, host::Value::integer(row.assigned)).ok());
    // The assignment is checked on the native object, so a setter that only remembered the value
    // on the host side would fail.
    EXPECT_EQ((native->*row.read)(), row.assigned);
  }
  const host::CallResult alpha = host().get(bitmap, "hasAlpha");
  ASSERT_TRUE(alpha.ok()) << alpha.describe();
  // Compared with the native answer because the starting value depends on the decoded image. The
  // assignments that follow use fixed values instead.
  EXPECT_EQ(alpha.value().asBool(), native->hasAlpha());
  ASSERT_TRUE(host().set(bitmap, "hasAlpha", false).ok());
  EXPECT_FALSE(native->hasAlpha());
  ASSERT_TRUE(host().set(bitmap, "isOpaque", true).ok());
  EXPECT_TRUE(native->isOpaque());
  const host::CallResult opaque = host().get(bitmap, "isOpaque");
  EXPECT_TRUE(opaque.ok() && opaque.value().asBool()) << opaque.describe();

  const host::CallResult space = host().get(bitmap, "colorSpaceName");
  ASSERT_TRUE(space.ok()) << space.describe();
  EXPECT_EQ(space.value().asString(), native->colorSpaceName()->UTF8String());
  ASSERT_TRUE(host().set(bitmap, "colorSpaceName", "NSCalibratedWhiteColorSpace").ok());
  ASSERT_NE(native->colorSpaceName(), nullptr);
  // The text is compared, not the pointer, since the native string need not be the object that the
  // setter passed in.
  EXPECT_STREQ(native->colorSpaceName()->UTF8String(), "NSCalibratedWhiteColorSpace");
}

TEST_F(ImageRepTest, SizeIsANewObjectEachTimeAndTakesEffectWhenAssigned) {
  const host::Value bitmap = BitmapFromData();
  NSBitmapImageRep* native = BitmapOf(bitmap);
  ASSERT_NE(native, nullptr);
  const host::CallResult first = host().get(bitmap, "size");
  const host::CallResult second = host().get(bitmap, "size");
  ASSERT_TRUE(first.ok() && second.ok()) << first.describe();
  ASSERT_EQ(host().className(first.value()), "NSSizeQRX");
  // Each read has to create its own object. If two reads shared one, a change made through the
  // first would show up in the second.
  EXPECT_NE(first.value().object(), second.value().object());
  EXPECT_EQ(SizeIn(first.value()).width, native->size().width);
  EXPECT_EQ(SizeIn(first.value()).height, native->size().height);

  // Changing the object changes nothing until it is assigned back.
  auto* floats =
      reinterpret_cast<float*>(reinterpret_cast<char*>(first.value().object()) + host::kInstanceDataOffset);
  // 12.5 and 7.25 are exact in binary, so they survive the way from float to double and back and
  // can be compared for equality.
  floats[0] = 12.5f;
  floats[1] = 7.25f;
  EXPECT_NE(native->size().width, 12.5f);
  ASSERT_TRUE(host().set(bitmap, "size", first.value()).ok());
  EXPECT_EQ(native->size().width, 12.5f);
  EXPECT_EQ(native->size().height, 7.25f);
  const host::CallResult width = host().get(bitmap, "width");
  const host::CallResult height = host().get(bitmap, "height");
  ASSERT_TRUE(width.ok() && height.ok());
  EXPECT_DOUBLE_EQ(width.value().asDouble(), 12.5);
  EXPECT_DOUBLE_EQ(height.value().asDouble(), 7.25);

  // Doubles from the host are narrowed to floats.
  ASSERT_TRUE(Call(bitmap, "setSize", {100.75, 50.5}).ok());
  // 100.75 and 50.5 also fit a float exactly, so narrowing loses nothing and the comparison needs
  // no tolerance.
  EXPECT_EQ(native->size().width, 100.75f);
  EXPECT_EQ(native->size().height, 50.5f);

  // Assigning nil is not ignored: it sets the size to 0 by 0. The size was 100.75 by 50.5 just
  // before, so the zeros can only come from this assignment.
  ASSERT_TRUE(host().set(bitmap, "size", host::Value()).ok());
  EXPECT_EQ(native->size().width, 0.0f);
  EXPECT_EQ(native->size().height, 0.0f);
}

TEST_F(ImageRepTest, AnEmptyObjectAnswersZeroAndIgnoresAssignments) {
  // The base class and two subclasses are tried, because the subclasses inherit these accessors
  // and must cope with a missing native object in the same way.
  for (const char* className : {"NSImageRepQRX", "NSBitmapImageRepQRX", "NSPDFImageRepQRX"}) {
    SCOPED_TRACE(className);
    const host::CallResult made = host().construct(className);
    ASSERT_TRUE(made.ok() && !made.raised()) << made.describe();
    const host::Value empty = made.value();
    EXPECT_EQ(HandleOf(empty), 0);
    for (const char* property : {"pixelsWide", "pixelsHigh", "bitsPerSample"}) {
      const host::CallResult read = host().get(empty, property);
      EXPECT_TRUE(read.ok() && !read.raised() && read.value().asInt64() == 0) << property << read.describe();
    }
    for (const char* property : {"width", "height"}) {
      const host::CallResult read = host().get(empty, property);
      EXPECT_TRUE(read.ok() && read.value().asDouble() == 0) << property << read.describe();
    }
    const host::CallResult size = host().get(empty, "size");
    ASSERT_TRUE(size.ok()) << size.describe();
    EXPECT_EQ(SizeIn(size.value()).width, 0.0f);
    const host::CallResult name = host().get(empty, "colorSpaceName");
    ASSERT_TRUE(name.ok()) << name.describe();
    // A null string, which is not the same as a string of length 0.
    EXPECT_EQ(name.value().string(), nullptr);
    // Writing to an empty object succeeds but has no effect. The handle is checked again
    // afterwards to show that no representation was created on the way.
    EXPECT_TRUE(host().set(empty, "pixelsWide", host::Value::integer(5)).ok());
    EXPECT_TRUE(Call(empty, "setSize", {1.0, 2.0}).ok());
    EXPECT_EQ(HandleOf(empty), 0);
  }
}

// A plain representation keeps the name it is given (a bitmap answers with
// the name of its own pixels).
TEST_F(ImageRepTest, AColorSpaceNameCanBeSetAndCleared) {
  const host::Value rep = NewObject("NSImageRepQRX");
  // The object starts with the one reference that alloc gives. The test never releases it, because
  // the host object takes that reference over. The raw pointer is valid only as long as rep lives.
  NSImageRep* native = NSImageRep::alloc()->init();
  ASSERT_NE(native, nullptr);
  // The object takes over the reference of the creation.
  ASSERT_TRUE(host().set(rep, "Handle", host::Value::integer(reinterpret_cast<std::intptr_t>(native))).ok());
  ASSERT_TRUE(host().set(rep, "colorSpaceName", "NSDeviceRGBColorSpace").ok());
  ASSERT_NE(native->colorSpaceName(), nullptr);
  EXPECT_STREQ(native->colorSpaceName()->UTF8String(), "NSDeviceRGBColorSpace");
  const host::CallResult named = host().get(rep, "colorSpaceName");
  ASSERT_TRUE(named.ok()) << named.describe();
  EXPECT_EQ(named.value().asString(), "NSDeviceRGBColorSpace");

  // Null has to reach the native object as null. Turning it into an empty string on the way would
  // fail both checks below.
  ASSERT_TRUE(host().set(rep, "colorSpaceName", host::Value::string(nullptr)).ok());
  EXPECT_EQ(native->colorSpaceName(), nullptr);
  const host::CallResult cleared = host().get(rep, "colorSpaceName");
  ASSERT_TRUE(cleared.ok()) << cleared.describe();
  EXPECT_EQ(cleared.value().string(), nullptr);
}

// A file kept in tests/data/codecs.
std::vector<std::uint8_t> DataFile(const std::string& name) {
  // Opened as binary so that no byte is translated. A file that cannot be opened gives an empty
  // vector and no error here; the failure then shows in the row that expected true.
  std::ifstream in(std::string(QRX_SOURCE_DIR) + "/tests/data/codecs/" + name, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(ImageRepTest, CanInitWithDataAsksTheNativeClass) {
  struct Row {
    const char* what;
    host::Value data;
    bool expected;
  };
  // The arguments of TestImage are bitmap file types as in the class constants: 4 is NSPNGFileType
  // and 0 is NSTIFFFileType. The last two rows cover data that no class reads and no data at all;
  // both must answer false without an exception.
  const Row rows[] = {
      {"PNG", Block(TestImage(4)), true},
      {"TIFF", Block(TestImage(0)), true},
      {"HEIC", Block(DataFile("heif/halves.heic")), true},
      {"AVIF", Block(DataFile("heif/halves.avif")), true},
      {"WebP", Block(DataFile("webp/lossy.webp")), true},
      {"text", Block({'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}), false},
      {"nil", host::Value(), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const host::CallResult answer = SharedOf("NSImageRepQRX", "canInitWithData", {row.data});
    ASSERT_TRUE(answer.ok() && !answer.raised()) << answer.describe();
    EXPECT_EQ(answer.value().asBool(), row.expected);
  }
}

TEST_F(ImageRepTest, TheDestructorReleasesTheRepresentationAndItsEntry) {
  // Declared outside the block so that it outlives the host object and can still be asked for its
  // count afterwards.
  NSRef<NSBitmapImageRep> kept;
  {
    const host::Value bitmap = BitmapFromData();
    kept = NSRef<NSBitmapImageRep>::retain(BitmapOf(bitmap));
    ASSERT_TRUE(kept);
    // One reference belongs to the host object and one to kept. When the block ends the first is
    // given up, which leaves 1.
    EXPECT_EQ(kept->retainCount(), 2u);
  }
  EXPECT_EQ(kept->retainCount(), 1u);
  if (Registry()) {
    // The lookup uses the address as its key. Because kept still holds the object, that address
    // cannot have been reused for another one, so an entry found here would be a stale one.
    EXPECT_EQ(CFDictionaryGetValue(Registry(), kept.get()), nullptr);
  }
}

TEST_F(ImageRepTest, ImageRepresentationsAreBitmapObjects) {
  const host::Value image = LoadedImage();
  const host::CallResult reps = Call(image, "representations");
  ASSERT_TRUE(reps.ok() && !reps.raised()) << reps.describe();
  const std::vector<host::Value> elements = host().elements(reps.value());
  // The count is fixed before anything is added, so that the 2 checked at the end means exactly
  // one more representation.
  ASSERT_EQ(elements.size(), 1u);
  EXPECT_EQ(host().className(elements[0]), "NSBitmapImageRepQRX");
  const host::CallResult wide = host().get(elements[0], "pixelsWide");
  ASSERT_TRUE(wide.ok()) << wide.describe();
  EXPECT_EQ(wide.value().asInt64(), kTestWidth);
  // Declared by the bitmap class and not by the base. The exact number depends on how the image
  // was decoded, so only a positive one is required.
  const host::CallResult bpp = host().get(elements[0], "bitsPerPixel");
  ASSERT_TRUE(bpp.ok()) << bpp.describe();
  EXPECT_GT(bpp.value().asInt64(), 0);

  // And an image takes a bitmap object as its representation.
  const host::Value bitmap = BitmapFromData(0);
  // The call's own success says little, so the effect is read from the image: its count has to go
  // from 1 to 2.
  ASSERT_TRUE(Call(image, "addRepresentation", {bitmap}).ok());
  const host::CallResult count = host().get(image, "RepresentationsCount");
  ASSERT_TRUE(count.ok());
  EXPECT_EQ(count.value().asInt64(), 2);
}

// A representation of a native class without a host class of its own comes
// out as an NSImageRepQRX object; a native exception in one of its getters
// gives 0, one log line and (with the companion) a host exception.
TEST_F(ImageRepTest, APrivateRepresentationIsABaseObjectAndItsExceptionsReachTheHost) {
  // The probe data leads to a representation whose width getter raises. The handle is checked next
  // because the result of construct is used here without testing it.
  const host::Value image = host().construct("NSImageQRX", {Block(ProbeData("extent-raise"))}).value();
  ASSERT_NE(HandleOf(image), 0);
  const host::CallResult reps = Call(image, "representations");
  ASSERT_TRUE(reps.ok() && !reps.raised()) << reps.describe();
  const std::vector<host::Value> elements = host().elements(reps.value());
  ASSERT_EQ(elements.size(), 1u);
  EXPECT_EQ(host().className(elements[0]), "NSImageRepQRX");
  // Drops what was logged up to here, so the comparison below sees only the line that the width
  // getter writes.
  TakeLog();
  const host::CallResult wide = host().get(elements[0], "pixelsWide");
  // The call still counts as ok although the getter raised, and it delivers 0. Whether the host
  // sees an exception is a separate matter, checked last.
  ASSERT_TRUE(wide.ok()) << wide.error();
  EXPECT_EQ(wide.value().asInt64(), 0);
  EXPECT_EQ(TakeLog(),
            std::vector<std::string>{"A NSGenericException: the probe has no width, Info: (null)"});
  // The exception reaches the host exactly when the companion is present. Without it, the 0 and
  // the log line are the only signs.
  EXPECT_EQ(wide.raised(), CompanionPresent());
  // The other accessors still answer.
  const host::CallResult high = host().get(elements[0], "pixelsHigh");
  EXPECT_TRUE(high.ok() && !high.raised()) << high.describe();
}

}  // namespace
}  // namespace qrxtest
