// Variants: the makers, every type code, the readers and the variant
// properties, and an object as its own variant.
#include "HostPluginTest.h"

#include <Foundation/NSString.h>

#include <cmath>

namespace {

using host::REALobject;
using host::Value;
using host_test::EntryPoint;

// Fixture for variants, which can be read along two routes: the exported functions that plugins
// call, and named properties read through the host. VarType and Property stand for one each, so a
// test can check that both give the same answer.
class VariantsTest : public host::testing::HostTest {
 protected:
  // A null object is a valid argument and stands for the nil variant, as the type table test
  // checks.
  static std::int32_t VarType(REALobject v) {
    auto load = EntryPoint<void* (*)(void*, const char*)>("REALLoadGlobalMethod");
    auto f =
        reinterpret_cast<std::int32_t (*)(REALobject)>(load(nullptr, "VarType(value As Variant) As Int32"));
    return f(v);
  }
  Value Property(const Value& v, const char* name) { return host().get(v, name).get(); }
};

TEST_F(VariantsTest, MakersGiveTheirTypeCodesAndValues) {
  // The order must match expected below, since the loop pairs the two arrays by index. 4000000000
  // is too large for a signed 32-bit integer, and 1 << 63 for a signed 64-bit one.
  REALobject made[] = {
      EntryPoint<REALobject (*)(std::int32_t)>("Int32ToVariant")(-5),
      EntryPoint<REALobject (*)(std::uint32_t)>("UInt32ToVariant")(4000000000u),
      EntryPoint<REALobject (*)(std::int64_t)>("Int64ToVariant")(-(1LL << 40)),
      EntryPoint<REALobject (*)(std::uint64_t)>("UInt64ToVariant")(1ULL << 63),
      EntryPoint<REALobject (*)(float)>("SingleToVariant")(0.5f),
      EntryPoint<REALobject (*)(double)>("DoubleToVariant")(2.25),
      EntryPoint<REALobject (*)(std::uint8_t)>("BooleanToVariant")(1),
  };
  // What one variant gives when read as an integer, as a floating-point number and as text.
  struct Expected {
    std::int32_t type;
    std::int64_t int64;
    double real;
    const char* text;
  };
  // For 1 << 63 the integer reader returns the bit pattern, INT64_MIN, yet the double and the text
  // are the positive value 9223372036854775808, although the type code is plain Int64. Fractions
  // are cut off in the integer column: 0.5 gives 0 and 2.25 gives 2.
  const Expected expected[] = {
      {host::kTypeInt32, -5, -5, "-5"},
      {host::kTypeInt64, 4000000000, 4e9, "4000000000"},  // unsigned values keep their bits in 64
      {host::kTypeInt64, -(1LL << 40), -std::ldexp(1, 40), "-1099511627776"},
      {host::kTypeInt64, INT64_MIN, std::ldexp(1, 63), "9223372036854775808"},
      {host::kTypeSingle, 0, 0.5, "0.5"},
      {host::kTypeDouble, 2, 2.25, "2.25"},
      {host::kTypeBoolean, 1, 1, "True"},
  };
  auto toInt64 = EntryPoint<std::int64_t (*)(REALobject)>("VariantToInt64");
  auto toInt32 = EntryPoint<std::int32_t (*)(REALobject)>("VariantToInt32");
  auto toDouble = EntryPoint<double (*)(REALobject)>("VariantToDouble");
  auto toSingle = EntryPoint<float (*)(REALobject)>("VariantToSingle");
  auto toString = EntryPoint<host::REALstring (*)(REALobject)>("VariantToString");
  for (std::size_t i = 0; i < std::size(made); ++i) {
    SCOPED_TRACE(expected[i].text);
    // From here v owns the object; made[i] is just a borrowed pointer and must not be used after
    // this pass of the loop.
    Value v(host::ObjectRef::adopt(made[i]));
    EXPECT_EQ(VarType(made[i]), expected[i].type);
    EXPECT_EQ(Property(v, "Type").asInt64(), expected[i].type);
    EXPECT_EQ(toInt64(made[i]), expected[i].int64);
    // The 32-bit reader keeps the low half: 4000000000 becomes -294967296, and both -(1 << 40) and
    // 1 << 63 become 0.
    EXPECT_EQ(toInt32(made[i]), static_cast<std::int32_t>(expected[i].int64));
    EXPECT_DOUBLE_EQ(toDouble(made[i]), expected[i].real);
    EXPECT_FLOAT_EQ(toSingle(made[i]), static_cast<float>(expected[i].real));
    EXPECT_EQ(Value(host::StringRef::adopt(toString(made[i]))).asString(), expected[i].text);
    EXPECT_EQ(Property(v, "StringValue").asString(), expected[i].text);
    EXPECT_EQ(Property(v, "LongValue").asInt64(), expected[i].int64);
  }
}

TEST_F(VariantsTest, EveryTypeCodeOfTheTable) {
  Value date(host().date({2012, 7, 14, 8, 5, 9}));
  Value dictionary(host().dictionary());
  Value strings(host().array(host::kTypeString, {"a"}));
  // A value, the type code it is stored under, and the text expected back.
  struct Case {
    Value value;
    host::VariantType type;
    const char* text;  // StringValue
  };
  // Several rows store a string under different codes; the code has to stay as given while the
  // text reads the same. A colour prints as &h and eight hex digits, so 0xFF0000 becomes
  // &h00FF0000. The dictionary and the array have no text form and give an empty string, not an
  // error.
  const std::vector<Case> cases = {
      {Value::int32(7), host::kTypeInt32, "7"},
      {Value::int64(1LL << 40), host::kTypeInt64, "1099511627776"},
      {Value::single(0.5f), host::kTypeSingle, "0.5"},
      {1.25, host::kTypeDouble, "1.25"},
      {12.3456, host::kTypeCurrency, "12.3456"},
      {date, host::kTypeDate, "2012-07-14 08:05:09"},
      {"s", host::kTypeString, "s"},
      {dictionary, host::kTypeObject, ""},
      {true, host::kTypeBoolean, "True"},
      {Value::color(0xFF0000), host::kTypeColor, "&h00FF0000"},
      {"c", host::kTypeCString, "c"},
      {"w", host::kTypeWString, "w"},
      {"cf", host::kTypeCFStringRef, "cf"},
      {"TEXT", host::kTypeOSType, "TEXT"},
      {"p", host::kTypePString, "p"},
      {"t", host::kTypeText, "t"},
      {strings, static_cast<host::VariantType>(host::kTypeArray + host::kTypeString), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Value v(host().variant(c.value, c.type));
    ASSERT_FALSE(v.isNil());
    EXPECT_EQ(VarType(v.object()), c.type);
    // The host's own reading of the type must agree with the exported VarType function.
    EXPECT_EQ(host().varType(v), c.type);
    EXPECT_EQ(Property(v, "StringValue").asString(), c.text);
  }
  EXPECT_EQ(VarType(nullptr), host::kTypeNil);
  // An object is its own variant; a date's DateValue is the date itself.
  EXPECT_EQ(Property(date, "DateValue").object(), date.object());
  // The comparison is by pointer: the property hands back the same object, not a copy.
  EXPECT_EQ(Property(dictionary, "ObjectValue").object(), dictionary.object());
  EXPECT_DOUBLE_EQ(Property(Value(host().variant(12.3456, host::kTypeCurrency)), "DoubleValue").asDouble(),
                   12.3456);
  // A code the value cannot have is refused.
  EXPECT_THROW(host().variant(true, host::kTypeDate), host::Error);
}

TEST_F(VariantsTest, StringsAndTextsInVariants) {
  auto fromString = EntryPoint<REALobject (*)(host::REALstring)>("StringToVariant");
  auto fromText = EntryPoint<REALobject (*)(host::RuntimeText)>("PluginNewVariantText");
  auto textCF = EntryPoint<NSString* (*)(host::RuntimeText)>("PluginCopyTextCFString");
  Value number("42.5");
  Value v(host::ObjectRef::adopt(fromString(number.string())));
  EXPECT_EQ(VarType(v.object()), host::kTypeString);
  // The text is parsed on reading, and the integer property cuts the fraction: "42.5" gives 42.5
  // and 42. The stored type stays String.
  EXPECT_DOUBLE_EQ(Property(v, "DoubleValue").asDouble(), 42.5);
  EXPECT_EQ(Property(v, "Int32Value").asInt64(), 42);
  // A null string still makes a variant of type String with empty text, not a nil variant.
  Value empty(host::ObjectRef::adopt(fromString(nullptr)));
  EXPECT_EQ(VarType(empty.object()), host::kTypeString);
  EXPECT_EQ(Property(empty, "StringValue").asString(), "");

  // The TextRef keeps the text alive for the whole test; get() lends the same text to the variant
  // maker and to the CFString copy.
  host::TextRef text = host().text("naïve");
  Value t(host::ObjectRef::adopt(fromText(text.get())));
  EXPECT_EQ(VarType(t.object()), host::kTypeText);
  EXPECT_EQ(Property(t, "StringValue").asString(), "naïve");
  NSString* cf = textCF(text.get());
  ASSERT_TRUE(cf);
  EXPECT_EQ(cf->utf8(), "naïve");
  // The copy belongs to the caller, so the test has to release it.
  cf->release();
}

}  // namespace
