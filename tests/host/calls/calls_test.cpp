// Calls by declaration through libffi: every parameter and result type,
// defaults, overloads, Assigns and setter functions, properties with their
// parameter, the Handle word the host serves itself, shared methods and
// constructors.
#include "HostPluginTest.h"

#include <cmath>
#include <cstring>

namespace {

using host::Value;
using host_test::PluginTest;

// Calls members of the test plugin's classes through the C++ API and compares what comes back.
// Arguments start as host::Value objects, are matched against the declared parameters, and return
// as a CallResult holding the value and any ByRef results. Tests that expect success mostly go
// through Call, which checks the result and unwraps it, while tests that expect a refusal use
// host() directly and read the CallResult. Each test makes its own objects, so values set in one
// do not reach another.
class CallsTest : public PluginTest {
 protected:
  // The checks are EXPECT, not ASSERT, because a function that returns a value cannot use ASSERT.
  // After a failure the test carries on with whatever r.value() holds, so the first reported error
  // is the one to read.
  Value Call(const Value& o, std::string_view member, const std::vector<Value>& args = {}) {
    host::CallResult r = host().call(o, member, args);
    EXPECT_TRUE(r.ok()) << r.error();
    EXPECT_FALSE(r.raised()) << r.describe();
    return r.value();
  }
};

TEST_F(CallsTest, EveryParameterAndResultTypeTravels) {
  Value o = NewBase();
  // With a 64-bit pointer INTPTR_MAX / 4 is 2^61 - 1, so the sum stays well inside Int64 while a
  // value cut to 32 bits anywhere on the way would show.
  Value sum =
      Call(o, "addIntegers", {Value::integer(INTPTR_MAX / 4), Value::int32(-7), Value::int64(1LL << 40)});
  EXPECT_EQ(sum.kind(), Value::Kind::Int64);
  EXPECT_EQ(sum.asInt64(), INTPTR_MAX / 4 - 7 + (1LL << 40));

  // The values sit where a wrong width or sign would change the sum: 200 read as a signed byte is
  // -56, and 60000 read as a signed 16-bit number is -5536. The total stays below 2^53, so a
  // Double holds it exactly.
  Value mixed =
      Call(o, "mix", {-100, 200, -30000, 60000, Value::uint32(4000000000u), Value::uint64(1ULL << 50)});
  EXPECT_DOUBLE_EQ(mixed.asDouble(), -100.0 + 200 - 30000 + 60000 + 4000000000.0 + std::ldexp(1.0, 50));

  // 1.5 * 2.25 = 3.375, and all three are exact in binary, so mixing Single and Double costs no
  // rounding.
  Value scaled = Call(o, "scale", {Value::single(1.5f), 2.25});
  EXPECT_EQ(scaled.kind(), Value::Kind::Double);
  EXPECT_DOUBLE_EQ(scaled.asDouble(), 3.375);
  Value half = Call(o, "half", {Value::single(5.0f)});
  EXPECT_EQ(half.kind(), Value::Kind::Single);
  EXPECT_FLOAT_EQ(static_cast<float>(half.asDouble()), 2.5f);

  EXPECT_EQ(Call(o, "negate", {true}).asBool(), false);
  EXPECT_EQ(Call(o, "negate", {false}).asBool(), true);
  EXPECT_EQ(Call(o, "echo", {"grüße"}).asString(), "echo:grüße");
  // Each colour byte is taken from FF: 12 gives ED, 34 gives CB and 56 gives A9, and the top byte
  // stays zero.
  EXPECT_EQ(Call(o, "invert", {Value::color(0x00123456)}).asInt64(), 0x00EDCBA9);

  // Only the address is used; the bytes are never read, so the buffer can stay uninitialized.
  char buffer[8];
  Value p = Call(o, "ptrPlus", {Value::pointer(buffer), 3});
  EXPECT_EQ(p.asPointer(), buffer + 3);

  // The same object must come back, not an equal one, and nil is accepted for an object parameter
  // and returned as nil.
  Value same = Call(o, "sameObject", {o});
  EXPECT_EQ(same.object(), o.object());
  EXPECT_TRUE(Call(o, "sameObject", {nullptr}).isNil());
}

TEST_F(CallsTest, VariantParametersTakeAnyValue) {
  Value o = NewBase();
  struct Case {
    Value value;
    std::int32_t type;
  };
  // A Variant keeps the kind it was made from: a plain C++ 5 arrives as Int64, while
  // Value::int32(3) stays Int32.
  const Case cases[] = {
      {Value(), host::kTypeNil},  {Value::int32(3), host::kTypeInt32},   {5, host::kTypeInt64},
      {1.5, host::kTypeDouble},   {Value::single(2), host::kTypeSingle}, {"text", host::kTypeString},
      {true, host::kTypeBoolean}, {Value::color(1), host::kTypeColor},   {o, host::kTypeObject},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.describe());
    EXPECT_EQ(Call(o, "kind", {c.value}).asInt64(), c.type);
  }
}

TEST_F(CallsTest, DefaultsFillOmittedArguments) {
  Value o = NewBase();
  // Omitted arguments are filled from the end of the list: with two given, only the last three
  // take their defaults.
  EXPECT_EQ(Call(o, "defaults").asString(), "7|x|1.5|nil|true");
  EXPECT_EQ(Call(o, "defaults", {1, "y"}).asString(), "1|y|1.5|nil|true");
  EXPECT_EQ(Call(o, "defaults", {1, "y", 2, o, false}).asString(), "1|y|2|object|false");
}

TEST_F(CallsTest, ArgumentsChooseTheOverloadAndSubclassesOverride) {
  Value o = NewBase();
  struct Case {
    std::vector<Value> args;
    const char* chosen;
  };
  // The Single argument picks the Double overload, and two arguments rule out the ones that take a
  // single parameter.
  const std::vector<Case> cases = {
      {{1}, "integer"}, {{1.5}, "double"}, {{Value::single(1)}, "double"}, {{"s"}, "string"},
      {{1, 2}, "two"},  {{o}, "object"},   {{nullptr}, "string"},  // nil fits String first, in order
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    EXPECT_EQ(Call(o, "pick", c.args).asString(), c.chosen);
  }
  Value child(host().newInstance("TestChild"));
  // The subclass replaces only the Integer overload, so 1.5 still reaches the base class's Double
  // one.
  EXPECT_EQ(Call(child, "pick", {1}).asString(), "child integer");
  EXPECT_EQ(Call(child, "pick", {1.5}).asString(), "double");  // inherited
  // A whole declaration names exactly one member.
  EXPECT_EQ(Call(o, "pick(a as Double) as String", {1}).asString(), "double");
}

TEST_F(CallsTest, AssignsMethodsAndSetterFunctions) {
  Value o = NewBase();
  // assign keeps the index arguments apart from the assigned value, which goes last to the Assigns
  // parameter or the setter.
  ASSERT_TRUE(host().assign(o, "item", {2}, "two").ok());
  EXPECT_EQ(Call(o, "item", {2}).asString(), "two");
  host::CallResult r = host().assign(o, "entry", {1}, 99);
  ASSERT_TRUE(r.ok()) << r.error();
  // Index 1 lands in slotB, so reading that property shows that both the index and the value
  // arrived.
  EXPECT_EQ(host().get(o, "slotB").get().asInt64(), 99);
  // An Assigns method is not called as a plain method.
  EXPECT_FALSE(host().call(o, "entry", {1, 2}).ok());
}

TEST_F(CallsTest, ByRefParametersComeBackChanged) {
  Value o = NewBase();
  // The third argument is added to the first two: 5 + 3 = 8 and 1.5 + 3 = 4.5. Only the ByRef
  // parameters appear in byRefValues(), in parameter order, hence two entries for three arguments.
  host::CallResult r = host().call(o, "bump", {5, 1.5, 3});
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r.byRefValues().size(), 2u);
  EXPECT_EQ(r.byRefValues()[0].asInt64(), 8);
  EXPECT_DOUBLE_EQ(r.byRefValues()[1].asDouble(), 4.5);
  // A ByRef String is refused with an error instead of being passed in some other way.
  host::CallResult unsupported = host().call(o, "byRefString", {"s"});
  EXPECT_EQ(unsupported.error(), "ByRef parameters of type String are not supported");
}

TEST_F(CallsTest, PropertiesOfEveryTypeWithTheirParameter) {
  Value o = NewBase();
  Value other = NewBase();
  char data[4];
  struct Case {
    const char* name;
    Value value;
  };
  const std::vector<Case> cases = {
      {"count", 12},
      {"label", "a label"},
      {"child", other},
      {"ratio", 0.25},
      {"small", Value::single(0.5f)},
      {"tint", Value::color(0xFF8000)},
      {"wide", Value::int64(-(1LL << 50))},
      {"narrow", Value::int32(-5)},
      {"flag", true},
      {"data", Value::pointer(data)},
      {"anything", 3.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::CallResult set = host().set(o, c.name, c.value);
    ASSERT_TRUE(set.ok()) << set.error();
    Value read = host().get(o, c.name).get();
    // Objects are compared by identity. The property "anything" comes back boxed and is unboxed
    // first. The rest compare describe(), whose text names the type as well as the value, so a
    // number returned in another type fails.
    if (c.value.kind() == Value::Kind::Object)
      EXPECT_EQ(read.object(), c.value.object());
    else if (std::string_view(c.name) == "anything")
      EXPECT_DOUBLE_EQ(host().unbox(read).asDouble(), 3.5);
    else
      EXPECT_EQ(read.describe(), c.value.describe());
  }
  // Two properties with one getter and setter, told apart by the parameter.
  host().set(o, "slotA", 1).get();
  // Both are set before either is read: if the parameter were ignored, the 2 would overwrite the 1
  // and slotA would fail.
  host().set(o, "slotB", 2).get();
  EXPECT_EQ(host().get(o, "slotA").get().asInt64(), 1);
  EXPECT_EQ(host().get(o, "slotB").get().asInt64(), 2);
  EXPECT_FALSE(host().set(o, "countOnly", 1).ok());  // read-only
  host().set(o, "child", nullptr).get();             // gives the reference back
}

TEST_F(CallsTest, HandleIsTheFirstWordOfTheInstanceData) {
  Value o = NewBase();
  EXPECT_EQ(host().get(o, "Handle").get().asInt64(), 0);
  // Wider than 32 bits, so a Handle stored or read as a 32-bit number would lose its upper part.
  const std::intptr_t handle = 0x123456789ABC;
  host().set(o, "Handle", Value::integer(handle)).get();
  std::intptr_t word;
  // Reads the word straight from the object's memory, past the property code. memcpy avoids
  // accessing the storage through a pointer of another type.
  std::memcpy(&word, reinterpret_cast<char*>(o.object()) + host::kInstanceDataOffset, sizeof word);
  EXPECT_EQ(word, handle);
  EXPECT_EQ(host().get(o, "Handle").get().asInt64(), handle);
  host().set(o, "Handle", 0).get();
}

TEST_F(CallsTest, SharedMethodsAndConstructors) {
  Value made = host().callShared("TestBase", "make", {41}).get();
  EXPECT_EQ(host().className(made), "TestBase");
  EXPECT_EQ(host().get(made, "count").get().asInt64(), 41);
  EXPECT_DOUBLE_EQ(host().callShared("TestBase", "version").get().asDouble(), 2013.04);
  // Shared methods are found through subclasses too.
  EXPECT_EQ(host().className(host().callShared("TestChild", "make", {1}).get()), "TestBase");

  // Without arguments the parameterless constructor runs and leaves count at -1; the lines below
  // pass an Integer and find it in count, for the subclass too.
  EXPECT_EQ(host().get(NewBase(), "count").get().asInt64(), -1);  // "Constructor"
  EXPECT_EQ(host().get(NewBase({8}), "count").get().asInt64(), 8);
  EXPECT_EQ(host().get(host().construct("TestChild", {3}).get(), "count").get().asInt64(), 3);
  EXPECT_FALSE(host().construct("TestBase", {"no such constructor"}).ok());
  // By declaration: exactly that constructor, or none.
  EXPECT_EQ(host()
                .get(host().construct("TestBase", "Constructor(count as Integer)", {5}).get(), "count")
                .get()
                .asInt64(),
            5);
  // A constructor named by declaration is binding. With no arguments the parameterless one would
  // fit, yet the call fails because the named one needs a count.
  EXPECT_FALSE(host().construct("TestBase", "Constructor(count as Integer)", {}).ok());
  EXPECT_FALSE(host().construct("TestBase", "Constructor(name as String)", {"x"}).ok());
  EXPECT_FALSE(host().construct("TestBase", "Constructor(a as Double, b as Double)", {}).ok());
}

TEST_F(CallsTest, ArraysTravelAsResultsAndArguments) {
  Value o = NewBase();
  // The elements count from zero, so three words end at word2.
  Value words = Call(o, "words", {3});
  EXPECT_EQ(host().arrayElementType(words), host::kTypeString);
  std::vector<Value> elements = host().elements(words);
  ASSERT_EQ(elements.size(), 3u);
  EXPECT_EQ(elements[2].asString(), "word2");

  Value numbers(host().array(host::kTypeInt32, {1, 2, 3, -10}));
  // 1 + 2 + 3 - 10 = -4.
  EXPECT_EQ(Call(o, "sumArray", {numbers}).asInt64(), -4);
  // An array of another element type does not fit.
  host::CallResult wrong = host().call(o, "sumArray", {words});
  EXPECT_FALSE(wrong.ok());
  EXPECT_NE(wrong.error().find("is not a Int32()"), std::string::npos) << wrong.error();
}

}  // namespace
