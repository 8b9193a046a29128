// Bad calls into the host give the documented null or false and never
// crash; the C++ API says clearly what was wrong with a call.
#include "HostPluginTest.h"

#include <gmock/gmock.h>

namespace {

using host::REALobject;
using host::Value;
using host_test::EntryPoint;
using host_test::PluginTest;
using ::testing::HasSubstr;

// Drives the host with calls that cannot succeed, at two levels. Raw entry points, looked up by
// name and cast to C function types, answer with null or false, or simply return. The C++ API
// hands back a CallResult with a message, or throws host::Error where a function has no CallResult
// to carry one. The test that provokes a ledger fault checks for it and then takes a new baseline,
// since the fixture checks the ledger too.
class BadCallsTest : public PluginTest {};

TEST_F(BadCallsTest, EntryPointsGiveNullOrFalseForUnknownsAndNulls) {
  EXPECT_FALSE(EntryPoint<REALobject (*)(const char*)>("PluginNewInstance")("NoSuchClass"));
  EXPECT_FALSE(EntryPoint<REALobject (*)(const char*)>("PluginNewInstance")(nullptr));
  EXPECT_FALSE(EntryPoint<host::REALclassRef (*)(const char*)>("pluginObjectType")("NoSuchClass"));
  auto isA = EntryPoint<bool (*)(REALobject, host::REALclassRef)>("RuntimeObjectIsa");
  auto classRef = EntryPoint<host::REALclassRef (*)(const char*)>("pluginObjectType");
  Value o = NewBase();
  // The check has a direction: a TestBase object is a TestBase but not a TestChild. A null on
  // either side gives false.
  EXPECT_TRUE(isA(o.object(), classRef("TestBase")));
  EXPECT_FALSE(isA(o.object(), classRef("TestChild")));
  EXPECT_FALSE(isA(nullptr, classRef("TestBase")));
  EXPECT_FALSE(isA(o.object(), nullptr));

  // These return nothing to check, so coming back from a null argument is the whole test.
  EntryPoint<void (*)(REALobject)>("REALLockObject")(nullptr);
  EntryPoint<void (*)(REALobject)>("REALUnlockObject")(nullptr);
  EntryPoint<void (*)(host::REALstring)>("REALUnlockString")(nullptr);

  // A member is found by its full signature. Parameter types count, so negate with an Integer is
  // not found, while letter case and the parameter's name do not, so NEGATE(x AS boolean) still
  // finds negate(b as Boolean).
  auto load = EntryPoint<void* (*)(REALobject, const char*)>("REALLoadObjectMethod");
  EXPECT_FALSE(load(nullptr, "negate(b as Boolean) as Boolean"));
  EXPECT_FALSE(load(o.object(), nullptr));
  EXPECT_FALSE(load(o.object(), "negate(b as"));  // unreadable
  EXPECT_FALSE(load(o.object(), "negate(b as Integer) as Boolean"));
  EXPECT_TRUE(load(o.object(), "NEGATE(x AS boolean) AS boolean"));
  auto global = EntryPoint<void* (*)(void*, const char*)>("REALLoadGlobalMethod");
  EXPECT_FALSE(global(nullptr, "NoSuchMethod(x as Integer)"));
  EXPECT_FALSE(global(nullptr, nullptr));

  auto getInt = EntryPoint<bool (*)(REALobject, const char*, std::int32_t*)>("REALGetPropValueInt");
  auto getString = EntryPoint<bool (*)(REALobject, const char*, host::REALstring*)>("REALGetPropValueString");
  // A marker value: the four failing reads below must leave 5 in place rather than clear or
  // half-write it.
  std::int32_t value = 5;
  EXPECT_FALSE(getInt(nullptr, "count", &value));
  EXPECT_FALSE(getInt(o.object(), "noSuchProperty", &value));
  EXPECT_FALSE(getInt(o.object(), "label", &value));  // a String is no integer
  EXPECT_FALSE(getInt(o.object(), "count", nullptr));
  EXPECT_EQ(value, 5);  // untouched on failure
  host::REALstring s = nullptr;
  EXPECT_FALSE(getString(o.object(), "count", &s));
  EXPECT_FALSE(EntryPoint<bool (*)(REALobject, const char*, std::int32_t)>("REALSetPropValueInt")(
      o.object(), "countOnly", 1));  // read-only
  EXPECT_FALSE(EntryPoint<bool (*)(REALobject, const char*, std::int32_t)>("REALSetPropValueInt")(
      o.object(), "label", 1));  // the wrong type
}

TEST_F(BadCallsTest, HandlesThatAreNotAliveAreRefusedAndNoted) {
  // Only the raw pointer outlives the inner block. The Value that held the object is destroyed
  // there, so the handle is stale on purpose and must not be dereferenced here.
  REALobject dead;
  {
    Value gone = NewBase();
    dead = gone.object();
  }
  auto getInt = EntryPoint<bool (*)(REALobject, const char*, std::int32_t*)>("REALGetPropValueInt");
  std::int32_t value = 0;
  EXPECT_FALSE(getInt(dead, "count", &value));
  // The C++ API refuses the stale handle too, but through its result: the ledger below holds
  // exactly one fault, the one from the entry point.
  EXPECT_FALSE(host().call(Value::pointer(dead), "negate", {true}).ok());
  EXPECT_THAT(host().ledger().faultsSince(start()),
              ::testing::ElementsAre("REALGetPropValue: not a live object"));
  // The fault above was provoked on purpose, so the baseline moves past it; otherwise it would
  // still count when the fixture checks the ledger.
  Rebaseline();
}

TEST_F(BadCallsTest, TheCppApiSaysWhatWasWrong) {
  Value o = NewBase();
  struct Case {
    host::CallResult result;
    const char* message;
  };
  // The calls run while this table is being built, in order and on the same object o, and the loop
  // below only inspects their results. Messages are matched as substrings, so an entry may give
  // just the telling part. 1LL << 40 is 1099511627776, far above the Int32 maximum of 2147483647.
  const Case cases[] = {
      {host().call(o, "noSuchMethod"), "TestBase.noSuchMethod: no such member"},
      {host().call(o, "negate(b as"), "cannot read the declaration: expected the type of the parameter 'b'"},
      {host().call(o, "negate(b as Integer) as Boolean", {1}), "no such member"},
      {host().call(o, "negate", {"not a boolean"}),
       "TestBase.negate: no overload takes (String \"not a boolean\")\n  \"negate(b as Boolean) as "
       "Boolean\": "
       "argument 1: String \"not a boolean\" is not a Boolean"},
      {host().call(o, "negate"), "takes 1 arguments, not 0"},
      {host().call(o, "addIntegers", {1, Value::int64(1LL << 40), 3}),
       "Int64 1099511627776 does not fit Int32"},
      {host().call(o, "sameObject", {Value(host().dictionary())}), "a Dictionary object is not a TestBase"},
      {host().call(Value(), "negate", {true}), "the receiver is Nil, not an object"},
      {host().call(Value(5), "negate", {true}), "the receiver is Integer 5, not an object"},
      {host().callShared("NoSuchClass", "make", {1}), "no class named NoSuchClass is registered"},
      {host().callShared("TestBase", "negate", {true}), "TestBase.negate: no such member"},
      {host().get(o, "noSuchProperty"), "TestBase.noSuchProperty: no such property"},
      {host().set(o, "count", "text"), "the property count (Integer): String \"text\" is not a Integer"},
      {host().set(o, "countOnly", 1), "the property countOnly is read-only"},
      {host().get(o, "outside"), "the property outside lies outside the instance data of TestBase"},
      {host().set(o, "outside", 1), "the property outside lies outside the instance data of TestBase"},
      {host().assign(o, "negate", {}, true), "no such member"},
      {host().construct("NoSuchClass"), "no class named NoSuchClass is registered"},
      {host().callGlobal("VarType", {1, 2}), "VarType: no overload takes (Integer 1, Integer 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_FALSE(c.result.ok());
    EXPECT_THAT(c.result.error(), HasSubstr(c.message));
    // A refused call is not a raised host exception: ok() is false and raised() is false as well.
    // Only get() turns the refusal into a C++ exception.
    EXPECT_FALSE(c.result.raised());
    EXPECT_THROW(c.result.get(), host::Error);
  }
  // These three return plain values rather than a CallResult, so throwing is how they report a bad
  // request.
  EXPECT_THROW(Value(5).asString(), host::Error);
  EXPECT_THROW(host().array(host::kTypeInt32, {"x"}), host::Error);
  EXPECT_THROW(host().path(o), host::Error);
}

}  // namespace
