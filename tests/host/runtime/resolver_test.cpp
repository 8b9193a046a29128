// The resolver under each configuration: the version it reports or
// withholds, entry points withheld by name, a late entry point that appears
// on the second lookup, and the application kinds; configurations in a
// fresh copy of the plugin and in a child process.
#include "HostPluginTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>

namespace {

using host::Value;
using host_test::EntryPoint;
using host_test::PluginTest;

// Uses PluginTest unchanged; most tests call Load with a configuration, which replaces the host's
// state and the loaded plugin before they look at the result.
class ResolverTest : public PluginTest {};

TEST_F(ResolverTest, EveryEntryPointIsOfferedByItsName) {
  const char* names[] = {
      "PluginRegisterClass",
      "PluginNewInstance",
      "REALLockObject",
      "REALUnlockObject",
      "pluginObjectType",
      "RuntimeObjectIsa",
      "RuntimeRaiseException",
      "REALLoadObjectMethod",
      "REALLoadGlobalMethod",
      "REALGetPropValueInt",
      "REALGetPropValueInt64",
      "REALGetPropValueBool",
      "REALGetPropValueSingle",
      "REALGetPropValueDouble",
      "REALGetPropValueString",
      "REALGetPropValueObject",
      "REALSetPropValueInt",
      "REALSetPropValueString",
      "REALGetRBVersion",
      "RegisterPluginVersion",
      "REALLockString",
      "REALUnlockString",
      "REALBuildString",
      "REALBuildStringWithEncoding",
      "REALGetStringEncoding",
      "REALSetStringEncoding",
      "REALConvertString",
      "PluginGetStringData",
      "PluginDisposeStringData",
      "StringGetCString",
      "REALGetStringCFString",
      "REALLockText",
      "REALUnlockText",
      "PluginCopyTextCFString",
      "PluginNewVariantText",
      "StringToVariant",
      "Int32ToVariant",
      "UInt32ToVariant",
      "Int64ToVariant",
      "UInt64ToVariant",
      "SingleToVariant",
      "DoubleToVariant",
      "BooleanToVariant",
      "VariantToString",
      "VariantToInt32",
      "VariantToInt64",
      "VariantToSingle",
      "VariantToDouble",
      "RuntimeArrayCreateSingleDimBoundedArray",
      "RuntimeUBound",
      "RuntimeArrayDirectGetInsertProc",
      "RuntimeArrayDirectGetGetProc",
      "newMemoryBlock",
      "memoryBlockGetPtr",
      "memoryBlockGetSize",
      "REALFSRefFromFolderItem",
      "REALFolderItemFromParentFSRef",
      "FolderItemFromFSSpec",
      "REALYieldToRB",
  };
  // Only the presence of each name is checked, not the function's signature; EntryPoint callers
  // supply that themselves.
  for (const char* name : names)
    EXPECT_TRUE(host::Host::resolver()(name)) << name;
  EXPECT_FALSE(host::Host::resolver()("NoSuchEntryPoint"));
  EXPECT_FALSE(host::Host::resolver()(nullptr));
  auto lookups = host().lookups();
  // The null lookup came after this one, yet this is the last entry: unknown names are recorded,
  // null ones are not.
  EXPECT_EQ(lookups.back(), "NoSuchEntryPoint");
  // What the plugin asked for while it loaded is recorded too.
  EXPECT_THAT(lookups, ::testing::Contains("RegisterPluginVersion"));
}

TEST_F(ResolverTest, TheVersionIsReportedOrWithheld) {
  // The check through the plugin uses OldStyle because its version 9 layout loads under each of
  // these hosts, while TestBase would be refused by those before 2013.04. With no version the
  // plugin reports 0.0.
  const std::optional<double> versions[] = {2013.04, 2012.0, 2009.5, std::nullopt};
  for (const auto& version : versions) {
    SCOPED_TRACE(version ? std::to_string(*version) : "none");
    Load({.version = version});
    auto getVersion = EntryPoint<double (*)()>("REALGetRBVersion");
    // A host without a version offers no REALGetRBVersion at all, rather than one that returns
    // zero, so callers must test the pointer first.
    EXPECT_EQ(getVersion != nullptr, version.has_value());
    if (getVersion) {
      EXPECT_DOUBLE_EQ(getVersion(), *version);
    }
    // The plugin read it when it was loaded.
    EXPECT_DOUBLE_EQ(host().callShared("OldStyle", "version").get().asDouble(), version.value_or(0.0));
  }
}

TEST_F(ResolverTest, WithheldEntryPointsAreAbsent) {
  Load({.withheld = {"RegisterPluginVersion", "PluginDisposeStringData"}});
  // The optional is empty, not zero, when no announcement was made.
  EXPECT_FALSE(load().announcedVersion);  // the plugin could not announce it
  EXPECT_FALSE(host::Host::resolver()("PluginDisposeStringData"));
  // Withholding goes by exact name: the sibling of a withheld entry point is still there.
  EXPECT_TRUE(host::Host::resolver()("PluginGetStringData"));
  Load({.withheld = {"PluginRegisterClass"}});
  // Without the registration entry point the plugin has no way to hand over its classes, so none
  // appear.
  EXPECT_TRUE(load().classes.empty());
  EXPECT_FALSE(host().findClass("TestBase"));
}

TEST_F(ResolverTest, ALateEntryPointAppearsOnTheSecondLookup) {
  Load({.late = {"StringToVariant", "PluginRegisterClass"}});
  // The plugin's single lookup of PluginRegisterClass was the first one and got null, so nothing
  // was registered.
  EXPECT_TRUE(load().classes.empty());  // the plugin asked once, while loading
  // This is the first lookup of the name since Load; had the plugin asked for it while loading, it
  // would be found here already.
  EXPECT_FALSE(host::Host::resolver()("StringToVariant"));
  EXPECT_TRUE(host::Host::resolver()("StringToVariant"));
  EXPECT_TRUE(host::Host::resolver()("StringToVariant"));
  // Found at this test's first try, because the plugin's own lookup during loading counted as the
  // first.
  EXPECT_TRUE(host::Host::resolver()("PluginRegisterClass"));
}

TEST_F(ResolverTest, TheApplicationKindDecidesWhichApplicationClassExists) {
  struct Case {
    host::AppKind kind;
    const char* present;
  };
  const Case cases[] = {{host::AppKind::Desktop, "Application"},
                        {host::AppKind::Console, "ConsoleApplication"},
                        {host::AppKind::Web, "WebApplication"}};
  // Looked up once and used after each Load below, so it must answer for the current configuration
  // and not the one it was fetched under.
  auto classRef = EntryPoint<host::REALclassRef (*)(const char*)>("pluginObjectType");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.present);
    Load({.app = c.kind});
    // Exactly one of the three names may resolve for each kind. The comparison goes through
    // string_view because == on two char pointers would compare addresses.
    for (const char* name : {"Application", "ConsoleApplication", "WebApplication"})
      EXPECT_EQ(classRef(name) != nullptr, std::string_view(name) == c.present) << name;
  }
}

TEST_F(ResolverTest, AConfigurationCanRunInAChildProcess) {
  // The reset and load inside happen in the child only, which is why the parent's host can be
  // checked unchanged afterwards.
  host::testing::RunInChildProcess([] {
    host::Host& h = host::Host::get();
    // A failed ASSERT here returns from the lambda, not from the test.
    ASSERT_TRUE(h.reset({.version = 2011.04, .app = host::AppKind::Console}));
    // Loading the same file again is refused as loaded already; a fresh copy avoids that and has
    // globals of its own.
    host::LoadResult r = h.loadPlugin(host_test::TestPluginPath(), {.freshCopy = true});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_DOUBLE_EQ(h.callShared("OldStyle", "version").get().asDouble(), 2011.04);
    EXPECT_FALSE(h.findClass("TestBase"));  // its layout is too new for this host
    EXPECT_TRUE(h.findClass("ConsoleApplication"));
  });
  // The parent's host is as it was.
  EXPECT_DOUBLE_EQ(host().callShared("TestBase", "version").get().asDouble(), 2013.04);
  EXPECT_TRUE(host().findClass("Application"));
}

TEST_F(ResolverTest, AFailingChildProcessFailsTheTest) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    // The abort ends the child by a signal, and the runner must turn that into a test failure
    // here. The reporter catches that failure so that this test does not fail itself; it has to go
    // out of scope before the checks below, or their failures would be caught as well.
    host::testing::RunInChildProcess([] { std::abort(); });
  }
  // There must be exactly one result before result 0 is read.
  ASSERT_EQ(results.size(), 1);
  EXPECT_THAT(results.GetTestPartResult(0).message(), ::testing::HasSubstr("died of signal"));
}

// Starts from HostTest, not PluginTest, so that no plugin is loaded before the tests make their
// own attempts.
class LoadTest : public host::testing::HostTest {};

TEST_F(LoadTest, EachWayALoadFailsHasItsOwnMessage) {
  struct Case {
    std::string path;
    host::LoadOptions options;
    const char* message;
  };
  // Each path gets one step further: nothing there, not a regular file, a file that is no library,
  // and a library without the main function.
  const Case failing[] = {
      {"", {}, "no such file"},
      {"/no/such/plugin.so", {}, "no such file"},
      {"/tmp", {}, "not a regular file"},
      {QRX_SOURCE_DIR "/README.md", {.freshCopy = true}, "dlopen refused it"},
      {host::testing::ModulePath("qrx_host_no_main"), {.freshCopy = true}, "it exports no REALPluginMain"},
  };
  for (const Case& c : failing) {
    SCOPED_TRACE(c.path);
    host::LoadResult r = host().loadPlugin(c.path, c.options);
    EXPECT_FALSE(r.ok);
    // For /tmp the text starts "cannot load the plugin /tmp: not a regular file"; what follows may
    // vary.
    EXPECT_THAT(r.error, ::testing::StartsWith("cannot load the plugin " + c.path + ": " + c.message));
  }
  // The same file twice would share one set of globals.
  ASSERT_TRUE(host().reset());
  host::LoadResult first = host().loadPlugin(host_test::TestPluginPath());
  // The file may have been loaded earlier in this process, and reset does not undo that. Then the
  // first attempt already gets the refusal; otherwise the second must.
  if (first.ok) {
    host::LoadResult second = host().loadPlugin(host_test::TestPluginPath());
    EXPECT_FALSE(second.ok);
    EXPECT_THAT(second.error, ::testing::HasSubstr("is loaded already"));
  } else {
    EXPECT_THAT(first.error, ::testing::HasSubstr("is loaded already"));
  }
}

}  // namespace
