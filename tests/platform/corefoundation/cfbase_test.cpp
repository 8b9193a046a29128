// The polymorphic Core Foundation calls: reference counts shared with the
// Foundation side, equality and hashing, and the type identifiers.
#include <CoreFoundation/CoreFoundation.h>
#include <Foundation/Foundation.h>

#include "FoundationTest.h"

namespace {

using foundation_test::FoundationTest;
using foundation_test::RaisedName;
using foundation_test::Tracked;

// Only this class registers an identifier. The child below registers none of its own, so the table
// in EveryBridgedClassAnswersItsTypeID can tell whether the lookup also works for a subclass.
class CustomCF : public NSObject {
  OBJC_CLASS(CustomCF, NSObject)
};
class CustomCFChild : public CustomCF {
  OBJC_CLASS(CustomCFChild, CustomCF)
};
void SetUpCustomCF(Class cls) {
  QRXRegisterCFTypeID(cls, 4242);
}

}  // namespace

// The setup function is handed over with the class, and it is what ties 4242 to CustomCF. The
// child on the next line uses the plain macro, with no setup function.
OBJC_CLASS_IMPL_SETUP(CustomCF, &SetUpCustomCF)
OBJC_CLASS_IMPL(CustomCFChild)

namespace {

using CFBaseTest = FoundationTest;

TEST_F(CFBaseTest, RetainAndReleaseCountTheSameReferencesAsFoundation) {
  int deallocs = 0;
  // The test starts with one reference. CFRetain makes it 2, the Foundation release brings it back
  // to 1, and CFRelease drops the last one, so the dealloc counter reaches 1. Mixing the two sides
  // shows that they share one count.
  Tracked* t = Tracked::make(&deallocs);
  EXPECT_EQ(CFRetain(t), t);
  EXPECT_EQ(CFGetRetainCount(t), 2);
  t->release();
  EXPECT_EQ(CFGetRetainCount(t), 1);
  CFRelease(t);
  EXPECT_EQ(deallocs, 1);
}

TEST_F(CFBaseTest, AutoreleaseHandsTheReferenceToThePool) {
  int deallocs = 0;
  Tracked* t = Tracked::make(&deallocs);
  // The test's only reference passes to the pool, so there is no CFRelease here; adding one would
  // release the object twice.
  EXPECT_EQ(CFAutorelease(t), t);
  EXPECT_EQ(deallocs, 0);
  Drain();
  EXPECT_EQ(deallocs, 1);
}

TEST_F(CFBaseTest, NullObjectsRaiseInsteadOfCrashing) {
  EXPECT_EQ(RaisedName([] { CFRetain(nullptr); }), "NSInvalidArgumentException");
  EXPECT_EQ(RaisedName([] { CFRelease(nullptr); }), "NSInvalidArgumentException");
  EXPECT_EQ(RaisedName([] { CFGetTypeID(nullptr); }), "NSInvalidArgumentException");
  EXPECT_EQ(RaisedName([] { CFEqual(CFSTR("a"), nullptr); }), "NSInvalidArgumentException");
  // Unlike the four calls above, this one answers null with null and raises nothing.
  EXPECT_EQ(CFCopyDescription(nullptr), nullptr);
}

TEST_F(CFBaseTest, EqualAndHashFollowContent) {
  NSString* a = NSString::stringWithUTF8String("same");
  NSString* b = NSString::stringWithUTF8String("same");
  // The two strings must be separate objects, or a mere pointer comparison would pass the checks
  // below.
  ASSERT_NE(a, b);
  EXPECT_TRUE(CFEqual(a, b));
  EXPECT_EQ(CFHash(a), CFHash(b));
  EXPECT_FALSE(CFEqual(a, CFSTR("other")));
  // Numbers compare by value across storage types: the int 2 equals the double 2.0.
  EXPECT_TRUE(CFEqual(NSNumber::numberWithInt(2), NSNumber::numberWithDouble(2.0)));
}

TEST_F(CFBaseTest, EveryBridgedClassAnswersItsTypeID) {
  const std::uint8_t byte = 1;
  const void* values[] = {CFSTR("x")};
  struct Row {
    const char* what;
    CFTypeRef object;
    CFTypeID expected;
  } rows[] = {
      {"constant string", CFSTR("x"), CFStringGetTypeID()},
      {"mutable string", NSMutableString::string(), CFStringGetTypeID()},
      {"data", NSData::dataWithBytes(&byte, 1), CFDataGetTypeID()},
      {"mutable data", NSMutableData::data(), CFDataGetTypeID()},
      {"number", NSNumber::numberWithInt(1), CFNumberGetTypeID()},
      {"char number", NSNumber::numberWithChar(1), CFNumberGetTypeID()},
      {"decimal number", NSDecimalNumber::decimalNumberWithMantissa(1, 0, false), CFNumberGetTypeID()},
      {"boolean", kCFBooleanTrue, CFBooleanGetTypeID()},
      {"array", NSArray::array(), CFArrayGetTypeID()},
      {"CF array", CFAutorelease(CFArrayCreate(nullptr, values, 1, &kCFTypeArrayCallBacks)),
       CFArrayGetTypeID()},
      {"dictionary", NSMutableDictionary::dictionary(), CFDictionaryGetTypeID()},
      {"set", NSSet::set(), CFSetGetTypeID()},
      {"null", kCFNull, CFNullGetTypeID()},
      {"custom class", CustomCF::alloc()->autorelease(), 4242},
      {"its subclass", CustomCFChild::alloc()->autorelease(), 4242},
      {"plain object", NSObject::alloc()->autorelease(), kQRXTypeIDNone},
      {"value", NSValue::valueWithPointer(nullptr), kQRXTypeIDNone},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(CFGetTypeID(r.object), r.expected);
    // The selector must agree with the identifier: both custom classes respond to it, while the
    // plain object and the NSValue, which answer kQRXTypeIDNone, do not.
    EXPECT_EQ(CFBridgingObject(r.object)->respondsToSelector("_cfTypeID"), r.expected != kQRXTypeIDNone);
  }
  // The identifiers are distinct.
  const CFTypeID ids[] = {CFStringGetTypeID(),  CFDataGetTypeID(),  CFNumberGetTypeID(),
                          CFBooleanGetTypeID(), CFArrayGetTypeID(), CFDictionaryGetTypeID(),
                          CFSetGetTypeID(),     CFNullGetTypeID()};
  // Starting j at i + 1 compares each pair once and never an identifier with itself.
  for (size_t i = 0; i < std::size(ids); ++i)
    for (size_t j = i + 1; j < std::size(ids); ++j)
      EXPECT_NE(ids[i], ids[j]);
}

TEST_F(CFBaseTest, CopyDescriptionGivesAReferenceToTheCaller) {
  NSNumber* n = NSNumber::numberWithInt(42);
  CFStringRef d = CFCopyDescription(n);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->utf8(), "42");
  // A Copy function leaves the caller owning the result, so this release balances it. It comes
  // after the text is read, since d may not be used afterwards.
  CFRelease(d);
}

}  // namespace
