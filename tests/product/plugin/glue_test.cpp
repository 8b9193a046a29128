// Binding glue functions to the host's entry points.
#include "FrameTest.h"

#include <plugin/HostRef.h>

#include <cstring>

namespace {

using GlueTest = FrameTest;

TEST_F(GlueTest, LookupThatFailedIsTriedAgainAndThenCached) {
  // The fake host offers REALYieldToRB only from its second lookup on.
  REALYieldToRB();
  EXPECT_EQ(fake::Calls("REALYieldToRB"), 0);
  REALYieldToRB();
  REALYieldToRB();
  EXPECT_EQ(fake::Calls("REALYieldToRB"), 2);
  EXPECT_EQ(fake::Lookups("REALYieldToRB"), 2);
}

TEST_F(GlueTest, GlueFunctionsSharingAResolverNameKeepTheirOwnCaches) {
  // Not offered by the fake host: each glue asks on every call.
  const int before = fake::Lookups("REALGetStringCFString");
  EXPECT_EQ(REALCopyStringCFString(nullptr, 0), nullptr);
  EXPECT_EQ(REALGetStringCFString(nullptr, 0), nullptr);
  EXPECT_EQ(fake::Lookups("REALGetStringCFString"), before + 2);

  // Offered: one lookup per glue function, then none.
  REALstring s = fake::MakeString("x", kRBEncodingASCII);
  const int lockLookups = fake::Lookups("REALLockString");
  REALLockString(s);
  REALLockString(s);
  REALUnlockString(s);
  REALUnlockString(s);
  EXPECT_LE(fake::Lookups("REALLockString"), lockLookups + 1);
  REALUnlockString(s);
}

TEST_F(GlueTest, MissingEntryPointYieldsZeroAndLeavesOutParametersAlone) {
  std::int64_t value = 1234;
  EXPECT_FALSE(REALGetPropValueInt64(nullptr, "Anything", &value));
  EXPECT_EQ(value, 1234);
  EXPECT_EQ(REALNewVariantDouble(1.5), nullptr);
  EXPECT_EQ(GetVariantType(nullptr), 0);
}

TEST_F(GlueTest, ArrayInsertAsksTheArrayForItsProcedureFirst) {
  fake::Array array;
  REALstring s = fake::MakeString("abc", kRBEncodingASCII);
  REALInsertArrayValueString(reinterpret_cast<REALarray>(&array), 7, s);
  ASSERT_EQ(array.inserted.size(), 1u);
  EXPECT_EQ(array.inserted[0].first, 7);
  EXPECT_EQ(array.inserted[0].second, s);
  // A null array has no procedure: nothing happens.
  REALInsertArrayValueString(nullptr, 0, s);
  REALUnlockString(s);
  REALUnlockString(s);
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
  REALstring s = fake::MakeString(c.bytes, c.stored);
  REALstringData data{};
  ASSERT_TRUE(REALGetStringData(s, c.requested, &data));
  ASSERT_NE(data.data, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(data.data), data.length), c.expected);
  EXPECT_EQ(data.encoding, c.requested);
  EXPECT_EQ(std::memcmp(static_cast<const char*>(data.data) + data.length, "\0\0\0\0", 4), 0);
  REALDisposeStringData(&data);
  // The copy is the frame's own: the host's disposal is never handed it.
  EXPECT_EQ(fake::Calls("PluginDisposeStringData"), 0);
  REALUnlockString(s);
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
  REALstringData data{nullptr, 0, 0};
  REALDisposeStringData(&data);
  EXPECT_EQ(fake::Calls("PluginDisposeStringData"), 1);
}

TEST_F(GlueTest, HostObjectRefsGiveTheirReferencesBack) {
  const int before = fake::LiveObjects();
  {
    HostObjectRef a = HostObjectRef::adopt(REALnewInstance("TestThingQRX"));
    ASSERT_TRUE(a);
    HostObjectRef b = a;
    EXPECT_EQ(fake::ObjectOf(a.get()).refs, 2);
  }
  EXPECT_EQ(fake::LiveObjects(), before);
}

}  // namespace
