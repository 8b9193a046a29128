// Start-up and class registration: versions, member flags, the two layouts.
#include "FrameTest.h"

#include <plugin/Registration.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The version-9 tests call BindHostOfLayoutNine first, since the layout their definitions end up
// in is the short one only when CurrentREALControlVersion is 9.
class RegistrationTest : public FrameTest {
 protected:
  // A host older than 2012.0, which reads only the version-9 layout, and the
  // frame announcing that layout.
  void BindHostOfLayoutNine() {
    host::Config config;
    config.version = 2011.04;
    Bind(config);
    CurrentREALControlVersion = 9;
  }
};

// A real host keeps the short records for good; a test gives them back.
void FreeLegacyArrays(REALclassDefinition& def) {
  // Registration at version 9 rewrites the definition in place as plain words, so the copies are
  // reached by index: properties at 7, methods at 9, the word-eleven records at 11, constants at
  // 18 and shared methods at 23. Call this only after a registration that succeeded, because until
  // then these words still point at the caller's own arrays, which free must not be given. Words
  // left at zero are harmless, as free ignores null.
  REALword* w = reinterpret_cast<REALword*>(&def);
  for (int word : {7, 9, 11, 18, 21, 23})
    std::free(reinterpret_cast<void*>(w[word]));
}

// The pairs sit on both sides of each step: 2011.999 still gives 9 while 2012.0 gives 10, and
// 2013.03 gives 12 while 2013.04 gives 13. A host version of 0.0 falls into the lowest range.
TEST_F(RegistrationTest, EachVersionThresholdBelongsToTheUpperRange) {
  const struct {
    double host;
    std::int32_t layout;
  } cases[] = {{0.0, 9},     {2009.0, 9},  {2011.04, 9},  {2011.999, 9}, {2012.0, 10},
               {2012.5, 10}, {2013.0, 11}, {2013.03, 12}, {2013.04, 13}, {2019.1, 13}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(ControlVersionForHost(c.host), c.layout);
  }
}

// The host records what a plugin announces while it loads it, so the
// start-up runs in a plugin of its own whose REALPluginMain is the frame's
// start-up and nothing else; it shows what the frame took from the host.
TEST_F(RegistrationTest, StartUpReadsTheVersionAndAnnouncesTheLayout) {
  host::Config config;
  config.version = 2013.03;
  Bind(config);
  const host::LoadResult plugin =
      host().loadPlugin(host::testing::ModulePath("qrx_frame_start_up_plugin"), {.freshCopy = true});
  ASSERT_TRUE(plugin.ok) << plugin.error;
  // RTLD_NOLOAD finds the copy the host has already loaded and never loads another, so the values
  // read below come from the start-up that really ran. It still takes a reference, which the
  // dlclose at the end gives back.
  void* module = dlopen(plugin.loadedPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(module, nullptr) << dlerror();
  auto hostVersion = reinterpret_cast<double (*)()>(dlsym(module, "FrameHostVersion"));
  auto controlVersion = reinterpret_cast<std::int32_t (*)()>(dlsym(module, "FrameControlVersion"));
  ASSERT_NE(hostVersion, nullptr);
  ASSERT_NE(controlVersion, nullptr);
  EXPECT_EQ(hostVersion(), 2013.03);
  EXPECT_EQ(controlVersion(), 12);
  EXPECT_EQ(plugin.announcedVersion, 12);
  dlclose(module);
}

// Above the threshold, 0x40000 turns into 4 and 0x80000 into 8; below it both are just cleared.
// The bit 0x100000 is dropped, so 0x1C0000 comes out as 0xC. Ordinary low bits such as 0x84 pass
// through on old and new hosts alike.
TEST_F(RegistrationTest, MarkerBitsCountOnlyOnNewerHostsAndNeverReachTheHost) {
  const struct {
    double host;
    REALword in, out;
  } cases[] = {
      {2010.029, 0x40000, 4}, {2010.029, 0x80000, 8}, {2010.029, 0xC0000, 0xC}, {2010.028, 0x40000, 0},
      {2010.028, 0x80000, 0}, {0.0, 0x40000, 0},      {2013.04, 0x84, 0x84},    {2013.04, 6, 6},
      {2010.028, 0x84, 0x84}, {2013.04, 0x100004, 4}, {2013.04, 0x1C0000, 0xC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.host << " " << std::hex << c.in);
    rbversion = c.host;
    // The same flags go into the class, a method, a shared method and a property, so one call
    // checks all four places. FixConsoleFlags edits the caller's records in place, which is why
    // the results are read from these arrays.
    MethodRecord methods[] = {{nullptr, nullptr, "m", c.in}};
    MethodRecord shared[] = {{nullptr, nullptr, "s", c.in}};
    REALproperty properties[] = {{0, "p", "Integer", c.in}};
    REALclassDefinition def{};
    def.classFlags = c.in;
    def.methods = methods;
    def.methodCount = 1;
    def.sharedMethods = shared;
    def.sharedMethodCount = 1;
    def.properties = properties;
    def.propertyCount = 1;
    FixConsoleFlags(&def);
    EXPECT_EQ(def.classFlags, c.out);
    EXPECT_EQ(methods[0].flags, c.out);
    EXPECT_EQ(shared[0].flags, c.out);
    EXPECT_EQ(properties[0].flags, c.out);
  }
}

// The definition only borrows the arrays, so they must outlive it. Methods and shared methods
// point at the same array, yet a version-9 registration copies it once for each. The version
// starts at 13 and the data size at 4, so a test can see both change.
REALclassDefinition MakeDefinition(REALproperty* properties, REALword propertyCount, MethodRecord* methods,
                                   REALword methodCount, ConstantRecord* constants, REALword constantCount,
                                   const char* name = "TestThingQRX") {
  REALclassDefinition def{};
  def.version = 13;
  def.name = name;
  def.dataSize = 4;
  def.properties = properties;
  def.propertyCount = propertyCount;
  def.methods = methods;
  def.methodCount = methodCount;
  def.constants = constants;
  def.constantCount = constantCount;
  def.classFlags = 4;
  def.sharedMethods = methods;
  def.sharedMethodCount = methodCount;
  return def;
}

// The classes this program registered (none of them the host's own).
std::vector<const host::ClassInfo*> Registered() {
  std::vector<const host::ClassInfo*> registered;
  for (const host::ClassInfo* info : host::Host::get().classes())
    if (!info->hostClass) registered.push_back(info);
  return registered;
}

TEST_F(RegistrationTest, DataSizeIsRoundedUpToSixteen) {
  CurrentREALControlVersion = 13;
  // The host keeps one class of a name: each size registers its own.
  const struct {
    const char* name;
    REALword in, out;
  } cases[] = {{"Size4QRX", 4, 16}, {"Size0QRX", 0, 0}, {"Size16QRX", 16, 16}, {"Size17QRX", 17, 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    REALclassDefinition def = MakeDefinition(nullptr, 0, nullptr, 0, nullptr, 0, c.name);
    def.dataSize = c.in;
    EXPECT_TRUE(MyREALRegisterClass(&def));
    // The rounded size is written back into the caller's definition: 17 becomes 32, 16 stays, and
    // 0 stays 0 instead of growing to 16.
    EXPECT_EQ(def.dataSize, c.out);
    EXPECT_EQ(def.version, 13u);
    const host::ClassInfo* info = host().findClass(c.name);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->dataSize, c.out);
  }
  EXPECT_EQ(Registered().size(), 4u);
}

TEST_F(RegistrationTest, VersionNineGetsTheShortRecords) {
  BindHostOfLayoutNine();
  REALproperty properties[] = {
      {0,
       "Handle",
       "Integer",
       6,
       reinterpret_cast<REALproc>(kREALAllOnes),
       reinterpret_cast<REALproc>(kREALAllOnes),
       0,
       {11, 12, 13, 14, 15}},
      {0, "Name", "String", 6},
  };
  MethodRecord methods[] = {{nullptr, nullptr, "a", 4, {55, 66}}, {nullptr, nullptr, "b", 0x84}};
  ConstantRecord constants[] = {{"A=1", {1, 2, 3, 4}}};
  REALclassDefinition def = MakeDefinition(properties, 2, methods, 2, constants, 1);
  def.reserved25[0] = 0xAB;  // words 25 to 28 keep their values
  ASSERT_TRUE(MyREALRegisterClass(&def));
  ASSERT_EQ(Registered().size(), 1u);
  // The host holds the address of this very definition, so the short layout has to be written over
  // it and not into a separate block.
  EXPECT_EQ(Registered()[0]->definition, &def);
  EXPECT_EQ(Registered()[0]->version, 9u);

  const REALword* w = reinterpret_cast<const REALword*>(&def);
  EXPECT_EQ(w[0], 9u);
  EXPECT_STREQ(reinterpret_cast<const char*>(w[1]), "TestThingQRX");
  EXPECT_EQ(w[3], 16u);
  // Properties: 10 words each, words 10 and 11 dropped.
  const REALword* p = reinterpret_cast<const REALword*>(w[7]);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(w[8], 2u);
  EXPECT_STREQ(reinterpret_cast<const char*>(p[1]), "Handle");
  EXPECT_EQ(p[4], kREALAllOnes);
  // The five trailing values fill words 7 to 11 of the long record, so word 9 holds 13, while 14
  // and 15 are lost.
  EXPECT_EQ(p[9], 13u);
  EXPECT_STREQ(reinterpret_cast<const char*>(p[10 + 1]), "Name");
  // Methods: 4 words each.
  const REALword* m = reinterpret_cast<const REALword*>(w[9]);
  EXPECT_EQ(w[10], 2u);
  EXPECT_STREQ(reinterpret_cast<const char*>(m[2]), "a");
  // Finding "b" at word 6 proves the stride of four: the trailing 55 and 66 of the first method
  // are gone.
  EXPECT_STREQ(reinterpret_cast<const char*>(m[4 + 2]), "b");
  EXPECT_EQ(m[4 + 3], 0x84u);
  // Constants: 3 words each.
  const REALword* k = reinterpret_cast<const REALword*>(w[18]);
  EXPECT_EQ(w[19], 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(k[0]), "A=1");
  EXPECT_EQ(k[1], 1u);
  EXPECT_EQ(k[2], 2u);
  EXPECT_EQ(w[20], 4u);
  EXPECT_EQ(w[21], 0u);
  EXPECT_EQ(w[22], 0u);
  // Shared methods have their own copy here, with the count in the next word.
  EXPECT_NE(w[23], 0u);
  EXPECT_EQ(w[24], 2u);
  EXPECT_EQ(w[25], 0xABu);
  FreeLegacyArrays(def);
}

TEST_F(RegistrationTest, VersionNineClassWithoutConstantsHasNullConstants) {
  BindHostOfLayoutNine();
  MethodRecord methods[] = {{nullptr, nullptr, "a", 4}};
  REALclassDefinition def = MakeDefinition(nullptr, 0, methods, 1, nullptr, 0);
  ASSERT_TRUE(MyREALRegisterClass(&def));
  const REALword* w = reinterpret_cast<const REALword*>(&def);
  EXPECT_EQ(w[7], 0u);
  EXPECT_EQ(w[18], 0u);
  EXPECT_EQ(w[19], 0u);
  FreeLegacyArrays(def);
}

TEST_F(RegistrationTest, VersionNineWordElevenRecordsPointAtTheirCopies) {
  BindHostOfLayoutNine();
  // Only the first two words of each record are copied, giving 101, 102, 201, 202. Word 1 of each
  // original is then replaced by the address of its copy, so the copy has to be made first or 102
  // and 202 would be lost.
  REALword events[2][4] = {{101, 102, 103, 104}, {201, 202, 203, 204}};
  REALclassDefinition def = MakeDefinition(nullptr, 0, nullptr, 0, nullptr, 0);
  def.reserved11[0] = reinterpret_cast<REALword>(events);
  def.reserved11[1] = 2;
  ASSERT_TRUE(MyREALRegisterClass(&def));
  const REALword* copies = reinterpret_cast<const REALword*>(def.reserved11[0]);
  ASSERT_NE(copies, nullptr);
  EXPECT_EQ(copies[0], 101u);
  EXPECT_EQ(copies[1], 102u);
  EXPECT_EQ(copies[2], 201u);
  EXPECT_EQ(events[0][1], reinterpret_cast<REALword>(copies));
  EXPECT_EQ(events[1][1], reinterpret_cast<REALword>(copies + 2));
  FreeLegacyArrays(def);
}

// Fails the n-th allocation from now on.
int gAllocationsLeft = 0;
void* FailingCalloc(std::size_t count, std::size_t size) {
  // The count drops after the test, so with 2 left two calls succeed, the third fails, and later
  // ones succeed again because the count is then negative.
  if (gAllocationsLeft-- == 0) return nullptr;
  return std::calloc(count, size);
}

TEST_F(RegistrationTest, VersionNineThatCannotBeAllocatedRegistersNothingAndLeaksNothing) {
  BindHostOfLayoutNine();
  REALproperty properties[] = {{0, "Handle", "Integer", 6}};
  MethodRecord methods[] = {{nullptr, nullptr, "a", 4}};
  ConstantRecord constants[] = {{"A=1"}};
  // The temporary block, then properties, methods, constants, shared methods.
  for (int failAt = 0; failAt < 5; ++failAt) {
    SCOPED_TRACE(failAt);
    REALclassDefinition def = MakeDefinition(properties, 1, methods, 1, constants, 1);
    const REALclassDefinition before = def;
    gAllocationsLeft = failAt;
    SetRegistrationAllocatorForTesting(&FailingCalloc);
    EXPECT_FALSE(MyREALRegisterClass(&def));
    SetRegistrationAllocatorForTesting(nullptr);
    EXPECT_TRUE(Registered().empty());
    // An unchanged version and unchanged pointers show that a failure at any step leaves the
    // definition as the caller filled it.
    EXPECT_EQ(def.version, before.version);
    EXPECT_EQ(def.properties, before.properties);
    EXPECT_EQ(def.methods, before.methods);
  }
}

TEST_F(RegistrationTest, FixPropertiesKeepsTenWordsOfEach) {
  EXPECT_EQ(FixProperties(nullptr, 3), nullptr);
  REALproperty properties[] = {{0, "a", "Integer", 6, nullptr, nullptr, 0, {7, 8, 9, 10, 11}}};
  EXPECT_EQ(FixProperties(properties, 0), nullptr);
  // The result is a fresh block owned by the caller, hence the free below; null input or a zero
  // count gives null.
  auto* out = static_cast<REALword*>(FixProperties(properties, 1));
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(out[1]), "a");
  EXPECT_EQ(out[9], 9u);
  std::free(out);
}

}  // namespace
