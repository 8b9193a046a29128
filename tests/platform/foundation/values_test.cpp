// NSValue: the geometry encodings, pointers, generic values and the sizes
// their encodings imply; the geometry helpers.
#include <Foundation/NSGeometry.h>
#include <Foundation/NSValue.h>

#include "FoundationTest.h"

#include <cstddef>
#include <cstring>

namespace {

using foundation_test::FoundationTest;
using foundation_test::RaisedName;
using foundation_test::Utf8;

using ValuesTest = FoundationTest;

// The layouts other components rely on (Core Graphics casts to them; host
// instance data stores them at fixed offsets).
static_assert(sizeof(CGFloat) == 4);
// With four-byte floats a point or size is two floats, 8 bytes, and a rectangle is a point
// followed by a size, 16 bytes, with no padding anywhere.
static_assert(sizeof(NSPoint) == 8 && sizeof(NSSize) == 8 && sizeof(NSRect) == 16);
static_assert(offsetof(NSRect, size) == 8 && offsetof(NSSize, height) == 4);

// Each value is built by its own factory, then checked three ways: the encoding string, the
// structure read back and, for two of them, the description. The range encoding uses I, a 32-bit
// unsigned int, for both fields.
TEST_F(ValuesTest, GeometryValuesUseTheOriginalsEncodings) {
  NSValue* rect = NSValue::valueWithRect(NSMakeRect(1, 2, 3, 4));
  NSValue* size = NSValue::valueWithSize(NSMakeSize(3, 4));
  NSValue* point = NSValue::valueWithPoint(NSMakePoint(-1.5f, 2));
  NSValue* range = NSValue::valueWithRange(NSMakeRange(5, 7));
  EXPECT_STREQ(rect->objCType(), "{_NSRect={_NSPoint=ff}{_NSSize=ff}}");
  EXPECT_STREQ(size->objCType(), "{_NSSize=ff}");
  EXPECT_STREQ(range->objCType(), "{_NSRange=II}");
  EXPECT_STREQ(point->objCType(), "{_NSPoint=ff}");
  EXPECT_TRUE(NSEqualRects(rect->rectValue(), NSMakeRect(1, 2, 3, 4)));
  EXPECT_TRUE(NSEqualSizes(size->sizeValue(), NSMakeSize(3, 4)));
  EXPECT_TRUE(NSEqualPoints(point->pointValue(), NSMakePoint(-1.5f, 2)));
  EXPECT_TRUE(NSEqualRanges(range->rangeValue(), NSMakeRange(5, 7)));
  EXPECT_EQ(Utf8(rect->description()), "NSRect: {{1, 2}, {3, 4}}");
  EXPECT_EQ(Utf8(range->description()), "NSRange: {5, 7}");
}

// Asking for the wrong type is not an error here: the accessor answers with a zero structure or a
// null pointer, even where the sizes match, as with a size read as a point.
TEST_F(ValuesTest, AValueOfAnotherTypeGivesZeroStructures) {
  NSValue* size = NSValue::valueWithSize(NSMakeSize(3, 4));
  EXPECT_TRUE(NSEqualRects(size->rectValue(), NSZeroRect));
  EXPECT_TRUE(NSEqualPoints(size->pointValue(), NSZeroPoint));
  EXPECT_EQ(size->pointerValue(), nullptr);
  EXPECT_TRUE(NSEqualRanges(NSValue::valueWithPoint(NSMakePoint(1, 1))->rangeValue(), NSMakeRange(0, 0)));
}

TEST_F(ValuesTest, PointerValues) {
  int target = 0;
  NSValue* v = NSValue::valueWithPointer(&target);
  EXPECT_STREQ(v->objCType(), "^v");
  EXPECT_EQ(v->pointerValue(), &target);
  EXPECT_TRUE(NSEqualRects(v->rectValue(), NSZeroRect));
  EXPECT_EQ(NSValue::valueWithPointer(nullptr)->pointerValue(), nullptr);
}

TEST_F(ValuesTest, GenericValuesTakeTheSizeTheirEncodingImplies) {
  // Sizes follow C layout with natural alignment. "{pad=cd}" is 1 byte, 7 of padding and 8 for the
  // double, so 16; the quoted field names in "{name=...}" take no space, leaving 1 + 1 padding + 2
  // = 4; a union takes its largest member. Refused are types without a size, structures without
  // fields, unclosed braces, arrays without a count and two types in a row.
  struct Row {
    const char* type;
    size_t size;  // 0: refused
  } rows[] = {
      {"c", 1},
      {"i", 4},
      {"d", 8},
      {"l", sizeof(long)},
      {"^{Opaque}", sizeof(void*)},
      {"@\"NSString\"", sizeof(void*)},
      {"{?=qll}", 8 + 2 * sizeof(long)},
      {"{?=qiIq}", 24},
      {"{?={?=qiIq}{?=qiIq}}", 48},
      {"{pad=cd}", 16},
      {"{name=\"a\"c\"b\"s}", 4},
      {"[4c]", 4},
      {"[3{p=ff}]", 24},
      {"(u=cd)", 8},
      {"rn^v", sizeof(void*)},
      {"", 0},
      {"v", 0},
      {"b4", 0},
      {"{Opaque}", 0},
      {"{Truncated=ii", 0},
      {"[c]", 0},
      {"ii", 0},
      {"?", 0},
  };
  // The buffer must be at least as long as the largest row, 48 bytes, since that many are read
  // from it.
  const unsigned char bytes[64] = {1, 2, 3};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    size_t size = 0, align = 0;
    EXPECT_EQ(platform::ObjCTypeSize(r.type, size, align), r.size != 0);
    NSValue* v = NSValue::valueWithBytes(bytes, r.type);
    // A refused encoding yields no value, so the checks below, which call methods on it, must be
    // skipped.
    if (r.size == 0) {
      EXPECT_EQ(v, nullptr);
      continue;
    }
    EXPECT_EQ(size, r.size);
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v->objCType(), r.type);
    EXPECT_EQ(v->valueSize(), r.size);
    unsigned char out[64] = {};
    v->getValue(out, r.size);
    EXPECT_EQ(std::memcmp(out, bytes, r.size), 0);
  }
  EXPECT_EQ(NSValue::valueWithBytes(nullptr, "i"), nullptr);
  EXPECT_EQ(NSValue::valueWithBytes(bytes, nullptr), nullptr);
}

TEST_F(ValuesTest, GetValueWithAWrongSizeRaises) {
  NSValue* v = NSValue::valueWithSize(NSMakeSize(1, 2));
  NSSize s{};
  // An NSSize takes 8 bytes, so asking for 4 raises; the full size then works on the same value.
  EXPECT_EQ(RaisedName([&] { v->getValue(&s, 4); }), "NSInvalidArgumentException");
  v->getValue(&s, sizeof s);
  EXPECT_EQ(s.height, 2);
}

TEST_F(ValuesTest, EqualityNeedsTypeAndBytes) {
  EXPECT_TRUE(NSValue::valueWithSize(NSMakeSize(1, 2))->isEqual(NSValue::valueWithSize(NSMakeSize(1, 2))));
  // Both hold the same eight bytes, the floats 1 and 2, so the encoding alone tells them apart.
  EXPECT_FALSE(NSValue::valueWithSize(NSMakeSize(1, 2))->isEqual(NSValue::valueWithPoint(NSMakePoint(1, 2))));
  EXPECT_FALSE(NSValue::valueWithSize(NSMakeSize(1, 2))->isEqual(NSValue::valueWithSize(NSMakeSize(2, 1))));
  EXPECT_EQ(NSValue::valueWithRect(NSMakeRect(1, 2, 3, 4))->hash(),
            NSValue::valueWithRect(NSMakeRect(1, 2, 3, 4))->hash());
  NSValue* v = NSValue::valueWithPoint(NSMakePoint(1, 2));
  // The copy is the same object, yet it carries a reference of its own, which the release below
  // gives back.
  NSObject* c = v->copy();
  EXPECT_EQ(c, v);
  c->release();
}

TEST_F(ValuesTest, RectangleHelpers) {
  const NSRect a = NSMakeRect(0, 0, 10, 10), b = NSMakeRect(5, 5, 10, 10);
  EXPECT_TRUE(NSEqualRects(NSIntersectionRect(a, b), NSMakeRect(5, 5, 5, 5)));
  EXPECT_TRUE(NSEqualRects(NSIntersectionRect(a, NSMakeRect(20, 20, 1, 1)), NSZeroRect));
  EXPECT_TRUE(NSEqualRects(NSUnionRect(a, b), NSMakeRect(0, 0, 15, 15)));
  // An empty rectangle adds nothing to a union; counted as a point at the origin, it would stretch
  // the result to {0, 0, 15, 15}.
  EXPECT_TRUE(NSEqualRects(NSUnionRect(NSZeroRect, b), b));
  // The edges move outwards to whole numbers: x runs from 0.5 to 1.5 and becomes 0 to 2, y from
  // 0.25 to 1.25 and also becomes 0 to 2.
  EXPECT_TRUE(NSEqualRects(NSIntegralRect(NSMakeRect(0.5f, 0.25f, 1, 1)), NSMakeRect(0, 0, 2, 2)));
  EXPECT_TRUE(NSIsEmptyRect(NSMakeRect(1, 1, 0, 5)));
  EXPECT_TRUE(NSIsEmptyRect(NSMakeRect(1, 1, -3, 5)));
  // The lower edges belong to the rectangle and the upper ones do not, so x = 10 is outside a
  // width of 10 from 0. Ranges work alike: {3, 1} holds 3 but not 4.
  EXPECT_TRUE(NSPointInRect(NSMakePoint(0, 0), a));
  EXPECT_FALSE(NSPointInRect(NSMakePoint(10, 5), a));
  EXPECT_EQ(NSMaxX(b), 15);
  EXPECT_EQ(NSMidY(a), 5);
  EXPECT_TRUE(NSLocationInRange(3, NSMakeRange(3, 1)));
  EXPECT_FALSE(NSLocationInRange(4, NSMakeRange(3, 1)));
  EXPECT_EQ(Utf8(NSStringFromSize(NSMakeSize(2.5f, 3))), "{2.5, 3}");
}

}  // namespace
