// Binding glue functions to the host's entry points.
#include "FrameTest.h"

#include <plugin/HostRef.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using GlueTest = FrameTest;

// The first test of this program, so that no other test has bound
// REALYieldToRB before it when the program runs whole.
TEST_F(GlueTest, LookupThatFailedIsTriedAgainAndThenCached) {
  host::Config config;
  config.late = {"REALYieldToRB"};
  Bind(config);
  YieldCounter counter;
  // The first lookup finds nothing: the host is never reached.
  REALYieldToRB();
  EXPECT_EQ(counter.turns(), 0);
  REALYieldToRB();
  REALYieldToRB();
  EXPECT_EQ(counter.turns(), 2);
  EXPECT_EQ(LookupsOf("REALYieldToRB"), 2);
}

TEST_F(GlueTest, GlueFunctionsSharingAResolverNameKeepTheirOwnCaches) {
  // Withheld: each glue asks on every call.
  const long before = LookupsOf("REALGetStringCFString");
  EXPECT_EQ(REALCopyStringCFString(nullptr, 0), nullptr);
  EXPECT_EQ(REALGetStringCFString(nullptr, 0), nullptr);
  EXPECT_EQ(LookupsOf("REALGetStringCFString"), before + 2);

  // Offered: one lookup per glue function, then none.
  const host::Value s = host::Value::bytes("x", host::kEncodingASCII);
  const long lockLookups = LookupsOf("REALLockString");
  REALLockString(s.string());
  REALLockString(s.string());
  REALUnlockString(s.string());
  REALUnlockString(s.string());
  EXPECT_LE(LookupsOf("REALLockString"), lockLookups + 1);
}

TEST_F(GlueTest, MissingEntryPointYieldsZeroAndLeavesOutParametersAlone) {
  host::Config config;
  // VarType is had through REALLoadGlobalMethod, whose cache the fallback
  // for string bytes shares: when a test before this one bound it, the
  // host's VarType answers 0 for nil all the same. No other test binds the
  // other two.
  config.withheld = {"REALGetPropValueInt64", "DoubleToVariant", "REALLoadGlobalMethod"};
  Bind(config);
  std::int64_t value = 1234;
  EXPECT_FALSE(REALGetPropValueInt64(nullptr, "Anything", &value));
  EXPECT_EQ(value, 1234);
  EXPECT_EQ(REALNewVariantDouble(1.5), nullptr);
  EXPECT_EQ(GetVariantType(nullptr), 0);
}

TEST_F(GlueTest, ArrayInsertAsksTheArrayForItsProcedureFirst) {
  const host::Value array(host().array(host::kTypeString, {"0", "1", "2", "3", "4", "5", "6"}));
  const host::Value s = host::Value::bytes("abc", host::kEncodingASCII);
  REALInsertArrayValueString(reinterpret_cast<REALarray>(array.object()), 7, s.string());
  const std::vector<host::Value> elements = host().elements(array);
  ASSERT_EQ(elements.size(), 8u);
  EXPECT_EQ(elements[7].string(), s.string());
  // A null array has no procedure: nothing happens.
  REALInsertArrayValueString(nullptr, 0, s.string());
}

// Without "PluginGetStringData" the bytes come through "StringGetCString" and
// "LenB", copied with four zero bytes after them.
struct StringDataCase {
  const char* name;
  std::string bytes;
  RBEncoding stored;
  RBEncoding requested;
  std::string expected;
};

class StringDataFallbackTest : public FrameTest, public ::testing::WithParamInterface<StringDataCase> {};

TEST_P(StringDataFallbackTest, CopiesConvertsAndGivesEverythingBack) {
  const StringDataCase& c = GetParam();
  const host::Value s = host::Value::bytes(c.bytes, c.stored);
  REALstringData data{};
  ASSERT_TRUE(REALGetStringData(s.string(), c.requested, &data));
  ASSERT_NE(data.data, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(data.data), data.length), c.expected);
  EXPECT_EQ(data.encoding, c.requested);
  EXPECT_EQ(std::memcmp(static_cast<const char*>(data.data) + data.length, "\0\0\0\0", 4), 0);
  // The copy is the frame's own: the host's disposal is never handed it (it
  // would count a disposal, or note one of bytes it never handed out).
  const std::uint64_t givenBack = host().ledger().referencesGivenBack();
  REALDisposeStringData(&data);
  EXPECT_EQ(host().ledger().referencesGivenBack(), givenBack);
  EXPECT_TRUE(host().ledger().faultsSince(start()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StringDataFallbackTest,
    ::testing::Values(
        StringDataCase{"AsStored", "h\xe9llo", kRBEncodingMacRoman, kRBEncodingUnknown, "h\xe9llo"},
        StringDataCase{"SameEncoding", "abc", kRBEncodingUTF8, kRBEncodingUTF8, "abc"},
        StringDataCase{"Converted", std::string("h\0i\0", 4), kRBEncodingUTF16, kRBEncodingUTF8, "hi"},
        StringDataCase{"Empty", "", kRBEncodingUTF8, kRBEncodingUnknown, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GlueTest, StringDataOfANullStringIsFalse) {
  REALstringData data{nullptr, 77, 88};
  EXPECT_FALSE(REALGetStringData(nullptr, kRBEncodingUnknown, &data));
  EXPECT_FALSE(REALGetStringData(nullptr, kRBEncodingUTF8, &data));
  EXPECT_EQ(data.length, 77u);
}

TEST_F(GlueTest, DisposingRecordsTheFrameDidNotFillGoesToTheHost) {
  // A record the host filled itself, through the call that a host offering
  // "PluginGetStringData" hands out (the frame is bound to one that does not).
  using GetStringData = int (*)(REALstring, RBEncoding, REALstringData*);
  ASSERT_TRUE(host().reset());
  auto hostGetStringData = reinterpret_cast<GetStringData>(host::Host::resolver()("PluginGetStringData"));
  ASSERT_NE(hostGetStringData, nullptr);
  Bind({});
  const host::Value s("abc");
  const std::size_t records = host().ledger().live(host::Counted::StringData);
  REALstringData data{};
  ASSERT_TRUE(hostGetStringData(s.string(), kRBEncodingUnknown, &data));
  ASSERT_EQ(host().ledger().live(host::Counted::StringData), records + 1);
  REALDisposeStringData(&data);
  EXPECT_EQ(host().ledger().live(host::Counted::StringData), records);
  EXPECT_EQ(data.data, nullptr);
}

TEST_F(GlueTest, HostObjectRefsGiveTheirReferencesBack) {
  const std::size_t before = host().ledger().live(host::Counted::Object);
  {
    HostObjectRef a = HostObjectRef::adopt(REALnewInstance("Dictionary"));
    ASSERT_TRUE(a);
    const std::int64_t held = HeldReferences();
    HostObjectRef b = a;
    EXPECT_EQ(HeldReferences(), held + 1);
  }
  EXPECT_EQ(host().ledger().live(host::Counted::Object), before);
}

}  // namespace
