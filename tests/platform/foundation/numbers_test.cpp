// NSNumber's types and getters, the shared booleans, decimal numbers and the
// CFNumber calls.
#include <CoreFoundation/CFNumber.h>
#include <Foundation/NSNumber.h>

#include "FoundationTest.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace {

using foundation_test::FoundationTest;
using foundation_test::RaisedName;
using foundation_test::Utf8;

using NumbersTest = FoundationTest;

// The text in what is more than a trace label: the loop in EachFactoryKeepsItsObjCType compares it
// with "bool" to pick the expected type ID, so renaming that row changes what the test demands.
struct TypeCase {
  const char* what;
  std::function<NSNumber*()> make;
  const char* objCType;
  long long asLongLong;
  double asDouble;
};

// Integer rows expect the same value from both getters, while the fractional rows expect
// longLongValue to drop the fraction toward zero: 1.5 gives 1 and -2.25 gives -2. The "integer"
// row expects the encoding "q", the same as long long and not "l".
TEST_F(NumbersTest, EachFactoryKeepsItsObjCType) {
  const TypeCase cases[] = {
      {"char", [] { return NSNumber::numberWithChar(65); }, "c", 65, 65},
      {"unsigned char", [] { return NSNumber::numberWithUnsignedChar(200); }, "C", 200, 200},
      {"short", [] { return NSNumber::numberWithShort(-2); }, "s", -2, -2},
      {"unsigned short", [] { return NSNumber::numberWithUnsignedShort(65535); }, "S", 65535, 65535},
      {"int", [] { return NSNumber::numberWithInt(-7); }, "i", -7, -7},
      {"unsigned int", [] { return NSNumber::numberWithUnsignedInt(4000000000u); }, "I", 4000000000LL, 4e9},
      {"long", [] { return NSNumber::numberWithLong(-123456); }, "l", -123456, -123456},
      {"unsigned long", [] { return NSNumber::numberWithUnsignedLong(123456); }, "L", 123456, 123456},
      {"long long", [] { return NSNumber::numberWithLongLong(1LL << 40); }, "q", 1LL << 40, 1099511627776.0},
      {"unsigned long long", [] { return NSNumber::numberWithUnsignedLongLong(1ULL << 40); }, "Q", 1LL << 40,
       1099511627776.0},
      {"float", [] { return NSNumber::numberWithFloat(1.5f); }, "f", 1, 1.5},
      {"double", [] { return NSNumber::numberWithDouble(-2.25); }, "d", -2, -2.25},
      {"integer", [] { return NSNumber::numberWithInteger(-3); }, "q", -3, -3},
      {"bool", [] { return NSNumber::numberWithBool(YES); }, "c", 1, 1},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.what);
    NSNumber* n = c.make();
    EXPECT_STREQ(n->objCType(), c.objCType);
    EXPECT_EQ(n->longLongValue(), c.asLongLong);
    EXPECT_DOUBLE_EQ(n->doubleValue(), c.asDouble);
    // A boolean and a char both report "c", so the type ID is the check that tells the two apart.
    EXPECT_EQ(CFGetTypeID(n), std::strcmp(c.what, "bool") == 0 ? CFBooleanGetTypeID() : CFNumberGetTypeID());
  }
}

// Integer conversions keep the low bits and reinterpret them, and floating values lose their
// fraction toward zero. The cases here stay within what a C cast defines; floating values out of
// range have their own test.
TEST_F(NumbersTest, GettersConvertAsCCastsDo) {
  NSNumber* uc = NSNumber::numberWithUnsignedChar(200);
  EXPECT_EQ(uc->intValue(), 200);
  // Whether plain char is signed depends on the platform, so the expected value goes through the
  // same cast instead of being written as -56 or 200.
  EXPECT_EQ(uc->charValue(), static_cast<char>(200));
  EXPECT_TRUE(uc->boolValue());
  NSNumber* s = NSNumber::numberWithShort(-2);
  EXPECT_EQ(s->intValue(), -2);
  // Minus two wraps modulo the target's size: 65536 - 2 = 65534 here, and 4294967296 - 2 for
  // unsigned int.
  EXPECT_EQ(s->unsignedShortValue(), 65534);
  EXPECT_EQ(s->unsignedIntValue(), 4294967294u);
  NSNumber* big = NSNumber::numberWithUnsignedLongLong(std::numeric_limits<unsigned long long>::max());
  EXPECT_EQ(big->unsignedLongLongValue(), std::numeric_limits<unsigned long long>::max());
  // The largest unsigned value has all 64 bits set, which reads as -1 when signed.
  EXPECT_EQ(big->longLongValue(), -1);
  NSNumber* d = NSNumber::numberWithDouble(3.9);
  EXPECT_EQ(d->intValue(), 3);
  EXPECT_EQ(NSNumber::numberWithDouble(-3.9)->intValue(), -3);
  EXPECT_FLOAT_EQ(d->floatValue(), 3.9f);
  // Truth is decided on the stored value, not on a truncated integer: 0.5 would become 0 and
  // wrongly read as false.
  EXPECT_TRUE(NSNumber::numberWithDouble(0.5)->boolValue());
  EXPECT_FALSE(NSNumber::numberWithDouble(0.0)->boolValue());
  EXPECT_FALSE(NSNumber::numberWithInt(0)->boolValue());
  // Widening 1.1f keeps the float's rounding error, so the result must match the widened float and
  // not the literal 1.1.
  EXPECT_DOUBLE_EQ(NSNumber::numberWithFloat(1.1f)->doubleValue(), static_cast<double>(1.1f));
}

// C++ leaves an out-of-range cast from floating to integer undefined, so the limits are spelled
// out instead of being computed by a cast. Integer sources wrap, but here 1e20 stops at the
// largest long long, -1.0 becomes 0 when unsigned, and NaN gives 0.
TEST_F(NumbersTest, FloatingValuesOutsideTheRangeSaturate) {
  EXPECT_EQ(NSNumber::numberWithDouble(1e20)->longLongValue(), std::numeric_limits<long long>::max());
  EXPECT_EQ(NSNumber::numberWithDouble(-1e20)->intValue(), std::numeric_limits<int>::min());
  EXPECT_EQ(NSNumber::numberWithDouble(-1.0)->unsignedIntValue(), 0u);
  EXPECT_EQ(NSNumber::numberWithDouble(std::nan(""))->intValue(), 0);
  // Narrowing to float does not stop at the largest finite value: 1e300 is far above about 3.4e38
  // and becomes infinity.
  EXPECT_TRUE(std::isinf(NSNumber::numberWithDouble(1e300)->floatValue()));
}

// The first checks compare pointers, not values: each way of making a boolean must hand back one
// of the two shared objects.
TEST_F(NumbersTest, SharedBooleansAreImmortalConstants) {
  EXPECT_EQ(NSNumber::numberWithBool(YES), kCFBooleanTrue);
  EXPECT_EQ(NSNumber::numberWithBool(NO), kCFBooleanFalse);
  // The initializer returns the shared constant, so a caller has to use the result of init and not
  // the pointer that came from alloc.
  EXPECT_EQ(NSNumber::alloc()->initWithBool(YES), kCFBooleanTrue);
  EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));
  EXPECT_FALSE(CFBooleanGetValue(kCFBooleanFalse));
  EXPECT_FALSE(CFBooleanGetValue(nullptr));
  EXPECT_STREQ(kCFBooleanTrue->objCType(), "c");
  EXPECT_TRUE(kCFBooleanTrue->isKindOfClass(NSNumber::classObject()));
  EXPECT_STREQ(kCFBooleanTrue->getClass()->name(), "__NSCFBoolean");
  // Releasing a constant is harmless.
  const NSUInteger count = kCFBooleanTrue->retainCount();
  CFRelease(kCFBooleanTrue);
  CFRelease(kCFBooleanTrue);
  EXPECT_EQ(kCFBooleanTrue->retainCount(), count);
  EXPECT_TRUE(kCFBooleanTrue->isEqual(NSNumber::numberWithInt(1)));
}

TEST_F(NumbersTest, DecimalNumbersHaveAnEncodingOfTheirOwn) {
  NSDecimalNumber* d = NSDecimalNumber::decimalNumberWithString(CFSTR("-12.50"));
  ASSERT_NE(d, nullptr);
  // These are the encodings the plain factories report. The test only demands that a decimal
  // differs from each of them and leaves its actual encoding open.
  for (const char* t : {"c", "C", "s", "S", "i", "I", "l", "L", "q", "Q", "f", "d"})
    EXPECT_STRNE(d->objCType(), t);
  EXPECT_DOUBLE_EQ(d->doubleValue(), -12.5);
  EXPECT_EQ(d->intValue(), -12);
  EXPECT_EQ(Utf8(d->stringValue()), "-12.5");
  // Text is reduced to one plain form: exponents are written out, trailing zeros and a plus sign
  // go, and a missing leading zero is added.
  struct Row {
    const char* text;
    const char* description;
  } rows[] = {{"3e4", "30000"}, {"0.001", "0.001"}, {"+7", "7"}, {"42.000", "42"}, {".5", "0.5"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    NSDecimalNumber* n = NSDecimalNumber::decimalNumberWithString(NSSTR(r.text));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(Utf8(n->description()), r.description);
  }
  // Parsing is all or nothing: "12x" does not yield 12. The last entry is well formed, but its
  // exponent is too large and it is refused as well.
  for (const char* bad : {"", "-", "1.2.3", "abc", "1e", "12x", "1e99999"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(NSDecimalNumber::decimalNumberWithString(NSSTR(bad)), nullptr);
  }
  EXPECT_EQ(NSDecimalNumber::decimalNumberWithString(nullptr), nullptr);
  // Mantissa 25 with exponent -1 and no negative sign is 25 × 0.1 = 2.5, which a double holds
  // exactly, so equality is fair to ask for.
  EXPECT_TRUE(
      NSDecimalNumber::decimalNumberWithMantissa(25, -1, false)->isEqual(NSNumber::numberWithDouble(2.5)));
}

TEST_F(NumbersTest, EqualityAndOrderAcrossTypes) {
  NSNumber* two = NSNumber::numberWithInt(2);
  NSNumber* twoD = NSNumber::numberWithDouble(2.0);
  EXPECT_TRUE(two->isEqual(twoD));
  // Equal objects must hash alike, or a hashed collection would miss a key stored as an int and
  // looked up as a double.
  EXPECT_EQ(two->hash(), twoD->hash());
  EXPECT_TRUE(NSNumber::numberWithUnsignedChar(7)->isEqual(NSNumber::numberWithLongLong(7)));
  // Both numbers have the same 64 bits, yet one is -1 and the other 2^64 - 1. Equality must take
  // signedness into account.
  EXPECT_FALSE(NSNumber::numberWithLongLong(-1)->isEqual(
      NSNumber::numberWithUnsignedLongLong(std::numeric_limits<unsigned long long>::max())));
  // If both sides were compared as unsigned, -1 would turn into the largest value and the order
  // would flip.
  EXPECT_EQ(NSNumber::numberWithLongLong(-1)->compare(NSNumber::numberWithUnsignedLongLong(1)),
            NSOrderedAscending);
  EXPECT_EQ(NSNumber::numberWithDouble(2.5)->compare(two), NSOrderedDescending);
  EXPECT_EQ(two->compare(twoD), NSOrderedSame);
  EXPECT_EQ(RaisedName([&] { two->compare(nullptr); }), "NSInvalidArgumentException");
  // Numbers are values, not boxed bytes: an NSValue of the same bytes is not a number.
  int v = 2;
  EXPECT_FALSE(two->isEqual(NSValue::valueWithBytes(&v, "i")));
}

TEST_F(NumbersTest, DescriptionsPrintTheValue) {
  EXPECT_EQ(Utf8(NSNumber::numberWithInt(-5)->description()), "-5");
  EXPECT_EQ(Utf8(NSNumber::numberWithUnsignedLongLong(18446744073709551615ULL)->stringValue()),
            "18446744073709551615");
  EXPECT_EQ(Utf8(NSNumber::numberWithDouble(0.1)->stringValue()), "0.1");
  // A float prints with the digits a float needs. Widened to double first, it would show the
  // rounding error as 0.10000000149011612.
  EXPECT_EQ(Utf8(NSNumber::numberWithFloat(0.1f)->stringValue()), "0.1");
  EXPECT_EQ(Utf8(kCFBooleanTrue->stringValue()), "1");
}

TEST_F(NumbersTest, CFNumberCreateAndGetType) {
  struct Row {
    CFNumberType type;
    double value;
    const char* objCType;
    // The type CFNumberGetType reports may differ from the one requested: C type names resolve to
    // sized types, so int becomes SInt32, long becomes SInt64, and CGFloat becomes Float32 here.
    CFNumberType stored;
  } rows[] = {
      {kCFNumberSInt8Type, -5, "c", kCFNumberSInt8Type},
      {kCFNumberCharType, 5, "c", kCFNumberSInt8Type},
      {kCFNumberSInt16Type, -300, "s", kCFNumberSInt16Type},
      {kCFNumberIntType, 70000, "i", kCFNumberSInt32Type},
      {kCFNumberSInt64Type, 1e12, "q", kCFNumberSInt64Type},
      {kCFNumberLongType, -9, "l", kCFNumberSInt64Type},
      {kCFNumberFloat32Type, 0.5, "f", kCFNumberFloat32Type},
      {kCFNumberCGFloatType, 0.25, "f", kCFNumberFloat32Type},
      {kCFNumberDoubleType, 0.1, "d", kCFNumberFloat64Type},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    // Store the value in the C type the row names.
    union {
      signed char c;
      short s;
      int i;
      long l;
      long long q;
      float f;
      double d;
    } in{};
    switch (r.type) {
      case kCFNumberSInt8Type:
      case kCFNumberCharType:
        in.c = static_cast<signed char>(r.value);
        break;
      case kCFNumberSInt16Type:
        in.s = static_cast<short>(r.value);
        break;
      case kCFNumberIntType:
        in.i = static_cast<int>(r.value);
        break;
      case kCFNumberSInt64Type:
        in.q = static_cast<long long>(r.value);
        break;
      case kCFNumberLongType:
        in.l = static_cast<long>(r.value);
        break;
      case kCFNumberFloat32Type:
      case kCFNumberCGFloatType:
        in.f = static_cast<float>(r.value);
        break;
      // Only the double row lands here. A new row of another type needs its own case, or its bytes
      // would be written as a double and read as something else.
      default:
        in.d = r.value;
    }
    CFNumberRef n = CFNumberCreate(nullptr, r.type, &in);
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(n->objCType(), r.objCType);
    EXPECT_EQ(CFNumberGetType(n), r.stored);
    EXPECT_DOUBLE_EQ(n->doubleValue(),
                     static_cast<double>(r.type == kCFNumberFloat32Type || r.type == kCFNumberCGFloatType
                                             ? static_cast<float>(r.value)
                                             : r.value));
    // The create call hands over one reference, which the release below gives back.
    EXPECT_EQ(CFGetRetainCount(n), 1);
    CFRelease(n);
  }
  EXPECT_EQ(CFNumberCreate(nullptr, kCFNumberIntType, nullptr), nullptr);
  int x = 1;
  EXPECT_EQ(CFNumberCreate(nullptr, static_cast<CFNumberType>(99), &x), nullptr);
  // Core Foundation has no unsigned number types, so an unsigned char reports the next wider
  // signed one, which can hold values up to 255.
  EXPECT_EQ(CFNumberGetType(NSNumber::numberWithUnsignedChar(1)), kCFNumberSInt16Type);
  EXPECT_TRUE(CFNumberIsFloatType(NSNumber::numberWithFloat(1)));
  EXPECT_FALSE(CFNumberIsFloatType(NSNumber::numberWithInt(1)));
}

// A false result means the value changed on the way, but the converted value is still written. For
// example, 300 as a signed char leaves 300 - 256 = 44 in c.
TEST_F(NumbersTest, CFNumberGetValueReportsLoss) {
  signed char c = 0;
  int i = 0;
  double d = 0;
  float f = 0;
  EXPECT_FALSE(CFNumberGetValue(NSNumber::numberWithInt(300), kCFNumberSInt8Type, &c));
  EXPECT_EQ(c, static_cast<signed char>(300));
  EXPECT_TRUE(CFNumberGetValue(NSNumber::numberWithInt(-100), kCFNumberSInt8Type, &c));
  EXPECT_EQ(c, -100);
  EXPECT_FALSE(CFNumberGetValue(NSNumber::numberWithDouble(2.5), kCFNumberIntType, &i));
  EXPECT_EQ(i, 2);
  EXPECT_TRUE(CFNumberGetValue(NSNumber::numberWithDouble(2.0), kCFNumberIntType, &i));
  EXPECT_TRUE(CFNumberGetValue(NSNumber::numberWithLongLong(1LL << 53), kCFNumberDoubleType, &d));
  // A double has 53 bits of precision, so 2^53 survives but 2^53 + 1 does not.
  EXPECT_FALSE(CFNumberGetValue(NSNumber::numberWithLongLong((1LL << 53) + 1), kCFNumberDoubleType, &d));
  EXPECT_FALSE(CFNumberGetValue(NSNumber::numberWithDouble(0.1), kCFNumberFloatType, &f));
  EXPECT_TRUE(CFNumberGetValue(NSNumber::numberWithDouble(0.5), kCFNumberFloatType, &f));
  // Both outcomes meet here: the call reports loss, and the output holds the saturated value
  // because the source is floating.
  EXPECT_FALSE(CFNumberGetValue(NSNumber::numberWithDouble(1e10), kCFNumberSInt32Type, &i));
  EXPECT_EQ(i, std::numeric_limits<int>::max());
  EXPECT_FALSE(CFNumberGetValue(nullptr, kCFNumberIntType, &i));
  EXPECT_FALSE(CFNumberGetValue(NSNumber::numberWithInt(1), static_cast<CFNumberType>(0), &i));
  EXPECT_EQ(CFNumberCompare(NSNumber::numberWithInt(1), NSNumber::numberWithDouble(1.5), nullptr),
            kCFCompareLessThan);
}

TEST_F(NumbersTest, GetValueWritesTheEncodingsSize) {
  unsigned char bytes[16];
  // The filler must differ from what too wide a write would leave: -2 stored as an int has 0xFF in
  // its upper bytes, so 0xAA at index 2 proves that only two bytes were written.
  std::memset(bytes, 0xAA, sizeof bytes);
  NSNumber::numberWithShort(-2)->getValue(bytes);
  short s;
  std::memcpy(&s, bytes, sizeof s);
  EXPECT_EQ(s, -2);
  EXPECT_EQ(bytes[2], 0xAA);
  EXPECT_EQ(NSNumber::numberWithDouble(1)->valueSize(), sizeof(double));
}

}  // namespace
