// Registration: what a plugin registered is read back as it was (names,
// types, flags, parameters, counts, order) in both record layouts, the
// instance data offsets are written back, hooks run in chain order, and
// each faulty record is refused with its own message.
#include "HostPluginTest.h"

#include <algorithm>

namespace {

using host::Value;
using host_test::EntryPoint;
using host_test::PluginTest;
namespace abi = host::abi;

// Adds nothing to PluginTest; host(), load(), Load(), start() and Rebaseline() used below all come
// from there. The tests check the records of the plugin loaded by the fixture, except where they
// load it again under another configuration or register records of their own.
class RegistrationTest : public PluginTest {};

TEST_F(RegistrationTest, LoadReportsTheClassesAndTheAnnouncedVersion) {
  // The list is exact, so it also shows that the refused classes Orphan and Future do not count as
  // loaded.
  EXPECT_EQ(load().classes,
            (std::vector<std::string>{"TestBase", "TestChild", "OldStyle", "Broken", "Thrower"}));
  EXPECT_EQ(load().announcedVersion, 13);
  const host::ClassInfo* base = host().findClass("testbase");  // names are case-insensitive
  // ASSERT rather than EXPECT, because the lines below dereference the pointer and a missing class
  // must end the test here.
  ASSERT_TRUE(base);
  EXPECT_EQ(base->plugin, load().plugin);
  EXPECT_FALSE(base->hostClass);
  // Plugin classes come after the host's own, in registration order.
  auto classes = host().classes();
  // Gives the position of a class in the one vector above, found by comparing ClassInfo pointers.
  // Because the iterators share that vector, comparing two of them with < compares registration
  // order.
  auto at = [&](const char* name) {
    return std::find(classes.begin(), classes.end(), host().findClass(name));
  };
  EXPECT_LT(at("Dictionary"), at("TestBase"));
  EXPECT_LT(at("TestBase"), at("TestChild"));
  EXPECT_LT(at("TestChild"), at("OldStyle"));
}

TEST_F(RegistrationTest, CurrentLayoutIsReadBackAsRegistered) {
  const host::ClassInfo* base = host().findClass("TestBase");
  ASSERT_TRUE(base);
  EXPECT_EQ(base->version, 13u);
  EXPECT_EQ(base->superName, "");
  // The data size is a multiple of 16, which keeps the data of a subclass, placed right after it,
  // at the same alignment.
  EXPECT_EQ(base->dataSize % 16, 0u);
  // A class without a superclass has its data 24 bytes into the instance; OldStyle below starts at
  // the same offset.
  EXPECT_EQ(base->dataOffset, 24u);
  EXPECT_EQ(base->classFlags, 4u);
  EXPECT_TRUE(base->constructor && base->destructor);

  // One expected property. The rows must stay in the plugin's registration order, since the loop
  // below pairs them with the read records by index.
  struct PropertyRow {
    const char* name;
    const char* type;
    host::word param;
  };
  const PropertyRow properties[] = {
      {"Handle", "Integer", 0},     {"count", "Integer", 0}, {"label", "String", 0},
      {"child", "TestBase", 0},     {"ratio", "Double", 0},  {"small", "Single", 0},
      {"tint", "Color", 0},         {"wide", "Int64", 0},    {"narrow", "Int32", 0},
      {"flag", "Boolean", 0},       {"data", "Ptr", 0},      {"anything", "Variant", 0},
      {"slotA", "Integer", 0},      {"slotB", "Integer", 1}, {"countOnly", "Integer", 0},
      {"outside", "Integer", 4096},
  };
  // The sizes must agree before the loop, which indexes both lists with the same i.
  ASSERT_EQ(base->properties.size(), std::size(properties));
  for (std::size_t i = 0; i < std::size(properties); ++i) {
    SCOPED_TRACE(properties[i].name);
    const host::PropertyInfo& p = base->properties[i];
    EXPECT_EQ(p.name, properties[i].name);
    EXPECT_EQ(p.type, properties[i].type);
    // The flags are 6 for each row, even for countOnly, which has no setter, so the flags do not
    // tell a property without a setter from the others.
    EXPECT_EQ(p.flags, 6u);
    EXPECT_EQ(p.param, properties[i].param);
    // Only the first row (Handle) and the last (outside, with param 4096) are served by the host.
    // Adding a row before or after them breaks this condition.
    EXPECT_EQ(p.servedByHost(), i == 0 || i == std::size(properties) - 1);
  }
  // Index 14 is countOnly, counting Handle as 0.
  EXPECT_FALSE(base->properties[14].setter);

  // Guards the fixed indexes 0, 17 and 27 used below. Inserting a method into the plugin's table
  // shifts them and changes this count.
  ASSERT_EQ(base->methods.size(), 32u);
  EXPECT_EQ(base->methods[0].declarationText, "addIntegers(a as Integer, b as Int32, c as Int64) as Int64");
  EXPECT_EQ(base->methods[17].declarationText, "item(index as Integer) as String");
  EXPECT_TRUE(base->methods[17].setterFunction);
  EXPECT_EQ(base->methods[27].declarationText, "names as String");
  // The value differs from the 4 of method 0, so a host that masked or replaced unusual flags
  // would fail here.
  EXPECT_EQ(base->methods[27].flags, 0x40000u);  // kept exactly as registered
  EXPECT_EQ(base->methods[0].flags, 4u);

  ASSERT_EQ(base->constants.size(), 2u);
  // The declaration keeps the whole text, while name and value are its two sides around the equals
  // sign: the second constant gives kGreeting and "hello", with its quotes still in the value.
  EXPECT_EQ(base->constants[0].declaration, "kZero=0");
  EXPECT_EQ(base->constants[1].name, "kGreeting");
  EXPECT_EQ(base->constants[1].value, "\"hello\"");

  ASSERT_EQ(base->sharedMethods.size(), 5u);
  EXPECT_EQ(base->sharedMethods[0].declarationText, "make(count as Integer) as TestBase");
  // TestBase has no shared properties, which is read as an empty list and not as an error.
  EXPECT_TRUE(base->sharedProperties.empty());
}

TEST_F(RegistrationTest, SubclassDataFollowsItsAncestorsAndTheOffsetIsWrittenBack) {
  const host::ClassInfo* base = host().findClass("TestBase");
  const host::ClassInfo* child = host().findClass("TestChild");
  ASSERT_TRUE(base && child);
  // The superclass is linked as a pointer to the same ClassInfo that findClass returns, not merely
  // kept as a name.
  EXPECT_EQ(child->super, base);
  EXPECT_EQ(child->version, 12u);
  // Offsets add up along the chain: if the base had 48 bytes of data, the child's would start at
  // 24 + 48 = 72, and the instance would end at 72 plus the child's own size.
  EXPECT_EQ(child->dataOffset, 24 + base->dataSize);
  EXPECT_EQ(child->instanceSize, child->dataOffset + child->dataSize);
  // The definition pointer is untyped because records come in two layouts. Versions 12 and 13 are
  // read as REALclassDefinition; the version 9 class further down needs REALclassDefinition9, or
  // dataOffset would be read from the wrong place.
  EXPECT_EQ(static_cast<const abi::REALclassDefinition*>(child->definition)->dataOffset, child->dataOffset);
  EXPECT_EQ(static_cast<const abi::REALclassDefinition*>(base->definition)->dataOffset, 24u);
  EXPECT_TRUE(child->isSubclassOf(base));
  EXPECT_FALSE(base->isSubclassOf(child));
}

TEST_F(RegistrationTest, VersionNineLayoutIsReadWithItsShorterRecords) {
  const host::ClassInfo* old = host().findClass("OldStyle");
  ASSERT_TRUE(old);
  EXPECT_EQ(old->version, 9u);
  EXPECT_EQ(old->dataOffset, 24u);
  ASSERT_EQ(old->properties.size(), 2u);
  EXPECT_EQ(old->properties[1].name, "value");
  EXPECT_EQ(old->properties[1].flags, 6u);
  EXPECT_TRUE(old->properties[0].servedByHost());
  ASSERT_EQ(old->methods.size(), 1u);
  EXPECT_EQ(old->methods[0].declarationText, "twice(x as Integer) as Integer");
  ASSERT_EQ(old->constants.size(), 2u);
  EXPECT_EQ(old->constants[1].name, "kOlder");
  EXPECT_EQ(old->constants[1].value, "2");
  ASSERT_EQ(old->sharedMethods.size(), 2u);
  // The offset is written back into the older layout too, at that layout's own position.
  EXPECT_EQ(static_cast<const abi::REALclassDefinition9*>(old->definition)->dataOffset, 24u);

  // Its members work as registered.
  host::CallResult made = host().callShared("OldStyle", "create", {5});
  // Stops here when the call failed, since the lines below use the object it returned.
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(host().get(made.value(), "value").get().asInt64(), 5);
  EXPECT_EQ(host().call(made.value(), "twice", {21}).get().asInt64(), 42);
}

TEST_F(RegistrationTest, AnOldHostRefusesLayoutsNewerThanItReads) {
  // A host version, empty for a host that reports none, and the exact classes that must still load
  // under it.
  struct Case {
    std::optional<double> version;
    std::vector<std::string> classes;
  };
  const Case cases[] = {
      {2013.04, {"TestBase", "TestChild", "OldStyle", "Broken", "Thrower"}},
      {2013.03, {"OldStyle"}},  // TestChild (version 12) then has no superclass
      {2013.0, {"OldStyle"}},
      {2011.99, {"OldStyle"}},
      {std::nullopt, {"OldStyle"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version ? std::to_string(*c.version) : "none");
    // Loads the plugin anew under this version and replaces what load() returns, so the next line
    // sees this case's result.
    Load({.version = c.version});
    EXPECT_EQ(load().classes, c.classes);
  }
  // The host is still in the last case, without a version, where 9 is the newest layout it reads.
  // TestBase registers first, so its refusal is the first error.
  EXPECT_EQ(host().registrationErrors()[0],
            "class TestBase: class-definition version 13 is newer than this host reads (9)");
}

TEST_F(RegistrationTest, HooksRunBaseFirstAndMostDerivedLastWithZeroedData) {
  // Reading the log also empties it, so each later read shows only the hooks run since the
  // previous one.
  host().callShared("TestBase", "hookLog").get();  // start with an empty log
  {
    // The Value holds the only reference, so the end of this block frees the instance and runs the
    // destructor hooks, which the read after the block checks in the opposite order.
    Value child(host().newInstance("TestChild"));
    EXPECT_EQ(host().callShared("TestBase", "hookLog").get().asString(), "TestBase+ TestChild+ ");
    EXPECT_EQ(host().get(child, "Handle").get().asInt64(), 0);
    EXPECT_EQ(host().get(child, "count").get().asInt64(), 0);  // no Constructor method ran
    EXPECT_EQ(host().get(child, "extra").get().asInt64(), 5);  // set by its constructor hook
  }
  EXPECT_EQ(host().callShared("TestBase", "hookLog").get().asString(), "TestChild- TestBase- ");
}

TEST_F(RegistrationTest, ExceptionsEscapingHooksAreNotedAndGoNoFurther) {
  {
    // The constructor hook throws, yet creation goes on and yields a usable instance; the
    // destructor hook then throws when the block ends.
    Value thrower(host().newInstance("Thrower"));
    EXPECT_FALSE(thrower.isNil());
  }
  EXPECT_EQ(
      host().ledger().faultsSince(start()),
      (std::vector<std::string>{"the constructor hook of Thrower let a C++ exception (constructor) escape",
                                "the destructor hook of Thrower let a C++ exception (destructor) escape"}));
  EXPECT_TRUE(host().ledger().leakedSince(start()).empty());  // freed all the same
  // The two faults were provoked on purpose, so the baseline moves past them and they no longer
  // count as new.
  Rebaseline();
}

TEST_F(RegistrationTest, MembersWithUnreadableDeclarationsAreLeftOut) {
  const host::ClassInfo* broken = host().findClass("Broken");
  ASSERT_TRUE(broken);
  // A method that cannot be parsed is dropped alone and its class stays, whereas an unknown
  // superclass or version, checked below, refuses the whole class.
  ASSERT_EQ(broken->methods.size(), 1u);
  EXPECT_EQ(broken->methods[0].declaration.name, "fine");
  auto errors = host().registrationErrors();
  // Matches only at the start of a message, so the expected texts can leave out the detail that
  // follows.
  auto has = [&](const std::string& text) {
    return std::any_of(errors.begin(), errors.end(), [&](const std::string& e) { return e.find(text) == 0; });
  };
  // Members are numbered from 1 in messages, so method 1 is the first one registered.
  EXPECT_TRUE(has("class Broken: method 1: expected the type of the parameter 'x'"));
  EXPECT_TRUE(has("class Orphan: the superclass NoSuchClass is not registered"));
  EXPECT_TRUE(has("class Future: class-definition version 14 is not supported"));
  EXPECT_FALSE(host().findClass("Orphan"));
  EXPECT_FALSE(host().findClass("Future"));
}

// Records made here and registered through the resolver, each faulty in its own way.
void Noop(host::REALobject) {}

// Has a name and a function but a null type, so the type is the only thing to complain about.
abi::REALproperty gUntyped[] = {
    {0, "p", nullptr, 6, reinterpret_cast<host::REALproc>(&Noop), nullptr, 0, {}}};
// Has a function but no declaration; the next record is the reverse, a declaration without a
// function.
abi::MethodRecord gUndeclared[] = {{reinterpret_cast<host::REALproc>(&Noop), nullptr, nullptr, 4, {}}};
abi::MethodRecord gNoFunction[] = {{nullptr, nullptr, "f", 4, {}}};
abi::ConstantRecord gNoEquals[] = {{"kValue 3", {}}};

// Makes a version 13 record with all other fields zero or null, so that each case below adds just
// the fault it is about. A null name is allowed, as the first case needs it.
abi::REALclassDefinition Record(const char* name) {
  abi::REALclassDefinition d{};
  d.version = 13;
  d.name = name;
  return d;
}

TEST_F(RegistrationTest, EachFaultyRecordIsRefusedWithItsOwnMessage) {
  struct Case {
    // The message need only be the beginning of the reported text.
    abi::REALclassDefinition definition;
    const char* message;
  };
  // Static storage keeps the records alive beyond the test body, since their addresses are handed
  // to the host.
  static Case cases[] = {
      {Record(nullptr), "a class definition without a name was registered"},
      {[] {
         auto d = Record("Old8");
         // Version 9 is the oldest layout read, so 8 falls just below the range, as 14 in the
         // plugin's Future class falls just above it.
         d.version = 8;
         return d;
       }(),
       "class Old8: class-definition version 8 is not supported"},
      {Record("TestBase"), "class TestBase: a class of that name exists already"},
      {[] {
         auto d = Record("Huge");
         // The cast comes before the shift because 1 << 40 does not fit an int. The size is 2 to
         // the power 40 bytes, and the expected message stops before the number.
         d.dataSize = host::word(1) << 40;
         return d;
       }(),
       "class Huge: instance data size"},
      {[] {
         auto d = Record("NullProperties");
         // Only the count is set; the array pointer is still null from Record, so reading the
         // three entries would follow a null pointer.
         d.propertyCount = 3;
         return d;
       }(),
       "class NullProperties: property count is 3 but the array is null"},
      {[] {
         auto d = Record("Untyped");
         d.properties = gUntyped;
         d.propertyCount = 1;
         return d;
       }(),
       "class Untyped: property 1 (p) has no type"},
      {[] {
         auto d = Record("Undeclared");
         d.methods = gUndeclared;
         d.methodCount = 1;
         return d;
       }(),
       "class Undeclared: method 1 has no declaration"},
      {[] {
         auto d = Record("NoFunction");
         // Goes in as a shared method, so the message must say "shared method" and not "method".
         d.sharedMethods = gNoFunction;
         d.sharedMethodCount = 1;
         return d;
       }(),
       "class NoFunction: shared method 1 (\"f\") has no function"},
      {[] {
         auto d = Record("NoEquals");
         d.constants = gNoEquals;
         d.constantCount = 1;
         return d;
       }(),
       "class NoEquals: constant 1 is not of the form Name = value"},
  };
  // Takes the same entry point a plugin uses, so the records pass through the ordinary
  // registration path.
  auto registerClass = EntryPoint<void (*)(void*)>("PluginRegisterClass");
  registerClass(nullptr);
  EXPECT_EQ(host().registrationErrors().back(), "a null class definition was registered");
  for (Case& c : cases) {
    SCOPED_TRACE(c.message);
    registerClass(&c.definition);
    // back() on an empty list is undefined, so the list is checked first.
    ASSERT_FALSE(host().registrationErrors().empty());
    // The newest error must belong to this case: a record accepted in silence would leave the
    // previous case's message there and fail the match.
    EXPECT_EQ(host().registrationErrors().back().find(c.message), 0u) << host().registrationErrors().back();
  }
}

}  // namespace
