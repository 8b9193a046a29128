// NSSizeQRX, NSRectQRX, NSPointQRX and NSRangeQRX: constructors and
// properties against the instance data the family's plugins read and write
// directly (floats and 32-bit unsigned integers at fixed offsets from 24).
#include "CompanionTest.h"

#include <vector>

namespace {

using companion_test::CompanionTest;
using companion_test::ReadAt;
using companion_test::WriteAt;

// Selects both the host value type and the C type used to read or write a field. Both types are
// four bytes wide, and the check for untouched bytes below relies on that width.
enum class Kind { single, uint32 };

// One property and the place in the instance data where its value must lie. The offset counts from
// the start of the data, so NSRectQRX.Height at 12 is byte 36 of the object.
struct FieldRow {
  const char* cls;
  const char* property;
  std::size_t offset;  // from byte 24 of the object
  Kind kind;
};

constexpr FieldRow kFields[] = {
    {"NSSizeQRX", "Width", 0, Kind::single},     {"NSSizeQRX", "Height", 4, Kind::single},
    {"NSRectQRX", "X", 0, Kind::single},         {"NSRectQRX", "Y", 4, Kind::single},
    {"NSRectQRX", "Width", 8, Kind::single},     {"NSRectQRX", "Height", 12, Kind::single},
    {"NSPointQRX", "X", 0, Kind::single},        {"NSPointQRX", "Y", 4, Kind::single},
    {"NSRangeQRX", "Location", 0, Kind::uint32}, {"NSRangeQRX", "Length", 4, Kind::uint32},
};

// Every field: host writes land at its offset and nowhere else, and direct
// writes there read back through the property.
TEST_F(CompanionTest, PropertiesAreTheFieldsAtTheirOffsets) {
  for (const FieldRow& f : kFields) {
    SCOPED_TRACE(std::string(f.cls) + "." + f.property);
    host::Value object = make(f.cls);
    // Copied before the property is set, so the later comparison is against the old bytes. Sixteen
    // bytes cover the largest structure here: NSRectQRX.Height occupies bytes 12 to 15.
    const std::vector<char> before(companion_test::Data(object), companion_test::Data(object) + 16);
    // -12.75 has an exact binary form, so the float can be compared with ==. 4000000000 is above
    // 2147483647, so a property that treated the field as signed would be noticed.
    host::Value written =
        f.kind == Kind::single ? host::Value::single(-12.75f) : host::Value::uint32(4000000000u);
    host::CallResult set = host().set(object, f.property, written);
    ASSERT_TRUE(set.ok() && !set.raised()) << set.describe();
    if (f.kind == Kind::single) {
      EXPECT_EQ(ReadAt<float>(object, f.offset), -12.75f);
    } else {
      EXPECT_EQ(ReadAt<std::uint32_t>(object, f.offset), 4000000000u);
    }
    for (std::size_t i = 0; i < before.size(); ++i) {
      // Skips the four bytes just written. For NSRectQRX.Y at offset 4, bytes 0 to 3 and 8 to 15
      // must be unchanged.
      if (i < f.offset || i >= f.offset + 4) {
        EXPECT_EQ(companion_test::Data(object)[i], before[i]) << "byte " << i;
      }
    }

    // The reverse direction uses a different value from the one set above, so a getter that
    // returned a remembered value instead of reading the field would fail.
    if (f.kind == Kind::single) {
      WriteAt(object, f.offset, 0.5f);
    } else {
      WriteAt<std::uint32_t>(object, f.offset, 7);
    }
    host::CallResult get = host().get(object, f.property);
    ASSERT_TRUE(get.ok()) << get.describe();
    if (f.kind == Kind::single) {
      // 0.5 is the same number as a float and as a double, so the value alone would not show a
      // property that returns the wrong type.
      EXPECT_EQ(get.value().kind(), host::Value::Kind::Single);
      EXPECT_EQ(get.value().asDouble(), 0.5);
    } else {
      EXPECT_EQ(get.value().asUInt64(), 7u);
    }
  }
}

// In each row one of the two expected lists is empty, and its loop then checks nothing.
struct ConstructorRow {
  const char* cls;
  std::vector<host::Value> args;
  std::vector<float> floats;            // expected from offset 0
  std::vector<std::uint32_t> integers;  // or these
};

TEST_F(CompanionTest, ConstructorsFillTheStructure) {
  using host::Value;
  const ConstructorRow rows[] = {
      {"NSSizeQRX", {Value::single(640), Value::single(480.5f)}, {640, 480.5f}, {}},
      {"NSRectQRX",
       {Value::single(1.5f), Value::single(-2.25f), Value::single(30), Value::single(40)},
       {1.5f, -2.25f, 30, 40},
       {}},
      {"NSPointQRX", {Value::single(-1), Value::single(1e6f)}, {-1, 1e6f}, {}},
      {"NSRangeQRX", {Value::uint32(3), Value::uint32(0xFFFFFFFFu)}, {}, {3, 0xFFFFFFFFu}},
      // Without arguments: the empty structure.
      {"NSSizeQRX", {}, {0, 0}, {}},
      {"NSRectQRX", {}, {0, 0, 0, 0}, {}},
      {"NSPointQRX", {}, {0, 0}, {}},
      {"NSRangeQRX", {}, {}, {0, 0}},
  };
  for (const ConstructorRow& row : rows) {
    SCOPED_TRACE(std::string(row.cls) + " with " + std::to_string(row.args.size()) + " arguments");
    host::CallResult made = host().construct(row.cls, row.args);
    ASSERT_TRUE(made.ok() && !made.raised()) << made.describe();
    // Fields are packed four bytes apart, so index 3 of NSRectQRX reads offset 12, its Height.
    for (std::size_t i = 0; i < row.floats.size(); ++i)
      EXPECT_EQ(ReadAt<float>(made.value(), 4 * i), row.floats[i]) << "float " << i;
    for (std::size_t i = 0; i < row.integers.size(); ++i)
      EXPECT_EQ(ReadAt<std::uint32_t>(made.value(), 4 * i), row.integers[i]) << "integer " << i;
  }
}

TEST_F(CompanionTest, RectangleReadsBackThroughItsProperties) {
  // Four different values, so two swapped fields cannot go unnoticed.
  host::CallResult rect = host().construct("NSRectQRX", {host::Value::single(1), host::Value::single(2),
                                                         host::Value::single(3), host::Value::single(4)});
  ASSERT_TRUE(rect.ok()) << rect.describe();
  const char* names[] = {"X", "Y", "Width", "Height"};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(host().get(rect.value(), names[i]).get().asDouble(), i + 1) << names[i];
}

}  // namespace
