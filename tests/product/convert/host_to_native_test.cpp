// Host values as native objects.
#include "ObjectsTest.h"

#include <AppKit/NSColor.h>
#include <AppKit/NSImage.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreGraphics/CGColorSpace.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSCalendarDate.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSValue.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>

namespace {

using HostToNativeTest = ObjectsTest;
using HostToNativeWithoutCompanionTest = WithoutCompanionTest;

// The text is read as UTF-8, so the tests below write non-ASCII characters as byte escapes, such
// as \xC3\xAA for one two-byte character. The caller gets no ownership and must not release the
// string.
NSString* Str(const char* text) {
  return NSString::stringWithUTF8String(text);
}

// An object of another class gives a marker text, so a wrong result shows up as a readable
// mismatch instead of a call through a null pointer.
std::string TextOf(NSObject* object) {
  auto* string = objc_cast<NSString>(object);
  return string ? string->UTF8String() : "<not a string>";
}

// Passes on the object inside the value, so boxed scalars, dates, arrays and dictionaries go
// through the same entry point.
NSObject* FromVariant(const host::Value& value) {
  return GetVariantAsNSObject(value.object());
}

TEST_F(HostToNativeTest, VariantsBecomeNumbersAndStringsOfTheirType) {
  // Each row carries its own check, because the expected result differs in kind: a number's value,
  // its type code, the identity of a constant, or text.
  const struct {
    const char* name;
    host::ObjectRef variant;
    std::function<void(NSObject*)> check;
  } cases[] = {
      {"Int32 7", host().variant(host::Value::int32(7)),
       [](NSObject* o) { EXPECT_EQ(objc_cast<NSNumber>(o)->longLongValue(), 7); }},
      {"Int64 2^40", host().variant(host::Value::int64(std::int64_t{1} << 40)),
       [](NSObject* o) { EXPECT_EQ(objc_cast<NSNumber>(o)->longLongValue(), std::int64_t{1} << 40); }},
      {"Single 0.5", host().variant(host::Value::single(0.5f)),
       [](NSObject* o) {
         // 0.5 is exact both as a float and as a double, so the value alone could not show that
         // the single precision was kept. The type code can.
         EXPECT_STREQ(objc_cast<NSNumber>(o)->objCType(), "f");
         EXPECT_EQ(objc_cast<NSNumber>(o)->floatValue(), 0.5f);
       }},
      {"Double", host().variant(host::Value(-3.25)),
       [](NSObject* o) {
         // The counterpart of the Single row: -3.25 also fits a float exactly, so only the type
         // code "d" proves that the number was not narrowed.
         EXPECT_STREQ(objc_cast<NSNumber>(o)->objCType(), "d");
         EXPECT_EQ(objc_cast<NSNumber>(o)->doubleValue(), -3.25);
       }},
      {"Currency", host().variant(host::Value(1.5), host::kTypeCurrency),
       [](NSObject* o) { EXPECT_EQ(objc_cast<NSNumber>(o)->doubleValue(), 1.5); }},
      {"Color", host().variant(host::Value::color(0x00FF8000)),
       [](NSObject* o) { EXPECT_EQ(objc_cast<NSNumber>(o)->longLongValue(), 0x00FF8000); }},
      {"Boolean true", host().variant(host::Value(true)), [](NSObject* o) { EXPECT_EQ(o, kCFBooleanTrue); }},
      {"Boolean false", host().variant(host::Value(false)),
       [](NSObject* o) { EXPECT_EQ(o, kCFBooleanFalse); }},
      {"String", host().variant(host::Value("abc")), [](NSObject* o) { EXPECT_EQ(TextOf(o), "abc"); }},
      {"empty String", host().variant(host::Value("")), [](NSObject* o) { EXPECT_EQ(TextOf(o), ""); }},
      {"CString", host().variant(host::Value("c"), host::kTypeCString),
       [](NSObject* o) { EXPECT_EQ(TextOf(o), "c"); }},
      {"Text", host().variant(host::Value(host().text("t\xC3\xAA"))),
       [](NSObject* o) { EXPECT_EQ(TextOf(o), "t\xC3\xAA"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The row's reference keeps the variant alive; get() merely lends the pointer for the call.
    NSObject* native = GetVariantAsNSObject(c.variant.get());
    // Must stop the test on nil, since the number checks call straight through the result of their
    // cast.
    ASSERT_NE(native, nullptr);
    // The two Boolean rows compare pointers: the result has to be the shared Core Foundation
    // constant itself, and a number equal to 1 or 0 would not pass.
    c.check(native);
  }
  // Nil in gives nil out, so callers may pass an empty variant reference without testing it first.
  EXPECT_EQ(GetVariantAsNSObject(nullptr), nullptr);
}

TEST_F(HostToNativeTest, DateVariantsBecomeCalendarDates) {
  // The six fields all differ, so two fields swapped on the way, such as the month 7 and the hour
  // 8, would be noticed.
  const host::Value date(host().date({2012, 7, 14, 8, 5, 9}));
  auto* native = objc_cast<NSCalendarDate>(FromVariant(date));
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(native->yearOfCommonEra(), 2012);
  EXPECT_EQ(native->monthOfYear(), 7);
  EXPECT_EQ(native->dayOfMonth(), 14);
  EXPECT_EQ(native->hourOfDay(), 8);
  EXPECT_EQ(native->minuteOfHour(), 5);
  EXPECT_EQ(native->secondOfMinute(), 9);
}

TEST_F(HostToNativeTest, VariantsOfOtherTypeCodesGiveNil) {
  // A variant object whose type code says nil is a different input from the null pointer tested
  // above, yet it has to end in the same result.
  const host::Value nilVariant(host().variant(host::Value(), host::kTypeNil));
  EXPECT_EQ(FromVariant(nilVariant), nullptr);
  // The fixture's own address serves as some non-null pointer; nothing reads through it.
  const host::Value pointer(host().variant(host::Value::pointer(this)));
  EXPECT_EQ(FromVariant(pointer), nullptr);
  // A single Color variant becomes a number, but an array with Color elements has no conversion.
  // The whole array gives nil, not an array with gaps.
  const host::Value colors(host().array(host::kTypeColor, {host::Value::color(1)}));
  EXPECT_EQ(FromVariant(colors), nullptr);
}

// Hosts up to 2015.011 let plugins read the element storage; newer ones
// give each element through the array's get routine.
class HostArraysTest : public HostToNativeTest, public ::testing::WithParamInterface<double> {
 protected:
  // The parameter goes in after the base set-up, so that nothing done there can replace the
  // version under test. It decides which way the elements are read.
  void SetUp() override {
    HostToNativeTest::SetUp();
    rbversion = GetParam();
  }
};

TEST_P(HostArraysTest, ArraysBecomeMutableArraysOfConvertedElements) {
  // Used after the table, as the object element of a mixed array.
  const host::Value block(host().memoryBlock(std::size_t(2)));
  const struct {
    const char* name;
    host::VariantType element;
    std::vector<host::Value> values;
    const char* description;
  } cases[] = {
      {"Int32", host::kTypeInt32, {1, 2, 3}, "(1,2,3)"},
      {"Int64", host::kTypeInt64, {host::Value::int64(std::int64_t{1} << 40)}, "(1099511627776)"},
      {"Single", host::kTypeSingle, {host::Value::single(0.5f)}, "(0.5)"},
      {"Double", host::kTypeDouble, {1.25, -2.0}, "(1.25,-2)"},
      {"Boolean", host::kTypeBoolean, {true, false}, "(1,0)"},
      {"String", host::kTypeString, {"a", "", "c"}, "(a,,c)"},
      {"Text", host::kTypeText, {host::Value(host().text("x")), host::Value(host().text(""))}, "(x,)"},
      {"empty", host::kTypeInt32, {}, "()"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const host::Value array(host().array(c.element, c.values));
    // The cast asks for the mutable class, so an immutable array would fail here.
    auto* native = objc_cast<NSMutableArray>(FromVariant(array));
    ASSERT_NE(native, nullptr);
    // Joins the elements into one text to compare. The doubles 1.25 and -2.0 give "(1.25,-2)", and
    // the strings "a", "" and "c" give "(a,,c)", where the gap shows that the empty string kept
    // its place.
    std::string description = "(";
    for (NSUInteger i = 0; i < native->count(); ++i) {
      NSObject* element = native->objectAtIndex(i);
      if (i) description += ",";
      // Numbers print through stringValue, which turns Booleans into 1 and 0. Anything else must
      // be a string, or the marker text of TextOf ends up in the description.
      auto* number = objc_cast<NSNumber>(element);
      description += number ? number->stringValue()->UTF8String() : TextOf(element);
    }
    EXPECT_EQ(description + ")", c.description);
  }

  // Objects and dates convert one by one; nil keeps its place as NSNull.
  const host::Value objects(host().array(host::kTypeObject, {block, nullptr}));
  // NSArray is enough for the cast here, as the table above has already checked for mutability.
  auto* native = objc_cast<NSArray>(FromVariant(objects));
  ASSERT_NE(native, nullptr);
  // The count must be right before the elements are fetched, because objectAtIndex raises on an
  // index past the end.
  ASSERT_EQ(native->count(), 2u);
  // The two-byte memory block arrives as data, so elements of an object array are converted by
  // their own class.
  EXPECT_NE(objc_cast<NSData>(native->objectAtIndex(0)), nullptr);
  EXPECT_EQ(native->objectAtIndex(1), NSNull::null());
  const host::Value dates(host().array(host::kTypeDate, {host::Value(host().date({2001, 2, 3, 4, 5, 6}))}));
  auto* dateArray = objc_cast<NSArray>(FromVariant(dates));
  ASSERT_NE(dateArray, nullptr);
  ASSERT_EQ(dateArray->count(), 1u);
  auto* date = objc_cast<NSCalendarDate>(dateArray->objectAtIndex(0));
  ASSERT_NE(date, nullptr);
  // The year is enough to show that the right date came through; the other fields have their own
  // test above.
  EXPECT_EQ(date->yearOfCommonEra(), 2001);
}

// 2013.04 lies below the 2015.011 limit and 2016.0 above it, so the suite runs once for each way
// of reading the elements.
INSTANTIATE_TEST_SUITE_P(Versions, HostArraysTest, ::testing::Values(2013.04, 2016.0));

TEST_F(HostToNativeTest, HostValueObjectsBecomeTheirNativeCounterparts) {
  const std::vector<std::uint8_t> bytes = {9, 8, 7};
  // These calls use GetObjectAsNSObject, the entry for plain host objects, where the tests above
  // go through the variant entry.
  const host::Value block(host().memoryBlock(std::span<const std::uint8_t>(bytes)));
  auto* data = objc_cast<NSData>(GetObjectAsNSObject(block.object()));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->length(), 3u);
  EXPECT_EQ(std::memcmp(data->bytes(), bytes.data(), 3), 0);

  // The folder exists but the file does not: a folder item has to give its URL from the path
  // alone, without a file behind it.
  const std::string path = std::filesystem::temp_directory_path().string() + "/qrx_no_such_file.txt";
  const host::Value item(host().folderItem(path));
  auto* url = objc_cast<NSURL>(GetObjectAsNSObject(item.object()));
  ASSERT_NE(url, nullptr);
  EXPECT_EQ(TextOf(url->path()), path);
}

// A host whose class lookup comes late: the first conversion cannot know a
// memory block or a dictionary, but later ones must, not a cached miss.
TEST_F(HostToNativeTest, ClassesTheHostOffersLateAreStillFound) {
  host::Config config;
  config.version = 2013.04;
  // Names the host function that is to become available late; the conversions need it to find the
  // host's classes.
  config.late = {"pluginObjectType"};
  ASSERT_TRUE(host().reset(config));
  // Follows directly on the reset and comes before any host value is made, as in the other tests
  // here that change the host.
  Rebaseline();
  const std::vector<std::uint8_t> bytes = {9, 8, 7};
  const host::Value block(host().memoryBlock(std::span<const std::uint8_t>(bytes)));
  const host::Value dictionary(host().dictionary({{host::Value("k"), host::Value("v")}}));
  // The results of this first round are dropped on purpose. The calls only give the conversion a
  // chance to miss both classes and, wrongly, to remember that.
  GetObjectAsNSObject(block.object());
  GetObjectAsNSObject(dictionary.object());
  // The same objects again: now both classes must be found.
  EXPECT_NE(objc_cast<NSData>(GetObjectAsNSObject(block.object())), nullptr);
  EXPECT_NE(objc_cast<NSDictionary>(GetObjectAsNSObject(dictionary.object())), nullptr);
}

TEST_F(HostToNativeTest, DictionariesConvertBothWaysNestedOnesIncluded) {
  const host::Value inner(host().dictionary({{"x", 1}, {"y", "why"}}));
  // The nested dictionary stands in the middle, with entries before and after it, and the last
  // entry has a nil value.
  const host::Value outer(host().dictionary({{"a", 1.5}, {"inner", inner}, {"b", "bee"}, {"none", nullptr}}));
  auto* native = objc_cast<NSDictionary>(FromVariant(outer));
  ASSERT_NE(native, nullptr);
  // All four entries count, the one with the nil value included.
  ASSERT_EQ(native->count(), 4u);
  EXPECT_EQ(objc_cast<NSNumber>(native->objectForKey(Str("a")))->doubleValue(), 1.5);
  auto* nested = objc_cast<NSDictionary>(native->objectForKey(Str("inner")));
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(TextOf(nested->objectForKey(Str("y"))), "why");
  // The entries after the nested dictionary are read with the outer one's methods.
  EXPECT_EQ(TextOf(native->objectForKey(Str("b"))), "bee");
  // A native dictionary cannot hold nil, so NSNull stands in and the key is kept.
  EXPECT_EQ(native->objectForKey(Str("none")), NSNull::null());

  // And back: the same entries.
  const host::Value back(host::ObjectRef::adopt(NSDictionaryRB(native)));
  // Converts the host copy to native once more, so that both sides can be compared by native
  // equality.
  auto* again = objc_cast<NSDictionary>(FromVariant(back));
  ASSERT_NE(again, nullptr);
  // Equality goes into the values, so the nested dictionary is compared by its entries, and NSNull
  // equals itself.
  EXPECT_TRUE(again->isEqualToDictionary(native));

  const host::Value empty(host().dictionary());
  NSObject* none = FromVariant(empty);
  ASSERT_NE(none, nullptr);
  // Asks for the exact class: an empty host dictionary gives a plain NSDictionary, and an instance
  // of a subclass would fail.
  EXPECT_TRUE(none->isMemberOfClass(NSDictionary::classObject()));
  EXPECT_EQ(NewNSDictionary(nullptr), nullptr);

  // An entry without a key is left out.
  const host::Value nilKey(host().dictionary({{nullptr, 1}, {"kept", 2}}));
  auto* keyed = objc_cast<NSDictionary>(FromVariant(nilKey));
  ASSERT_NE(keyed, nullptr);
  // Two entries went in and one comes out; the value 1 is dropped together with its nil key.
  EXPECT_EQ(keyed->count(), 1u);
  EXPECT_EQ(objc_cast<NSNumber>(keyed->objectForKey(Str("kept")))->intValue(), 2);
}

TEST_F(HostToNativeTest, HostDictionariesThatHoldThemselvesEndWhereTheyRecur) {
  const host::Value dictionary(host().dictionary({{"k", "v"}}));
  // Puts the dictionary into itself under "me", which would make a plain recursive conversion run
  // without end.
  ASSERT_TRUE(host().assign(dictionary, "Value", {"me"}, dictionary).ok());
  auto* native = objc_cast<NSDictionary>(FromVariant(dictionary));
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(TextOf(native->objectForKey(Str("k"))), "v");
  // The inner occurrence becomes NSNull while the entry keeps its key, so the rest of the
  // dictionary still converts.
  EXPECT_EQ(native->objectForKey(Str("me")), NSNull::null());
  // Takes the self-reference out again; otherwise the dictionary would keep itself alive after the
  // test.
  ASSERT_TRUE(host().call(dictionary, "Remove", {"me"}).ok());
}

TEST_F(HostToNativeTest, WrappersGiveTheObjectTheyHold) {
  // Before the first conversion: the rows ask the host for their classes once.
  RegisterWrapperClass("NSImageQRX");
  NSColor* color = NSColor::colorWithDeviceRed(0, 1, 0, 1);
  // The conversion returns a reference the caller owns. Adopting it takes that reference over
  // without adding another.
  const host::Value wrapper(host::ObjectRef::adopt(NewVariantFromNSObject(color)));
  ASSERT_EQ(host().className(wrapper), "NSColorQRX");
  // Compares pointers: the wrapper gives back the very colour it was made from.
  EXPECT_EQ(FromVariant(wrapper), color);

  // This library's own classes: the same image, not a copy.
  NSRef<NSImage> image = NSRef<NSImage>::adopt(NSImage::alloc()->initWithSize(NSSize{2, 2}));
  const host::Value imageWrapper(host::ObjectRef::adopt(NewVariantFromNSObject(image.get())));
  ASSERT_EQ(host().className(imageWrapper), "NSImageQRX");
  EXPECT_EQ(FromVariant(imageWrapper), image.get());

  NSRef<CGColorSpace> space = NSRef<CGColorSpace>::adopt(CGColorSpaceCreateDeviceGray());
  const host::Value cf(host::ObjectRef::adopt(NewVariantFromNSObject(space.get())));
  ASSERT_EQ(host().className(cf), "CFObjectQRX");
  EXPECT_EQ(GetObjectAsNSObject(cf.object()), space.get());

  // The Core Graphics wrappers keep their handle in the first word too.
  const host::Value spaceWrapper(host().newInstance("CGColorSpaceQRX"));
  ASSERT_FALSE(spaceWrapper.isNil());
  // CFRetain gives the wrapper a reference of its own, since the one in space is released when
  // that goes out of scope.
  WrappedObject(spaceWrapper.object()) = CFBridgingObject(CFRetain(space.get()));
  EXPECT_EQ(GetObjectAsNSObject(spaceWrapper.object()), space.get());
}

TEST_F(HostToNativeTest, GeometryObjectsBecomeValues) {
  // A round trip for each structure: native value to host object and back, with the host class
  // checked in between.
  const struct {
    NSValue* value;
    const char* hostClass;
  } cases[] = {
      {NSValue::valueWithSize(NSSize{3, 4}), "NSSizeQRX"},
      {NSValue::valueWithRect(NSRect{{1, 2}, {3, 4}}), "NSRectQRX"},
      {NSValue::valueWithPoint(NSPoint{-5, 6}), "NSPointQRX"},
      {NSValue::valueWithRange(NSMakeRange(10, 20)), "NSRangeQRX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hostClass);
    const host::Value object(host::ObjectRef::adopt(NewVariantFromNSObject(c.value)));
    ASSERT_EQ(host().className(object), c.hostClass);
    auto* back = objc_cast<NSValue>(GetObjectAsNSObject(object.object()));
    ASSERT_NE(back, nullptr);
    // The type code describes the structure, so this fails if, say, a size came back as a point
    // even though both hold two numbers.
    EXPECT_STREQ(back->objCType(), c.value->objCType());
    EXPECT_TRUE(back->isEqualToValue(c.value));
  }
}

// The family's host-object wrapper class, as another component adds it.
REALobject gWrapped = nullptr;
// Has the shape of a method implementation: receiver, selector, then the argument. It records the
// object it was given and returns NSNull as a result that is easy to recognise.
NSObject* Wrap(void*, SEL, REALobject object) {
  gWrapped = object;
  return NSNull::null();
}

TEST_F(HostToNativeTest, OtherHostObjectsGoToTheRunTimesWrapperWhenThereIsOne) {
  // An Int32 array converts through the variant entry, but the plain object entry has no
  // counterpart for it, which makes it a suitable "other" object.
  const host::Value other(host().array(host::kTypeInt32, {1}));
  // The class and method added here would stay in the run time for later tests, so this runs in a
  // process of its own.
  host::testing::RunInChildProcess([&] {
    // Must come before the class is made. It shows the result without a wrapper, and also that
    // this miss does not spoil the later call.
    EXPECT_EQ(GetObjectAsNSObject(other.object()), nullptr);
    Class wrapper = RuntimeClass("QRXREALobjectWrapper");
    wrapper->addClassMethod("wrap:", reinterpret_cast<IMP>(&Wrap));
    EXPECT_EQ(GetObjectAsNSObject(other.object()), NSNull::null());
    // The wrapper received the host object itself, not a copy or a converted form.
    EXPECT_EQ(gWrapped, other.object());
  });
}

TEST_F(HostToNativeWithoutCompanionTest, HostsWithoutTheVariantAccessorsAreReadThroughProperties) {
  host::Config config;
  config.version = 2013.04;
  // With these functions withheld, the values have to be read in another way. The last two names
  // concern array bounds and texts.
  config.withheld = {"REALLoadGlobalMethod", "VariantToInt32",  "VariantToInt64", "VariantToSingle",
                     "VariantToDouble",      "VariantToString", "RuntimeUBound",  "PluginCopyTextCFString"};
  ASSERT_TRUE(host().reset(config));
  Rebaseline();
  const host::Value int32(host().variant(host::Value::int32(-7)));
  EXPECT_EQ(objc_cast<NSNumber>(FromVariant(int32))->longLongValue(), -7);
  // 2^40 does not fit 32 bits, so reading it through a 32-bit property would lose the value.
  const host::Value int64(host().variant(host::Value::int64(std::int64_t{1} << 40)));
  EXPECT_EQ(objc_cast<NSNumber>(FromVariant(int64))->longLongValue(), std::int64_t{1} << 40);
  const host::Value single(host().variant(host::Value::single(0.25f)));
  EXPECT_EQ(objc_cast<NSNumber>(FromVariant(single))->floatValue(), 0.25f);
  const host::Value real(host().variant(host::Value(6.5)));
  EXPECT_EQ(objc_cast<NSNumber>(FromVariant(real))->doubleValue(), 6.5);
  const host::Value boolean(host().variant(host::Value(true)));
  // The Boolean must still be the shared constant, as it is when the accessors are present.
  EXPECT_EQ(FromVariant(boolean), kCFBooleanTrue);
  const host::Value string(host().variant(host::Value("via property")));
  EXPECT_EQ(TextOf(FromVariant(string)), "via property");
  // Without the upper bound no element can be read: an empty array.
  const host::Value array(host().array(host::kTypeInt32, {1, 2}));
  auto* elements = objc_cast<NSArray>(FromVariant(array));
  ASSERT_NE(elements, nullptr);
  // The host array holds two elements, yet the result is an empty array and not nil.
  EXPECT_EQ(elements->count(), 0u);
}

TEST_F(HostToNativeWithoutCompanionTest, TextsWithoutANativeCopyAreReadThroughAVariant) {
  host::Config config;
  config.version = 2013.04;
  // Withholds just this one function, so that a failure points to the way texts are read.
  config.withheld = {"PluginCopyTextCFString"};
  ASSERT_TRUE(host().reset(config));
  Rebaseline();
  const host::Value texts(host().array(host::kTypeText, {host::Value(host().text("t\xC3\xAAxt"))}));
  auto* elements = objc_cast<NSArray>(FromVariant(texts));
  ASSERT_NE(elements, nullptr);
  ASSERT_EQ(elements->count(), 1u);
  // The two-byte character must survive the detour, so the text is compared byte for byte.
  EXPECT_EQ(TextOf(elements->objectAtIndex(0)), "t\xC3\xAAxt");
}

TEST_F(HostToNativeWithoutCompanionTest, FamilyObjectsAreUnknownWithoutTheirClasses) {
  // A dictionary is one of the host's own classes, so it has to convert under this fixture as
  // well.
  const host::Value dictionary(host().dictionary({{"k", "v"}}));
  auto* native = objc_cast<NSDictionary>(GetObjectAsNSObject(dictionary.object()));
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(TextOf(native->objectForKey(Str("k"))), "v");
}

}  // namespace
