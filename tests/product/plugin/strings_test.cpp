// Host strings and native text, on hosts before and after 2012.0.
#include "CountingResolver.h"
#include "FrameTest.h"

#include <plugin/Strings.h>

#include <CoreFoundation/CFString.h>
#include <Foundation/NSAutoreleasePool.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

class StringsTest : public FrameTest {
 protected:
  // The bytes of the host string, its encoding read, and the string given
  // back.
  std::string TakeBytes(REALstring s, RBEncoding* encoding = nullptr) {
    if (!s) return "<null>";
    const host::Value str(host::StringRef::adopt(s));
    const std::vector<std::uint8_t> bytes = host().bytes(str);
    if (encoding) *encoding = host().encoding(str);
    return std::string(bytes.begin(), bytes.end());
  }
  static NSString* Text(const std::u16string& units) {
    return NSString::stringWithCharacters(units.data(), units.size());
  }
};

TEST_F(StringsTest, NativeTextBecomesUTF8UpToItsFirstZero) {
  AutoreleasePoolScope pool;
  RBEncoding encoding = 0;
  EXPECT_EQ(TakeBytes(CFString2RBString(Text(u"h\u00e9llo")), &encoding), "h\xc3\xa9llo");
  EXPECT_EQ(encoding, kRBEncodingUTF8);
  EXPECT_EQ(TakeBytes(CFString2RBString(Text(u""))), "<null>");
  EXPECT_EQ(TakeBytes(CFString2RBString(nullptr)), "<null>");
  EXPECT_EQ(TakeBytes(CFString2RBString(Text(std::u16string(u"\0abc", 4)))), "<null>");
  EXPECT_EQ(TakeBytes(CFString2RBString(Text(std::u16string(u"ab\0c", 4)))), "ab");
}

TEST_F(StringsTest, ShortAndLongTextConvertWhole) {
  AutoreleasePoolScope pool;
  // 99 units fit the stack buffer even at three bytes each; 100 and more go
  // to the heap.
  for (std::size_t units : {1, 98, 99, 100, 101, 5000}) {
    SCOPED_TRACE(units);
    const std::u16string text(units, u'\u20ac');
    std::string expected;
    for (std::size_t i = 0; i < units; ++i)
      expected += "\xe2\x82\xac";
    EXPECT_EQ(TakeBytes(CFString2RBString(Text(text))), expected);
  }
}

TEST_F(StringsTest, BuildTagsPureASCIIAsASCII) {
  const struct {
    std::string bytes;
    RBEncoding in, out;
  } cases[] = {
      {"abc", kRBEncodingMacRoman, kRBEncodingASCII},
      {"abc\xe9", kRBEncodingMacRoman, kRBEncodingMacRoman},
      {"abc", kRBEncodingWindowsLatin1, kRBEncodingASCII},
      {"abc", kRBEncodingUnknown, kRBEncodingASCII},
      {"abc", kRBEncodingUTF8, kRBEncodingUTF8},
      {"abc", 0x0201, 0x0201},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    RBEncoding encoding = 0;
    EXPECT_EQ(TakeBytes(REALBuildUnicodeString(c.bytes.data(), c.bytes.size(), c.in), &encoding), c.bytes);
    EXPECT_EQ(encoding, c.out);
  }
  EXPECT_EQ(REALBuildUnicodeString(nullptr, 3, kRBEncodingUTF8), nullptr);
  EXPECT_EQ(REALBuildUnicodeString("abc", 0, kRBEncodingUTF8), nullptr);
  EXPECT_EQ(REALBuildUnicodeString("abc", -1, kRBEncodingUTF8), nullptr);
  EXPECT_EQ(REALBuildUnicodeString("abc", 0x80000000LL, kRBEncodingUTF8), nullptr);
}

TEST_F(StringsTest, UTF16AndUTF32BecomeUTF8OnEveryHost) {
  const std::u16string utf16 = u"h\u00e9!";
  const char32_t utf32[] = {U'h', U'\u00e9', U'\U0001F600'};
  // Only a count of calls shows which way a string was built: the host's
  // resolver is seen through one that counts them.
  for (double version : {2011.04, 2012.0, 2013.04}) {
    SCOPED_TRACE(version);
    BindVersion(version);
    gResolver = &counting::Resolve;
    const int built = counting::BuildStringWithEncodingCalls();
    EXPECT_EQ(TakeBytes(REALBuildUnicodeString(utf16.data(), utf16.size() * 2, kRBEncodingUTF16)),
              "h\xc3\xa9!");
    // Older hosts keep only the low 16 bits of each UTF-32 unit.
    EXPECT_EQ(TakeBytes(REALBuildUnicodeString(utf32, sizeof utf32, kRBEncodingUTF32)),
              version >= 2012.0 ? "h\xc3\xa9\xf0\x9f\x98\x80" : "h\xc3\xa9\xef\x98\x80");
    EXPECT_EQ(counting::BuildStringWithEncodingCalls() - built, version >= 2012.0 ? 2 : 0);
  }
}

TEST_F(StringsTest, LongUTF32OnOlderHostsConvertsWhole) {
  BindVersion(2011.04);
  // 799 bytes (199 units and a stray byte) on the stack, 800 and more on the heap.
  for (std::size_t bytes : {4, 796, 799, 800, 804, 40000}) {
    SCOPED_TRACE(bytes);
    std::string utf32(bytes, '\0');
    for (std::size_t i = 0; i + 4 <= bytes; i += 4)
      utf32[i] = 'a' + (i / 4) % 26;
    std::string expected;
    for (std::size_t i = 0; i < bytes / 4; ++i)
      expected += static_cast<char>('a' + i % 26);
    EXPECT_EQ(TakeBytes(REALBuildUnicodeString(utf32.data(), bytes, kRBEncodingUTF32)), expected);
  }
}

TEST_F(StringsTest, HostStringsBecomeNativeTextByTheirEncoding) {
  AutoreleasePoolScope pool;
  const struct {
    const char* name;
    std::string bytes;
    RBEncoding encoding;
    std::u16string text;
  } cases[] = {
      {"UTF-8", "h\xc3\xa9", kRBEncodingUTF8, u"h\u00e9"},
      {"unknown read as Mac Roman", "\x8e", kRBEncodingUnknown, u"\u00e9"},
      {"Windows Latin 1", "\x80", kRBEncodingWindowsLatin1, u"\u20ac"},
      {"UTF-16 of odd length", std::string("a\0b\0c\0d", 7), kRBEncodingUTF16, u"abc"},
      {"ends at the first zero", std::string("ab\0cd", 5), kRBEncodingUTF8, u"ab"},
      {"empty", "", kRBEncodingUTF8, u""},
  };
  for (double version : {2011.04, 2013.04}) {
    BindVersion(version);
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << version << " " << c.name);
      const host::Value s = host::Value::bytes(c.bytes, c.encoding);
      const std::int64_t held = HeldReferences();
      NSRef<NSString> text = NSRef<NSString>::adopt(RBString2CFString(s.string()));
      ASSERT_TRUE(text);
      EXPECT_EQ(text->utf16(), c.text);
      // Older hosts' strings are read while locked, and given back.
      EXPECT_EQ(HeldReferences(), held);
    }
  }
  EXPECT_EQ(RBString2CFString(nullptr), nullptr);
}

TEST_F(StringsTest, RawBytesOfStringsAndMemoryBlocks) {
  for (double version : {2011.04, 2013.04}) {
    SCOPED_TRACE(version);
    BindVersion(version);
    const host::Value s = host::Value::bytes(std::string("a\0\xff", 3), kRBEncodingUTF8);
    {
      const HostBytes bytes(s.string());
      ASSERT_FALSE(bytes.empty());
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                std::string("a\0\xff", 3));
    }
    const HostBytes none(static_cast<REALstring>(nullptr));
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.size(), 0u);
  }
}

// A host with no memory left for strings: building one raises
// OutOfMemoryException once, with no message, since the message cannot be
// built either.
TEST_F(StringsTest, AHostOutOfMemoryRaisesOnceWithNoMessage) {
  host::Config config;
  config.version = 2013.04;
  config.allocationLimit = 4;
  config.allocationFailure = host::AllocationFailure::ThrowBadAlloc;
  Bind(config);
  REALstring built = reinterpret_cast<REALstring>(1);
  const host::CallResult call = host().run([&] {
    built = REALBuildUnicodeString("longer than the host can give", 29, kRBEncodingUTF8);
    return host::Value();
  });
  EXPECT_EQ(built, nullptr);
  ASSERT_TRUE(call.raised()) << call.describe();
  EXPECT_EQ(call.exception()->className, "OutOfMemoryException");
  EXPECT_EQ(call.exception()->message, "");
  // A message that fits is still given.
  config.allocationLimit = 64;
  Bind(config);
  const host::CallResult fits = host().run([&] {
    built = REALBuildUnicodeString(std::string(100, 'x').c_str(), 100, kRBEncodingUTF8);
    return host::Value();
  });
  ASSERT_TRUE(fits.raised()) << fits.describe();
  EXPECT_EQ(fits.exception()->message, "Failed to allocate memory for a string.");
}

// A host that offers a string's bytes but not their disposal: the frame frees
// the bytes itself, and the ledger has nothing to report.
TEST_F(StringsTest, BytesFromAHostWithoutTheDisposalCallAreFreedAndNotReported) {
  host::testing::RunInChildProcess([&] {
    host::Config config;
    config.version = 2013.04;
    config.withheld = {"PluginDisposeStringData", "REALGetStringCFString"};
    ASSERT_TRUE(host().reset(config));
    const host::Value s = host::Value::bytes("some bytes", kRBEncodingUTF8);
    const host::Ledger::Mark mark = host().ledger().mark();
    {
      const HostBytes bytes(s.string());
      ASSERT_FALSE(bytes.empty());
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), "some bytes");
    }
    EXPECT_TRUE(host::testing::ExpectBalancedSince(mark));
  });
}

}  // namespace
