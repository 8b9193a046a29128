// The Core Foundation and Core Graphics wrappers: the marker their
// constructor hook writes, the object in word 0 that their destructor gives
// back, and their members.
#include "CompanionTest.h"

#include <CoreFoundation/CFString.h>
#include <CoreGraphics/CGBitmapContext.h>
#include <CoreGraphics/CGColorSpace.h>
#include <CoreGraphics/CGImage.h>
#include <Foundation/NSString.h>

#include <cstring>

namespace {

using companion_test::CompanionTest;
using companion_test::SetWord;
using companion_test::WordOf;

// Checks the wrappers that share one layout, with the object in word 0 and the marker in word 2,
// by comparing those words and the object's retain count with what the host members answer. Some
// tests store a retained object in word 0 by hand, as a plugin would; others obtain wrappers
// through shared methods such as FromHandle. Counts are read while a wrapper lives and again after
// its scope has closed, which shows whether its reference was given back.
constexpr std::uintptr_t kMarker = 0x52424346;

// Classes whose constructor hook must write the marker and whose destructor must release word 0. A
// class with the same layout belongs in this list.
const char* const kCFLayoutClasses[] = {
    "CFObjectQRX",
    "CFURLQRX",
    "CFDictionaryQRX",
    "CFStringQRX",
    "CFNumberQRX",
    "CFArrayQRX",
    "CFBooleanQRX",
    "CFBinaryDataQRX",
    "CFCharacterSetQRX",
    "CFBundleQRX",
    "CFSetQRX",
    "CFBagQRX",
    "CFUUIDQRX",
    "CFTimeZoneQRX",
    "CFDateQRX",
    "CFAttributedStringQRX",
    "CFErrorQRX",
    "CTFontQRX",
    "CTFontCollectionQRX",
    "CTFrameQRX",
    "CTFramesetterQRX",
    "CTGlyphInfoQRX",
    "CTLineQRX",
    "CTParagraphStyleQRX",
    "CTRunQRX",
    "CTTypesetterQRX",
    "CTRunDelegateQRX",
    "CGImageQRX",
    "CGColorSpaceQRX",
};

// A 3 x 2 image, with one reference for the caller.
CGImageRef MakeImage() {
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  // With null data and 0 bytes per row, Core Graphics allocates the pixels and works out the row
  // length itself.
  CGContextRef context = CGBitmapContextCreate(nullptr, 3, 2, 8, 0, space, kCGImageAlphaPremultipliedLast);
  CGImageRef image = CGBitmapContextCreateImage(context);
  // The image does not depend on the context or the space, so both can go and the caller is left
  // with one reference to release.
  CGContextRelease(context);
  CGColorSpaceRelease(space);
  return image;
}

// The object a plugin stores in word 0 comes back when the wrapper goes, as
// in the conversion of native objects to host values.
TEST_F(CompanionTest, WrappersCarryTheMarkerAndGiveTheirObjectBack) {
  // One native object serves all the classes in turn. Its count must be back at 1 after each pass,
  // so a lost or doubled release shows up under the name of the class that caused it.
  NSRef<NSObject> native = NSRef<NSObject>::adopt(NSObject::alloc()->init());
  for (const char* name : kCFLayoutClasses) {
    SCOPED_TRACE(name);
    {
      host::Value wrapper = make(name);
      // The marker's bytes are 0x52 R, 0x42 B, 0x43 C and 0x46 F. A little-endian machine stores
      // the lowest byte first, so memory reads FCBR from byte 16, where word 2 begins with 8-byte
      // words.
      EXPECT_EQ(WordOf(wrapper, 2), kMarker);
      // The four letters RBCF, the first in the most significant byte.
      EXPECT_EQ(std::memcmp(companion_test::Data(wrapper) + 16, "FCBR", 4), 0);
      EXPECT_EQ(WordOf(wrapper, 0), 0u);
      // The extra reference is handed to the wrapper, so the test must not release it itself.
      SetWord(wrapper, 0, reinterpret_cast<std::uintptr_t>(CFRetain(native.get())));
      EXPECT_EQ(native->retainCount(), 2u);
    }
    // The wrapper went with the block above, and its destructor gave back the stored reference.
    EXPECT_EQ(native->retainCount(), 1u);
  }
  // An empty wrapper goes without trouble too.
  EXPECT_FALSE(make("CFObjectQRX").isNil());
}

TEST_F(CompanionTest, CFObjectMembersDescribeTheObject) {
  NSRef<NSString> text =
      NSRef<NSString>::adopt(CFStringCreateWithCString(nullptr, "Grüße", kCFStringEncodingUTF8));
  host::Value wrapper = make("CFStringQRX");
  // The text and the wrapper each need a reference of their own, because both give one back at the
  // end of the test.
  SetWord(wrapper, 0, reinterpret_cast<std::uintptr_t>(CFRetain(text.get())));
  EXPECT_EQ(host().get(wrapper, "Handle").get().asUInt64(), reinterpret_cast<std::uintptr_t>(text.get()));
  EXPECT_EQ(host().get(wrapper, "TypeID").get().asInt64(), static_cast<std::int64_t>(CFStringGetTypeID()));
  EXPECT_EQ(host().get(wrapper, "Description").get().asString(), "Grüße");
  // Assigning a raw Handle would bypass the reference the wrapper owns.
  EXPECT_FALSE(host().set(wrapper, "Handle", host::Value::integer(0)).ok());
  // The refused assignment must also leave the slot as it was.
  EXPECT_EQ(WordOf(wrapper, 0), reinterpret_cast<std::uintptr_t>(text.get()));

  // With word 0 empty, the members answer 0 and an empty string.
  host::Value empty = make("CFObjectQRX");
  EXPECT_EQ(host().get(empty, "TypeID").get().asInt64(), 0);
  EXPECT_TRUE(host().get(empty, "Description").get().asString().empty());
}

TEST_F(CompanionTest, CGImageFromHandleHoldsItsOwnReference) {
  CGImageRef image = MakeImage();
  ASSERT_NE(image, nullptr);
  // The handle is just the address as an integer and carries no reference.
  const auto handle = host::Value::integer(reinterpret_cast<std::intptr_t>(image));
  {
    host::CallResult wrapped = host().callShared("CGImageQRX", "FromHandle", {handle});
    ASSERT_TRUE(wrapped.ok() && !wrapped.raised()) << wrapped.describe();
    const host::Value& wrapper = wrapped.value();
    EXPECT_EQ(host().className(wrapper), "CGImageQRX");
    EXPECT_EQ(WordOf(wrapper, 0), reinterpret_cast<std::uintptr_t>(image));
    EXPECT_EQ(WordOf(wrapper, 2), kMarker);
    // One reference belongs to this test and one was added by FromHandle.
    EXPECT_EQ(CFGetRetainCount(image), 2);
    EXPECT_EQ(host().get(wrapper, "Width").get().asInt64(), 3);
    EXPECT_EQ(host().get(wrapper, "Height").get().asInt64(), 2);
    EXPECT_EQ(host().get(wrapper, "Handle").get().asInt64(), handle.asInt64());
  }
  // The wrapper has gone and left the test's reference alone, which the next line releases.
  EXPECT_EQ(CFGetRetainCount(image), 1);
  CGImageRelease(image);

  host::Value empty = make("CGImageQRX");
  EXPECT_EQ(host().get(empty, "Width").get().asInt64(), 0);
}

struct BadHandle {
  const char* cls;
  const char* exception;
  const char* message;
  // Chooses the handle: 0 when true, else the address of a live string, which is an object but of
  // the wrong class.
  bool zero;
};

TEST_F(CompanionTest, FromHandleRefusesZeroAndObjectsOfAnotherClass) {
  NSRef<NSString> notAnImage = NSRef<NSString>::adopt(NSString::alloc()->initWithUTF8String("no"));
  const BadHandle cases[] = {
      {"CGImageQRX", "NilObjectException", "Handle is zero", true},
      {"CGImageQRX", "IllegalCastException", "Handle is not a CGImage", false},
      {"CGColorSpaceQRX", "NilObjectException", "Handle is zero", true},
      {"CGColorSpaceQRX", "IllegalCastException", "Handle is not a CGColorSpace", false},
  };
  for (const BadHandle& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + ": " + c.message);
    const auto handle = host::Value::integer(c.zero ? 0 : reinterpret_cast<std::intptr_t>(notAnImage.get()));
    host::CallResult r = host().callShared(c.cls, "FromHandle", {handle});
    // A raised host exception still counts as a completed call, so ok and raised are checked
    // separately.
    ASSERT_TRUE(r.ok()) << r.describe();
    ASSERT_TRUE(r.raised());
    EXPECT_EQ(r.exception()->className, c.exception);
    EXPECT_EQ(r.exception()->message, c.message);
    EXPECT_TRUE(r.value().isNil());
  }
  // The refused handles must not have cost or gained the string a reference.
  EXPECT_EQ(notAnImage->retainCount(), 1u);
}

struct SpaceRow {
  const char* method;
  std::vector<host::Value> args;
  std::int64_t model;
  std::int64_t components;
  // The device spaces have no name, so their rows expect an empty string.
  const char* name;
};

TEST_F(CompanionTest, CGColorSpacesAreMadeAndDescribed) {
  const SpaceRow rows[] = {
      {"CreateDeviceRGB", {}, kCGColorSpaceModelRGB, 3, ""},
      {"CreateDeviceGray", {}, kCGColorSpaceModelMonochrome, 1, ""},
      {"CreateWithName", {"kCGColorSpaceGenericRGB"}, kCGColorSpaceModelRGB, 3, "kCGColorSpaceGenericRGB"},
      {"CreateWithName",
       {"kCGColorSpaceGenericGray"},
       kCGColorSpaceModelMonochrome,
       1,
       "kCGColorSpaceGenericGray"},
  };
  for (const SpaceRow& row : rows) {
    SCOPED_TRACE(std::string(row.method) + (row.args.empty() ? "" : " " + row.args[0].asString()));
    host::CallResult made = host().callShared("CGColorSpaceQRX", row.method, row.args);
    ASSERT_TRUE(made.ok() && !made.raised()) << made.describe();
    const host::Value& space = made.value();
    ASSERT_EQ(host().className(space), "CGColorSpaceQRX");
    EXPECT_EQ(host().get(space, "Model").get().asInt64(), row.model);
    EXPECT_EQ(host().get(space, "NumberOfComponents").get().asInt64(), row.components);
    EXPECT_EQ(host().get(space, "Name").get().asString(), row.name);
  }
}

TEST_F(CompanionTest, CGColorSpaceByNameRefusesEmptyAndUnknownNames) {
  host::CallResult unknown = host().callShared("CGColorSpaceQRX", "CreateWithName", {"no such space"});
  ASSERT_TRUE(unknown.ok()) << unknown.describe();
  // An unknown name gives nil quietly, whereas the empty name below raises an exception.
  EXPECT_FALSE(unknown.raised());
  EXPECT_TRUE(unknown.value().isNil());

  host::CallResult empty = host().callShared("CGColorSpaceQRX", "CreateWithName", {""});
  ASSERT_TRUE(empty.raised()) << empty.describe();
  EXPECT_EQ(empty.exception()->className, "NilObjectException");
  EXPECT_EQ(empty.exception()->message, "String is empty");
}

TEST_F(CompanionTest, CGColorSpaceFromHandleWrapsThatSpace) {
  CGColorSpaceRef space = CGColorSpaceCreateDeviceGray();
  host::CallResult wrapped = host().callShared(
      "CGColorSpaceQRX", "FromHandle", {host::Value::integer(reinterpret_cast<std::intptr_t>(space))});
  ASSERT_TRUE(wrapped.ok() && !wrapped.raised()) << wrapped.describe();
  EXPECT_EQ(WordOf(wrapped.value(), 0), reinterpret_cast<std::uintptr_t>(space));
  EXPECT_EQ(host().get(wrapped.value(), "Model").get().asInt64(), kCGColorSpaceModelMonochrome);
  // Gives back the reference from the create call; the wrapper is still alive and holds its own
  // until the test ends.
  CGColorSpaceRelease(space);
}

}  // namespace
