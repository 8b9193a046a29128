// Native objects as host values.
#include "ObjectsTest.h"
#include "TempFolder.h"

#include <AppKit/NSBitmapImageRep.h>
#include <AppKit/NSColor.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreGraphics/CGColor.h>
#include <CoreGraphics/CGColorSpace.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSCalendarDate.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSSet.h>
#include <Foundation/NSString.h>
#include <Foundation/NSTimeZone.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSValue.h>

#include <cstdint>
#include <functional>
#include <map>

namespace {

using NativeToHostTest = ObjectsTest;
using NativeToHostWithoutCompanionTest = WithoutCompanionTest;

// The string belongs to the autorelease pool. A test that needs it for longer has to retain it or
// put it into a container.
NSString* Str(const char* text) {
  return NSString::stringWithUTF8String(text);
}

TEST_F(NativeToHostTest, NilAndNullGiveNil) {
  // A null pointer and the NSNull object are two different inputs, and both have to end as nil.
  EXPECT_TRUE(ToHost(nullptr).isNil());
  EXPECT_TRUE(ToHost(NSNull::null()).isNil());
}

// One row of the scalar table. The object comes from a function, so it is made when its row runs;
// kind is what the unboxed variant must report, and check then reads the value.
struct ScalarCase {
  const char* name;
  std::function<NSObject*()> make;
  host::Value::Kind kind;
  std::function<void(const host::Value&)> check;
};

TEST_F(NativeToHostTest, StringsNumbersAndBooleansBecomeVariantsOfTheirType) {
  using Kind = host::Value::Kind;
  // Builds a row's check from the type of the expected value. The order of the branches matters:
  // bool also counts as unsigned and integral, and unsigned types count as integral, so the
  // narrower test has to come first. For example, is(200) takes an int and ends at asInt64, while
  // a std::uint64_t ends at asUInt64.
  const auto is = [](auto expected) {
    return [expected](const host::Value& v) {
      if constexpr (std::is_same_v<decltype(expected), bool>)
        EXPECT_EQ(v.asBool(), expected);
      else if constexpr (std::is_floating_point_v<decltype(expected)>)
        EXPECT_EQ(v.asDouble(), expected);
      else if constexpr (std::is_unsigned_v<decltype(expected)>)
        EXPECT_EQ(v.asUInt64(), expected);
      else if constexpr (std::is_integral_v<decltype(expected)>)
        EXPECT_EQ(v.asInt64(), expected);
      else
        EXPECT_EQ(v.asString(), expected);
    };
  };
  // The rows fix some less obvious results. A number made from a char counts as a Boolean, so 65
  // gives true, while an unsigned char 200 keeps its value as Int32. A long depends on its size:
  // -5 becomes Int32 and 2^40 becomes Int64. An unsigned long gives UInt64 even for 7.
  const ScalarCase cases[] = {
      {"YES", [] { return NSNumber::numberWithBool(true); }, Kind::Boolean, is(true)},
      {"CF false", [] { return kCFBooleanFalse; }, Kind::Boolean, is(false)},
      {"char 65", [] { return NSNumber::numberWithChar(65); }, Kind::Boolean, is(true)},
      {"char 0", [] { return NSNumber::numberWithChar(0); }, Kind::Boolean, is(false)},
      {"unsigned char 200", [] { return NSNumber::numberWithUnsignedChar(200); }, Kind::Int32, is(200)},
      {"short -2", [] { return NSNumber::numberWithShort(-2); }, Kind::Int32, is(-2)},
      {"unsigned short", [] { return NSNumber::numberWithUnsignedShort(60000); }, Kind::Int32, is(60000)},
      {"int", [] { return NSNumber::numberWithInt(-70000); }, Kind::Int32, is(-70000)},
      // The host keeps unsigned 32-bit variants as unsigned 64-bit ones.
      {"unsigned int", [] { return NSNumber::numberWithUnsignedInt(4000000000u); }, Kind::UInt64,
       is(std::uint64_t{4000000000u})},
      {"long", [] { return NSNumber::numberWithLong(-5); }, Kind::Int32, is(-5)},
      // A long beyond 32 bits keeps its value.
      {"long 2^40", [] { return NSNumber::numberWithLong(1L << 40); }, Kind::Int64,
       is(std::int64_t{1} << 40)},
      {"unsigned long", [] { return NSNumber::numberWithUnsignedLong(7); }, Kind::UInt64,
       is(std::uint64_t{7})},
      {"unsigned long 2^33", [] { return NSNumber::numberWithUnsignedLong(1UL << 33); }, Kind::UInt64,
       is(std::uint64_t{1} << 33)},
      {"long long", [] { return NSNumber::numberWithLongLong(-(1LL << 40)); }, Kind::Int64,
       is(-(std::int64_t{1} << 40))},
      {"unsigned long long 2^40", [] { return NSNumber::numberWithUnsignedLongLong(1ULL << 40); },
       Kind::UInt64, is(std::uint64_t{1} << 40)},
      {"float 1.5", [] { return NSNumber::numberWithFloat(1.5f); }, Kind::Single, is(1.5)},
      {"double", [] { return NSNumber::numberWithDouble(-2.25); }, Kind::Double, is(-2.25)},
      {"decimal", [] { return NSDecimalNumber::decimalNumberWithString(Str("-12.5")); }, Kind::Double,
       is(-12.5)},
      {"string", [] { return Str("h\xC3\xA9llo"); }, Kind::String, is(std::string("h\xC3\xA9llo"))},
      {"empty string", [] { return Str(""); }, Kind::String, is(std::string())},
  };
  for (const ScalarCase& c : cases) {
    SCOPED_TRACE(c.name);
    const host::Value variant = ToHost(c.make());
    // Even the empty string, zero and false must give a variant; nil is kept for a missing value.
    ASSERT_FALSE(variant.isNil());
    // The conversion returns a variant object, so the scalar has to be taken out before its kind
    // can be seen.
    const host::Value value = host().unbox(variant);
    EXPECT_EQ(value.kind(), c.kind) << value.describe();
    // A wrong kind is reported once above and not a second time through an accessor meant for
    // another kind.
    if (value.kind() == c.kind) c.check(value);
  }
}

TEST_F(NativeToHostTest, DataBecomesAMemoryBlockAndEmptyDataNil) {
  // 250 lies above 127, so a byte treated as signed on the way would be noticed.
  const std::uint8_t bytes[] = {1, 2, 250};
  const host::Value block = ToHost(NSData::dataWithBytes(bytes, sizeof bytes));
  EXPECT_EQ(host().className(block), "MemoryBlock");
  EXPECT_EQ(host().bytes(block), std::vector<std::uint8_t>(bytes, bytes + 3));
  // Empty data gives nil and not a block of length 0, unlike an empty array or dictionary, which
  // stay objects.
  EXPECT_TRUE(ToHost(NSData::data()).isNil());
}

TEST_F(NativeToHostTest, FileURLsBecomeFolderItemsAndOtherURLsStrings) {
  const TempFolder folder("qrx_objects");
  // The file really exists here, so both the folder and the item can be found.
  const std::string file = folder.write("a.txt", {'x'});

  const host::Value item = ToHost(NSURL::fileURLWithPath(Str(file.c_str())));
  EXPECT_EQ(host().className(item), "FolderItem");
  EXPECT_EQ(host().path(item), file);

  // A URL that is not a file URL comes as a boxed string, which is why it is unboxed first. The
  // query part must come through unchanged.
  const host::Value web = host().unbox(ToHost(NSURL::URLWithString(Str("http://example.com/a?b=1"))));
  EXPECT_EQ(web.kind(), host::Value::Kind::String);
  EXPECT_EQ(web.asString(), "http://example.com/a?b=1");

  // No folder to make an item in: the URL's text.
  const std::string lost = (folder / "missing" / "b.txt").string();
  const host::Value text = host().unbox(ToHost(NSURL::fileURLWithPath(Str(lost.c_str()))));
  EXPECT_EQ(text.kind(), host::Value::Kind::String);
  EXPECT_EQ(text.asString(), "file://" + lost);
}

TEST_F(NativeToHostTest, ArraysAndSetsBecomeObjectArraysWithNilElementsInPlace) {
  const host::Value array =
      ToHost(NSArray::arrayWithObjects({NSNumber::numberWithInt(1), Str("a"), NSNull::null()}));
  ASSERT_FALSE(array.isNil());
  // The host array has object elements whatever it holds, so the number and the string inside are
  // each boxed and need unboxing below.
  EXPECT_EQ(host().arrayElementType(array), host::kTypeObject);
  const std::vector<host::Value> elements = host().elements(array);
  ASSERT_EQ(elements.size(), 3u);
  EXPECT_EQ(host().unbox(elements[0]).asInt64(), 1);
  EXPECT_EQ(host().unbox(elements[1]).asString(), "a");
  // The nil element keeps index 2. Leaving it out would shift the elements after it in a longer
  // array.
  EXPECT_TRUE(elements[2].isNil());

  NSSet* set = NSSet::setWithObjects({Str("x"), Str("y")});
  const std::vector<host::Value> members = host().elements(ToHost(set));
  // A set has no order of its own, so the expected order is taken from allObjects of the same,
  // unchanged set.
  NSArray* order = set->allObjects();
  ASSERT_EQ(members.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_EQ(host().unbox(members[i]).asString(),
              static_cast<NSString*>(order->objectAtIndex(i))->UTF8String());

  const host::Value empty = ToHost(NSArray::array());
  // An empty array still becomes an array object; host code can ask for its bounds without a nil
  // test.
  ASSERT_FALSE(empty.isNil());
  EXPECT_TRUE(host().elements(empty).empty());
}

TEST_F(NativeToHostTest, DatesBecomeHostDatesInTheLocalTimeZone) {
  // Built in the local time zone, so the fields must come back as they were given. A date from
  // another zone would arrive with shifted hours.
  NSCalendarDate* date = NSCalendarDate::dateWithYear(2012, 7, 14, 8, 5, 9, NSTimeZone::localTimeZone());
  const host::Value value = ToHost(date);
  EXPECT_EQ(host().className(value), "Date");
  // Compares against a filled optional, so a date whose fields cannot be read fails here too.
  EXPECT_EQ(host().dateFields(value),
            std::optional<host::DateFields>(host::DateFields{2012, 7, 14, 8, 5, 9}));
}

TEST_F(NativeToHostTest, NestedDictionariesConvertEveryEntry) {
  NSMutableDictionary* inner = NSMutableDictionary::dictionary();
  // The object comes first and the key second: this stores "y" under the key "x".
  inner->setObject(Str("y"), Str("x"));
  inner->setObject(NSNumber::numberWithInt(2), Str("z"));
  NSMutableDictionary* outer = NSMutableDictionary::dictionary();
  outer->setObject(NSNumber::numberWithInt(1), Str("a"));
  outer->setObject(inner, Str("inner"));
  // After the inner dictionary: the outer one's methods are found again.
  outer->setObject(Str("two"), Str("b"));

  const host::Value dictionary = ToHost(outer);
  EXPECT_EQ(host().className(dictionary), "Dictionary");
  // The entries are checked by position below, so the test relies on the order a, inner, b in
  // which they were set.
  const auto entries = host().entries(dictionary);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(host().unbox(entries[0].first).asString(), "a");
  EXPECT_EQ(host().unbox(entries[0].second).asInt64(), 1);
  EXPECT_EQ(host().unbox(entries[1].first).asString(), "inner");
  // The value of the second entry is itself a host dictionary, and its entries can be read
  // directly.
  const auto nested = host().entries(entries[1].second);
  ASSERT_EQ(nested.size(), 2u);
  EXPECT_EQ(host().unbox(nested[0].second).asString(), "y");
  EXPECT_EQ(host().unbox(entries[2].first).asString(), "b");
  EXPECT_EQ(host().unbox(entries[2].second).asString(), "two");

  EXPECT_TRUE(host().entries(ToHost(NSDictionary::dictionary())).empty());
  // An empty native dictionary becomes an empty host dictionary and not nil.
  EXPECT_FALSE(ToHost(NSDictionary::dictionary()).isNil());
}

TEST_F(NativeToHostTest, ContainersThatHoldThemselvesEndWhereTheyRecur) {
  NSMutableArray* array = NSMutableArray::arrayWithObject(Str("first"));
  // The array now holds "first" and itself.
  array->addObject(array);
  NSMutableDictionary* dictionary = NSMutableDictionary::dictionaryWithObject(array, Str("list"));
  // The dictionary holds the array under "list" and itself under "me", so there are two cycles,
  // one inside the other.
  dictionary->setObject(dictionary, Str("me"));
  {
    // The inner scope releases the host copy before the native cycles are broken below.
    const host::Value converted = ToHost(dictionary);
    // Sorted by key text, so the checks do not depend on the order of the entries.
    std::map<std::string, host::Value> entries;
    for (const auto& [key, value] : host().entries(converted))
      entries.emplace(host().unbox(key).asString(), value);
    ASSERT_EQ(entries.size(), 2u);
    // The dictionary is already being converted when it turns up again, so nil takes its place and
    // the key remains.
    EXPECT_TRUE(entries["me"].isNil());
    const std::vector<host::Value> elements = host().elements(entries["list"]);
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(host().unbox(elements[0]).asString(), "first");
    // The array ends in the same way: two elements, with nil where it would contain itself.
    EXPECT_TRUE(elements[1].isNil());
  }
  // The same container twice side by side is no cycle.
  NSArray* twice = NSArray::arrayWithObjects({array, array});
  // Both places are kept, although the array is met a second time.
  EXPECT_EQ(host().elements(ToHost(twice)).size(), 2u);
  // Break the cycles, so that the objects can go.
  dictionary->removeAllObjects();
  // A container retains its elements, so these two would otherwise keep themselves alive.
  array->removeAllObjects();
}

TEST_F(NativeToHostTest, GeometryValuesBecomeTheFamilysValueClasses) {
  const host::Value rect = ToHost(NSValue::valueWithRect(NSRect{{1.5f, 2.5f}, {3.5f, 4.5f}}));
  ASSERT_EQ(host().className(rect), "NSRectQRX");
  // A rectangle is four 32-bit floats in a row: x, y, width and height at the byte offsets 0, 4, 8
  // and 12. The different numbers show that no two are swapped.
  EXPECT_EQ(Field<float>(rect, 0), 1.5f);
  EXPECT_EQ(Field<float>(rect, 4), 2.5f);
  EXPECT_EQ(Field<float>(rect, 8), 3.5f);
  EXPECT_EQ(Field<float>(rect, 12), 4.5f);

  const host::Value size = ToHost(NSValue::valueWithSize(NSSize{3, 4}));
  ASSERT_EQ(host().className(size), "NSSizeQRX");
  EXPECT_EQ(Field<float>(size, 0), 3.0f);
  EXPECT_EQ(Field<float>(size, 4), 4.0f);

  const host::Value point = ToHost(NSValue::valueWithPoint(NSPoint{-1, 8}));
  ASSERT_EQ(host().className(point), "NSPointQRX");
  EXPECT_EQ(Field<float>(point, 0), -1.0f);
  EXPECT_EQ(Field<float>(point, 4), 8.0f);

  const host::Value range = ToHost(NSValue::valueWithRange(NSMakeRange(5, 7)));
  ASSERT_EQ(host().className(range), "NSRangeQRX");
  // A range is stored as two unsigned 32-bit numbers, the location at offset 0 and the length at
  // 4.
  EXPECT_EQ(Field<std::uint32_t>(range, 0), 5u);
  EXPECT_EQ(Field<std::uint32_t>(range, 4), 7u);

  int target = 0;
  // A value that holds a bare pointer has no host class to go to, so it gives nil. Only the
  // address of target is used.
  EXPECT_TRUE(ToHost(NSValue::valueWithPointer(&target)).isNil());
}

TEST_F(NativeToHostTest, CoreFoundationObjectsBecomeMarkedWrappersOfTheirType) {
  // A Create function returns an owned reference, so adopting it leaves the count at 1, the
  // starting point for the two counts checked below.
  NSRef<CGColor> color = NSRef<CGColor>::adopt(CGColorCreateGenericRGB(1, 0, 0, 1));
  {
    const host::Value wrapper = ToHost(color.get());
    ASSERT_EQ(host().className(wrapper), "CFObjectQRX");
    // The first word of the wrapper is the native object itself.
    EXPECT_EQ(Field<REALword>(wrapper, 0), reinterpret_cast<REALword>(color.get()));
    // The third word must hold this fixed mark, which the test compares as a whole.
    EXPECT_EQ(Field<REALword>(wrapper, 2 * sizeof(REALword)), REALword{0x52424346});
    // One reference belongs to color and one to the wrapper.
    EXPECT_EQ(color->retainCount(), 2u);
  }
  // The wrapper went with its scope and gave back its own reference, but not the one held by
  // color.
  EXPECT_EQ(color->retainCount(), 1u);

  // Objects of the other Core Foundation types, by their type identifier.
  const struct {
    // The last row has a type identifier but no host class of its own name in the table, so it
    // falls back to the general wrapper, as the colour above does.
    const char* nativeName;
    CFTypeID type;
    const char* hostName;
  } types[] = {
      {"QRXProbeUUID", kQRXTypeIDUUID, "CFUUIDQRX"},
      {"QRXProbeBag", kQRXTypeIDBag, "CFBagQRX"},
      {"QRXProbeCTLine", kQRXTypeIDCTLine, "CTLineQRX"},
      {"QRXProbeCGPath", kQRXTypeIDCGPath, "CFObjectQRX"},
  };
  for (const auto& t : types) {
    SCOPED_TRACE(t.hostName);
    Class cls = RuntimeClass(t.nativeName);
    // Ties the probe class to the type identifier before an instance is converted; the class name
    // alone says nothing about the type.
    QRXRegisterCFTypeID(cls, t.type);
    NSRef<NSObject> object = Instance(cls);
    const host::Value wrapper = ToHost(object.get());
    EXPECT_EQ(host().className(wrapper), t.hostName);
    EXPECT_EQ(Field<REALword>(wrapper, 0), reinterpret_cast<REALword>(object.get()));
  }
}

// A type identifier of 0, or one whose query raises, is not a Core
// Foundation object: the walk along the class chain takes over.
NSUInteger NoTypeID(void*, SEL) {
  return 0;
}
// Answers the type query with an exception, which the conversion has to survive.
NSUInteger RaisingTypeID(void*, SEL) {
  // The raise does not return, so there is no value to give back.
  NSException::raise(CFSTR("NSInternalInconsistencyException"), "no type");
}

TEST_F(NativeToHostTest, ObjectsThatAreNotCoreFoundationTypesGoOnToTheClassWalk) {
  // Only the parent class of the two probes gets a host class. The walk has to climb one step from
  // the probe to find it.
  RegisterWrapperClass("QRXProbeWalkQRX");
  for (auto [name, imp] :
       {std::pair{"QRXProbeZeroType", &NoTypeID}, std::pair{"QRXProbeRaisingType", &RaisingTypeID}}) {
    SCOPED_TRACE(name);
    // The second argument is the superclass, which puts QRXProbeWalk next on the chain.
    Class cls = RuntimeClass(name, RuntimeClass("QRXProbeWalk"));
    // Overrides the type query on the probe alone and has to be in place before the instance is
    // converted.
    cls->addInstanceMethod("_cfTypeID", reinterpret_cast<IMP>(imp));
    NSRef<NSObject> object = Instance(cls);
    const host::Value wrapper = ToHost(object.get());
    EXPECT_EQ(host().className(wrapper), "QRXProbeWalkQRX");
    EXPECT_EQ(WrappedObject(wrapper.object()), object.get());
  }
}

TEST_F(NativeToHostTest, RegisteredWrapperComesBackWithOneMoreReference) {
  // Whatever the object's class: a string registered as wrapped.
  NSString* text = Str("registered");
  // Any host object would do. A string would otherwise become a String variant, so getting this
  // block back shows that the register is asked before the class is looked at.
  const host::Value wrapper(host().newInstance("MemoryBlock"));
  RegisterWrapper(text, wrapper.object());
  {
    const host::Value again = ToHost(text);
    EXPECT_EQ(again.object(), wrapper.object());
  }
  // The register was given only a bare pointer, so the entry is removed while the wrapper is still
  // alive.
  UnregisterWrapper(text);

  // The typed rows enter what they make: the same wrapper the next time.
  NSColor* color = NSColor::colorWithDeviceRed(1, 0, 0, 1);
  // Has to stay alive until the second conversion, which is expected to find this same wrapper.
  const host::Value first = ToHost(color);
  ASSERT_EQ(host().className(first), "NSColorQRX");
  EXPECT_EQ(WrappedObject(first.object()), color);
  EXPECT_EQ(ToHost(color).object(), first.object());
}

TEST_F(NativeToHostTest, ClassRowsAreTriedInTheirOrder) {
  RegisterWrapperClass("NSTextFieldQRX");
  RegisterWrapperClass("NSSecureTextFieldQRX");
  RegisterWrapperClass("NSImageRepQRX");
  // The second argument names the base class, so the bitmap class builds on the one registered
  // just before.
  RegisterWrapperClass("NSBitmapImageRepQRX", "NSImageRepQRX");
  RegisterWrapperClass("NSObjectQRX");
  // Classes this system lacks, made here as another component would.
  Class field = RuntimeClass("NSTextField");
  Class secure = RuntimeClass("NSSecureTextField", field);
  NSRef<NSObject> secureField = Instance(secure);
  const host::Value asField = ToHost(secureField.get());
  // The secure field is also a text field, and the text field's row takes it first. That is why
  // the result is the general class even though NSSecureTextFieldQRX was registered above.
  EXPECT_EQ(host().className(asField), "NSTextFieldQRX");
  // A wrapper made by such a row is entered in the register, in contrast to the one from the walk
  // at the end of this test.
  EXPECT_EQ(RegisteredWrapper(secureField.get()), asField.object());

  // The most specific host class along the chain.
  NSRef<NSBitmapImageRep> bitmap =
      NSRef<NSBitmapImageRep>::adopt(NSBitmapImageRep::alloc()->initWithBitmapDataPlanes(
          nullptr, 2, 2, 8, 4, true, false, NSDeviceRGBColorSpace, NSAlphaNonpremultipliedBitmapFormat, 0,
          0));
  const host::Value rep = ToHost(bitmap.get());
  // Both NSImageRepQRX and NSBitmapImageRepQRX would fit; the walk starts at the object's own
  // class, so the nearer one wins.
  EXPECT_EQ(host().className(rep), "NSBitmapImageRepQRX");
  EXPECT_EQ(WrappedObject(rep.object()), bitmap.get());

  // A plain row whose host class is missing gives nil, even though the walk
  // would find the root class's.
  EXPECT_TRUE(ToHost(NSTimeZone::localTimeZone()).isNil());
  // A class without a host class of its own, so the walk goes on to the root.
  NSRef<NSObject> plain = Instance(RuntimeClass("QRXProbePlain"));
  const host::Value root = ToHost(plain.get());
  EXPECT_EQ(host().className(root), "NSObjectQRX");
  // A wrapper found by the walk is not entered in the register, so this object has no entry after
  // its conversion.
  EXPECT_EQ(RegisteredWrapper(plain.get()), nullptr);
}

TEST_F(NativeToHostTest, TheWalkPassesOverClassNamesTooLongForTheHost) {
  // "QRXProbe" has 8 characters, and 8 + 189 = 197. With the ending "QRX" the host name comes to
  // 200.
  const std::string longName = "QRXProbe" + std::string(189, 'W');  // 197 characters
  // The long host class does exist, so passing it over is due to its length and not to a missing
  // class.
  RegisterWrapperClass((longName + "QRX").c_str());
  RegisterWrapperClass("QRXProbeShortQRX");
  // The short class is the parent, the next one the walk reaches.
  NSRef<NSObject> object = Instance(RuntimeClass(longName.c_str(), RuntimeClass("QRXProbeShort")));
  EXPECT_EQ(host().className(ToHost(object.get())), "QRXProbeShortQRX");
}

// The family's host-object wrapper: a native object that carries a host
// object through native code.
REALobject gCarried = nullptr;
// Stands in for the wrapper's method. A plain function has no state of its own, so the object to
// hand out waits in a global.
REALobject Unwrap(void*, SEL) {
  // The caller receives a reference it owns, and the lock provides it. Without it, the release by
  // the caller would take away the reference that belongs to carried.
  REALLockObject(gCarried);
  return gCarried;
}

TEST_F(NativeToHostTest, CarriedHostObjectsComeBackUnwrapped) {
  // The class is given a method that would remain for later tests, so this runs in a child
  // process.
  host::testing::RunInChildProcess([&] {
    Class wrapper = RuntimeClass("QRXREALobjectWrapper");
    wrapper->addInstanceMethod("unwrap", reinterpret_cast<IMP>(&Unwrap));
    const host::Value carried(host().newInstance("Dictionary"));
    gCarried = carried.object();
    NSRef<NSObject> object = Instance(wrapper);
    // The same host object must come back, not a wrapper around its native carrier.
    EXPECT_EQ(ToHost(object.get()).object(), carried.object());
  });
}

// A structure that another component converts, raising on the way.
REALobject RaisingTimeValue(void*, SEL) {
  // Raises with a format and its argument; control does not come back, so no host object is
  // returned.
  NSException::raise(NSInvalidArgumentException, "no such %s", "time");
}

// A native exception while converting an array's elements must not leave the
// host array or the elements converted before it behind.
TEST_F(NativeToHostTest, AnArrayWhoseElementRaisesLeavesNothingBehind) {
  host::testing::RunInChildProcess([&] {
    // Adds the conversion method to NSValue itself, which would affect the other tests in this
    // process, hence the child process.
    NSValue::classObject()->addInstanceMethod("QTTimeValueQRX", reinterpret_cast<IMP>(&RaisingTimeValue));
    // The members match the type code "{?=qll}" used below: one long long, then two longs.
    const struct {
      long long value;
      long scale, flags;
    } time = {1, 2, 3};
    // The raising element comes last, so the string and the number are already converted when the
    // exception strikes.
    NSArray* elements = NSArray::arrayWithObjects(
        {Str("before"), NSNumber::numberWithInt(4), NSValue::valueWithBytes(&time, "{?=qll}")});
    // Taken just before the conversion, so that only what the conversion itself creates and
    // releases is weighed.
    const host::Ledger::Mark mark = host().ledger().mark();
    // Starts as a non-null value that is not a real object. Null at the end therefore proves that
    // the guarded call ran and returned nil.
    REALobject converted = reinterpret_cast<REALobject>(1);
    host().run([&] {
      // The guard stops the native exception from passing through the host's frames and turns it
      // into a nil result.
      converted = GuardedLight([&] { return NewVariantFromNSObject(elements); });
      // The callback has to return a host value, but the result of interest leaves through the
      // captured variable.
      return host::Value();
    });
    EXPECT_EQ(converted, nullptr);
    // Anything still held since the mark, such as the half-filled host array or its first two
    // elements, would fail here.
    EXPECT_TRUE(host::testing::ExpectBalancedSince(mark));
  });
}

TEST_F(NativeToHostWithoutCompanionTest, ObjectsOfTheFamilysClassesGiveNil) {
  // These structures need the family's own value classes, so without them there is nothing to
  // convert to and nil is the result.
  EXPECT_TRUE(ToHost(NSValue::valueWithRect(NSRect{{1, 2}, {3, 4}})).isNil());
  EXPECT_TRUE(ToHost(NSValue::valueWithSize(NSSize{1, 2})).isNil());
  NSRef<CGColorSpace> space = NSRef<CGColorSpace>::adopt(CGColorSpaceCreateDeviceRGB());
  EXPECT_TRUE(ToHost(space.get()).isNil());
  // The colour gives nil as well; no other kind of host object takes the place of its wrapper.
  EXPECT_TRUE(ToHost(NSColor::colorWithDeviceWhite(0.5f, 1)).isNil());
  // Host values of the host's own classes still work.
  EXPECT_EQ(host().unbox(ToHost(NSArray::arrayWithObject(Str("s")))).kind(), host::Value::Kind::Object);
  // Strings need no class beyond the host's own and still arrive as text.
  EXPECT_EQ(host().unbox(ToHost(Str("s"))).asString(), "s");
}

}  // namespace
