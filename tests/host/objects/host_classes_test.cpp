// The host's own classes as plugins reach them: Dictionary (variant keys
// compared as the host compares them, nested dictionaries, the members
// loaded by declaration), MemoryBlock, Date and the exception classes.
#include "HostPluginTest.h"

#include <cstring>

namespace {

using host::REALobject;
using host::Value;
using host_test::EntryPoint;
using host_test::PluginTest;

// Exercises the host's built-in classes both through the C++ API and through the raw entry points
// a plugin would use. Values cross the raw boundary as object or string handles, and a returned
// handle is adopted into a Value so that its reference is given back. Most tests need only the
// host; the nested dictionary test derives from PluginTest because plugin code builds and reads
// the data. The allocation test changes the host's configuration and resets it before it ends.
class DictionaryTest : public host::testing::HostTest {
 protected:
  // A raised exception is turned into the text "raised " plus its class, so that found values and
  // missing keys fit the same table. A value found is unboxed from its Variant first.
  Value Lookup(const Value& d, const Value& key) {
    host::CallResult r = host().call(d, "Value", {key});
    return r.raised() ? Value("raised " + r.exception()->className) : host().unbox(r.value());
  }
};

TEST_F(DictionaryTest, KeysCompareAsTheHostComparesVariants) {
  // The three keys differ in kind: a String, a number and a Boolean. The lookups below show that
  // kinds do not mix: 1 does not find true, and "2" does not find 2.
  Value d(host().dictionary({{"Key", 1}, {2, "two"}, {true, "yes"}}));
  struct Case {
    Value key;
    const char* found;  // describe() of the value found
  };
  const std::vector<Case> cases = {
      {"key", "Int64 1"},  // strings case-insensitively
      {"KEY", "Int64 1"},
      {2.0, "String \"two\""},  // numbers by value
      {Value::int32(2), "String \"two\""},
      {Value::single(2), "String \"two\""},
      {true, "String \"yes\""},
      {"2", "String \"raised KeyNotFoundException\""},  // a string is no number
      {1, "String \"raised KeyNotFoundException\""},    // nor a boolean
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.describe());
    EXPECT_EQ(Lookup(d, c.key).describe(), c.found);
  }
  // Assigning an existing key replaces its value and keeps the order.
  ASSERT_TRUE(host().assign(d, "Value", {"KEY"}, 10).ok());
  EXPECT_EQ(host().get(d, "Count").get().asInt64(), 3);
  // The key keeps the spelling it was first stored with, "Key", although the assignment used
  // "KEY".
  EXPECT_EQ(host().unbox(host().call(d, "Key", {0}).get()).asString(), "Key");
  EXPECT_EQ(Lookup(d, "key").asInt64(), 10);
  EXPECT_TRUE(host().call(d, "HasKey", {2}).get().asBool());
  host().call(d, "Remove", {2}).get();
  EXPECT_FALSE(host().call(d, "HasKey", {2}).get().asBool());
  // An index past the end raises a host exception, so the call itself still counts as carried out.
  EXPECT_TRUE(host().call(d, "Key", {5}).raised());
}

TEST_F(DictionaryTest, MembersLoadByDeclarationAsPluginsLoadThem) {
  Value d(host().dictionary());
  auto load = EntryPoint<void* (*)(REALobject, const char*)>("REALLoadObjectMethod");
  // The function type has to match the declaration by hand, as the compiler cannot check it: the
  // receiver comes first, Variants travel as object handles and an Integer index as a 32-bit
  // integer. A mismatch would be undefined behaviour.
  auto assign = reinterpret_cast<void (*)(REALobject, REALobject, REALobject)>(
      load(d.object(), "Value(key As Variant, Assigns _value As Variant)"));
  auto value = reinterpret_cast<REALobject (*)(REALobject, REALobject)>(
      load(d.object(), "Value(key As Variant) As Variant"));
  auto key = reinterpret_cast<REALobject (*)(REALobject, std::int32_t)>(
      load(d.object(), "key(INDEX as integer) as variant"));
  ASSERT_TRUE(assign && value && key);
  EXPECT_FALSE(load(d.object(), "Value(key As String) As Variant"));  // another signature
  // The raw functions take boxed Variants, so the key and value are boxed first. k and v hold them
  // for the length of the calls.
  Value k(host().variant("k"));
  Value v(host().variant(Value::int32(3)));
  assign(d.object(), k.object(), v.object());
  Value found(host::ObjectRef::adopt(value(d.object(), k.object())));
  // The dictionary hands back the very box that was stored, not a copy.
  EXPECT_EQ(found.object(), v.object());
  Value firstKey(host::ObjectRef::adopt(key(d.object(), 0)));
  EXPECT_EQ(host().unbox(firstKey).asString(), "k");
  std::int32_t count = 0;
  EXPECT_TRUE(EntryPoint<bool (*)(REALobject, const char*, std::int32_t*)>("REALGetPropValueInt")(
      d.object(), "Count", &count));
  EXPECT_EQ(count, 1);
}

class NestedDictionaryTest : public PluginTest {};

TEST_F(NestedDictionaryTest, APluginBuildsAndReadsNestedDictionaries) {
  // The plugin returns "a" = 1 followed by an inner dictionary whose two values are 2.5 and "x".
  Value outer = host().callShared("TestBase", "makeDictionary").get();
  auto entries = host().entries(outer);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(host().unbox(entries[0].first).asString(), "a");
  EXPECT_EQ(host().unbox(entries[0].second).asInt64(), 1);
  Value inner = entries[1].second;
  EXPECT_EQ(host().className(inner), "Dictionary");
  auto innerEntries = host().entries(inner);
  ASSERT_EQ(innerEntries.size(), 2u);
  EXPECT_DOUBLE_EQ(host().unbox(innerEntries[0].second).asDouble(), 2.5);
  EXPECT_EQ(host().unbox(innerEntries[1].second).asString(), "x");

  Value mine(
      host().dictionary({{"one", 1}, {"nested", Value(host().dictionary({{"two", 2.5}, {"three", 3}}))}}));
  // The plugin adds numbers at both levels: 1 + 2.5 + 3 = 6.5. For outer it gives 1 + 2.5 = 3.5,
  // so the text "x" adds nothing.
  EXPECT_DOUBLE_EQ(host().callShared("TestBase", "sumDictionary", {mine}).get().asDouble(), 6.5);
  EXPECT_DOUBLE_EQ(host().callShared("TestBase", "sumDictionary", {outer}).get().asDouble(), 3.5);
}

class HostValueTest : public host::testing::HostTest {};

TEST_F(HostValueTest, MemoryBlocksThroughTheirEntryPoints) {
  auto make = EntryPoint<REALobject (*)(std::int32_t)>("newMemoryBlock");
  auto ptr = EntryPoint<void* (*)(REALobject)>("memoryBlockGetPtr");
  auto size = EntryPoint<std::int32_t (*)(REALobject)>("memoryBlockGetSize");
  // The entry point returns a reference that the caller owns; adopt takes it over, so the block is
  // released with the Value.
  Value block(host::ObjectRef::adopt(make(10)));
  ASSERT_FALSE(block.isNil());
  EXPECT_EQ(size(block.object()), 10);
  auto* bytes = static_cast<unsigned char*>(ptr(block.object()));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::count(bytes, bytes + 10, 0), 10);  // zero-filled
  std::memcpy(bytes, "0123456789", 10);
  EXPECT_EQ(host().bytes(block), std::vector<std::uint8_t>(bytes, bytes + 10));
  EXPECT_EQ(host().get(block, "Size").get().asInt64(), 10);
  Value empty(host::ObjectRef::adopt(make(0)));
  EXPECT_EQ(size(empty.object()), 0);
  // An empty block still has a non-null pointer, so a null pointer means a bad handle and not a
  // size of zero. A negative size makes no block at all.
  EXPECT_TRUE(ptr(empty.object()));
  EXPECT_FALSE(make(-1));
  EXPECT_EQ(size(nullptr), 0);
  EXPECT_FALSE(ptr(nullptr));
}

TEST_F(HostValueTest, MemoryBlocksBeyondTheAllocationLimitFailAsConfigured) {
  auto make = EntryPoint<REALobject (*)(std::int32_t)>("newMemoryBlock");
  // The limit is inclusive: 100 bytes succeed and 101 fail. By default the failure is a null
  // result. The function pointer looked up before the reset stays in use after it.
  ASSERT_TRUE(host().reset({.allocationLimit = 100}));
  EXPECT_FALSE(make(101));
  Value fits(host::ObjectRef::adopt(make(100)));
  EXPECT_FALSE(fits.isNil());
  // In this mode the same oversized request throws std::bad_alloc out of the entry point instead
  // of returning null.
  ASSERT_TRUE(
      host().reset({.allocationLimit = 100, .allocationFailure = host::AllocationFailure::ThrowBadAlloc}));
  EXPECT_THROW(make(101), std::bad_alloc);
  // Strings fall under the same limit as memory blocks.
  auto build = EntryPoint<host::REALstring (*)(const void*, std::int32_t)>("REALBuildString");
  std::string big(101, 'x');
  EXPECT_THROW(build(big.data(), 101), std::bad_alloc);
  // Returns to the default configuration, so nothing after this body runs under the 100-byte
  // limit.
  ASSERT_TRUE(host().reset({}));
}

TEST_F(HostValueTest, DatesHoldTheirSixFields) {
  auto getInt = EntryPoint<bool (*)(REALobject, const char*, std::int32_t*)>("REALGetPropValueInt");
  auto setInt = EntryPoint<bool (*)(REALobject, const char*, std::int32_t)>("REALSetPropValueInt");
  Value date(host().newInstance("Date"));
  const char* fields[] = {"Year", "Month", "Day", "Hour", "Minute", "Second"};
  // Listed in the same order as the names above; both loops pair them by index.
  const std::int32_t values[] = {2012, 7, 14, 8, 5, 9};
  for (int i = 0; i < 6; ++i)
    EXPECT_TRUE(setInt(date.object(), fields[i], values[i])) << fields[i];
  // The extra parentheses keep the preprocessor from splitting the braces at their commas into
  // several macro arguments.
  EXPECT_EQ(host().dateFields(date), (host::DateFields{2012, 7, 14, 8, 5, 9}));
  for (int i = 0; i < 6; ++i) {
    std::int32_t v = 0;
    EXPECT_TRUE(getInt(date.object(), fields[i], &v));
    EXPECT_EQ(v, values[i]);
  }
  // An unknown field must return false and leave this marker alone.
  std::int32_t untouched = 77;
  EXPECT_FALSE(getInt(date.object(), "Week", &untouched));
  EXPECT_EQ(untouched, 77);
}

TEST_F(HostValueTest, ExceptionClassesCarryMessageAndErrorNumber) {
  const char* classes[] = {"NilObjectException",   "IllegalCastException", "UnsupportedOperationException",
                           "OutOfBoundsException", "OutOfMemoryException", "RuntimeException"};
  auto setString = EntryPoint<bool (*)(REALobject, const char*, host::REALstring)>("REALSetPropValueString");
  auto getString = EntryPoint<bool (*)(REALobject, const char*, host::REALstring*)>("REALGetPropValueString");
  auto isA = EntryPoint<bool (*)(REALobject, host::REALclassRef)>("RuntimeObjectIsa");
  auto classRef = EntryPoint<host::REALclassRef (*)(const char*)>("pluginObjectType");
  for (const char* name : classes) {
    SCOPED_TRACE(name);
    Value e(host().newInstance(name));
    ASSERT_FALSE(e.isNil());
    // Each class has to pass as a RuntimeException, the base class itself included.
    EXPECT_TRUE(isA(e.object(), classRef("RuntimeException")));
    // The Value stays in scope for the call, because string() only hands over its handle.
    Value message("Data is empty");
    EXPECT_TRUE(setString(e.object(), "Message", message.string()));
    host::REALstring read = nullptr;
    EXPECT_TRUE(getString(e.object(), "Message", &read));
    // The getter returns a reference for the caller to release; adopting it does so and avoids a
    // leak in each round of the loop.
    EXPECT_EQ(Value(host::StringRef::adopt(read)).asString(), "Data is empty");
    EXPECT_TRUE(EntryPoint<bool (*)(REALobject, const char*, std::int32_t)>("REALSetPropValueInt")(
        e.object(), "ErrorNumber", 7));
    EXPECT_EQ(host().get(e, "ErrorNumber").get().asInt64(), 7);
  }
  // The counter-check: an ordinary object is no RuntimeException, so the checks above cannot pass
  // merely because the function says true to everything.
  EXPECT_FALSE(isA(Value(host().dictionary()).object(), classRef("RuntimeException")));
}

}  // namespace
