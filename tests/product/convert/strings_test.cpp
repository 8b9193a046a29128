// Host strings and native text through the real host, before and after
// 2012.0.
#include "ConvertTest.h"

#include <plugin/Strings.h>

#include <Foundation/NSString.h>

namespace {

// The parameter is the host version as a number. The base fixture prepares first, then Bind gets
// the number; a test that expects something else from an old host compares GetParam() itself.
class HostStringsTest : public ConvertTest, public ::testing::WithParamInterface<double> {
 protected:
  void SetUp() override {
    ConvertTest::SetUp();
    Bind(GetParam());
  }
  // Adopts the reference it is given, so the caller passes a freshly built string and must not use
  // it afterwards. The returned copy outlives the host string.
  std::string Read(REALstring str) {
    const host::Value value(host::StringRef::adopt(str));
    return value.asString();
  }
};

TEST_P(HostStringsTest, TextGoesBothWays) {
  const char* samples[] = {"plain", "h\xc3\xa9llo \xe2\x82\xac", "\xf0\x9f\x98\x80 astral"};
  for (const char* utf8 : samples) {
    SCOPED_TRACE(utf8);
    const host::Value hostString(utf8);
    NSRef<NSString> text = NSRef<NSString>::adopt(RBString2CFString(hostString.string()));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->utf8(), utf8);
    EXPECT_EQ(Read(CFString2RBString(text.get())), utf8);
  }
  // 99 units on the stack, 100 and more on the heap.
  for (std::size_t units : {99, 100, 3000}) {
    // An x is one byte in UTF-8 and one unit in UTF-16, so the loop value is the length on both
    // sides.
    const std::string long8(units, 'x');
    NSString* text = NSString::stringWithUTF8String(long8.c_str());
    EXPECT_EQ(Read(CFString2RBString(text)), long8);
  }
}

TEST_P(HostStringsTest, HostStringsInOtherEncodingsAreRead) {
  // Byte 8E is é in MacRoman, and the unknown encoding must read it the same way. Byte 80 becomes
  // the euro sign, as in Windows code page 1252. The UTF-16 row, low byte first, needs its
  // explicit length of 4 because it holds zero bytes.
  const struct {
    std::string bytes;
    host::Encoding encoding;
    std::u16string text;
  } cases[] = {
      {"\x8e", host::kEncodingMacRoman, u"\u00e9"},
      {"\x8e", host::kEncodingUnknown, u"\u00e9"},
      {"\x80", host::kEncodingWindowsLatin1, u"\u20ac"},
      {std::string("h\0i\0", 4), host::kEncodingUTF16, u"hi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoding);
    const host::Value s = host::Value::bytes(c.bytes, c.encoding);
    NSRef<NSString> text = NSRef<NSString>::adopt(RBString2CFString(s.string()));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->utf16(), c.text);
  }
}

TEST_P(HostStringsTest, UTF16AndUTF32AreBuiltAsUTF8) {
  const std::u16string utf16 = u"caf\u00e9";
  const char32_t utf32[] = {U'c', U'\u00e9', U'\U0001F600'};
  RBEncoding encoding = 0;
  {
    // The length is in bytes: 4 units of 2 bytes make 8.
    const host::Value built(
        host::StringRef::adopt(REALBuildUnicodeString(utf16.data(), 8, kRBEncodingUTF16)));
    EXPECT_EQ(built.asString(), "caf\xc3\xa9");
    encoding = host().encoding(built);
    EXPECT_EQ(encoding, kRBEncodingUTF8);
  }
  // U+1F600 cut to 16 bits is U+F600, in UTF-8 EF 98 80, which is the ending expected before
  // 2012.0.
  const host::Value built32(
      host::StringRef::adopt(REALBuildUnicodeString(utf32, sizeof utf32, kRBEncodingUTF32)));
  // Older hosts keep only the low 16 bits of each unit.
  EXPECT_EQ(built32.asString(), GetParam() >= 2012.0 ? "c\xc3\xa9\xf0\x9f\x98\x80" : "c\xc3\xa9\xef\x98\x80");
  // Bytes below 80 hex are marked ASCII although MacRoman was asked for; the E9 in the next string
  // is enough to keep MacRoman.
  const host::Value ascii(host::StringRef::adopt(REALBuildUnicodeString("abc", 3, kRBEncodingMacRoman)));
  EXPECT_EQ(host().encoding(ascii), kRBEncodingASCII);
  const host::Value roman(host::StringRef::adopt(REALBuildUnicodeString("ab\xe9", 3, kRBEncodingMacRoman)));
  EXPECT_EQ(host().encoding(roman), kRBEncodingMacRoman);
}

TEST_P(HostStringsTest, RawBytesAreReadAsStored) {
  // The explicit length keeps what follows the zero byte, and FF cannot occur in UTF-8, so a
  // detour through text would show.
  const std::string bytes("a\0b\xff", 4);
  const host::Value s = host::Value::bytes(bytes, host::kEncodingUnknown);
  const HostBytes raw(s.string());
  ASSERT_FALSE(raw.empty());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw.data()), raw.size()), bytes);
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostStringsTest, ::testing::Values(2011.04, 2012.0, 2013.04),
                         [](const auto& info) {
                           // Test names must be unique, so the two later versions carry their
                           // index: From2012_1 and From2012_2.
                           return info.param < 2012.0
                                      ? "Before2012"
                                      : "From2012_" + std::to_string(static_cast<int>(info.index));
                         });

TEST_F(ConvertTest, HostWithoutItsOwnCFStringsStillGivesText) {
  host::Config config;
  config.withheld = {"REALGetStringCFString", "PluginGetStringData"};
  ASSERT_TRUE(host().reset(config));
  gResolver = host::Host::resolver();
  const host::Value s("fallback \xc3\xa9");
  NSRef<NSString> text = NSRef<NSString>::adopt(RBString2CFString(s.string()));
  // The glue caches live for the process: when another test bound them
  // first, the host's own call answers, with the same text.
  ASSERT_TRUE(text);
  EXPECT_EQ(text->utf8(), "fallback \xc3\xa9");
}

}  // namespace
