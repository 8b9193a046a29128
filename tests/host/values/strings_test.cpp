// Host strings: bytes with an encoding, conversions through ICU, the string
// data record, the fallback pair, CFStrings, and the record words that old
// hosts let plugins read.
#include "HostPluginTest.h"

#include <CoreFoundation/CFBase.h>
#include <Foundation/NSString.h>

#include <cstring>

namespace {

using host::Encoding;
using host::REALstring;
using host::Value;
using host_test::EntryPoint;
namespace abi = host::abi;

// Fixture for the string entry points. Build makes a string from raw bytes and a tag, Bytes reads
// one back through the data record, and Unlock gives up the reference that a build or conversion
// returned. Tests pair each successful Build with an Unlock; a refused conversion gives null and
// needs none.
class StringsTest : public host::testing::HostTest {
 protected:
  // The length is passed separately, so the bytes may contain zeros, as the UTF-16 cases need.
  REALstring Build(std::string_view bytes, Encoding encoding) {
    auto build =
        EntryPoint<REALstring (*)(const void*, std::int32_t, std::uint32_t)>("REALBuildStringWithEncoding");
    return build(bytes.data(), static_cast<std::int32_t>(bytes.size()), encoding);
  }
  // The bytes of a string in an encoding, through the string data record.
  std::optional<std::string> Bytes(REALstring s, Encoding encoding, Encoding* reported = nullptr) {
    // Asking for kEncodingUnknown gives the stored bytes unchanged; another encoding converts
    // them. A refusal returns nullopt before dispose, as the record was not filled.
    auto getData =
        EntryPoint<int (*)(REALstring, std::uint32_t, abi::REALstringData*)>("PluginGetStringData");
    auto dispose = EntryPoint<void (*)(abi::REALstringData*)>("PluginDisposeStringData");
    abi::REALstringData d{};
    if (!getData(s, encoding, &d)) return std::nullopt;
    std::string out(static_cast<const char*>(d.data), d.length);
    // Four zero bytes must follow the data, enough to end a string even in UTF-32, where a unit
    // takes four bytes. They are not counted in d.length.
    EXPECT_EQ(std::memcmp(static_cast<const char*>(d.data) + d.length, "\0\0\0\0", 4), 0);
    if (reported) *reported = static_cast<Encoding>(d.encoding);
    // The bytes were copied into out first, because d.data must not be used once the record is
    // disposed of.
    dispose(&d);
    return out;
  }
  void Unlock(REALstring s) { EntryPoint<void (*)(REALstring)>("REALUnlockString")(s); }
};

TEST_F(StringsTest, TextRoundTripsThroughEveryEncoding) {
  // ASCII is missing from the list below because ü, ß and é have no form in it.
  const std::string text = "Grüße, café";  // representable in all of them
  const Encoding encodings[] = {
      host::kEncodingMacRoman, host::kEncodingWindowsLatin1, host::kEncodingISOLatin1, host::kEncodingUTF8,
      host::kEncodingUTF16,    host::kEncodingUTF16BE,       host::kEncodingUTF16LE,   host::kEncodingUTF32,
      host::kEncodingUTF32BE,  host::kEncodingUTF32LE};
  REALstring utf8 = Build(text, host::kEncodingUTF8);
  auto convert = EntryPoint<REALstring (*)(REALstring, std::uint32_t)>("REALConvertString");
  for (Encoding e : encodings) {
    SCOPED_TRACE(e);
    REALstring converted = convert(utf8, e);
    ASSERT_TRUE(converted);
    EXPECT_EQ(EntryPoint<std::uint32_t (*)(REALstring)>("REALGetStringEncoding")(converted), e);
    EXPECT_EQ(Value::string(converted).asString(), text);
    Encoding reported = 0;
    EXPECT_EQ(Bytes(converted, host::kEncodingUTF8, &reported), text);
    EXPECT_EQ(reported, host::kEncodingUTF8);
    // Two routes must agree: converting the UTF-8 string while filling the record, and reading the
    // stored bytes of the string already converted. The second call also replaces reported, which
    // held UTF-8 until now.
    EXPECT_EQ(Bytes(utf8, e), Bytes(converted, host::kEncodingUnknown, &reported));
    EXPECT_EQ(reported, e);  // "any": the bytes as stored, in their own encoding
    Unlock(converted);
  }
  // Known byte forms.
  EXPECT_EQ(Bytes(utf8, host::kEncodingMacRoman)->substr(0, 4), "Gr\x9F\xA7");
  // The explicit length 4 is needed because the literal holds zeros: big-endian "Gr" is 00 47 00
  // 72, and a plain C string would end at once.
  EXPECT_EQ(Bytes(utf8, host::kEncodingUTF16BE)->substr(0, 4), std::string("\0G\0r", 4));
  Unlock(utf8);
}

TEST_F(StringsTest, ConversionsThatCannotBeMadeGiveNull) {
  auto convert = EntryPoint<REALstring (*)(REALstring, std::uint32_t)>("REALConvertString");
  REALstring accented = Build("café", host::kEncodingUTF8);
  EXPECT_FALSE(convert(accented, host::kEncodingASCII));  // é has no ASCII form
  EXPECT_FALSE(Bytes(accented, host::kEncodingASCII));
  EXPECT_FALSE(convert(accented, 0x7777));  // an encoding the host does not know
  // C3 opens a two-byte UTF-8 sequence, but 28 is not a continuation byte, so the text can't be
  // decoded.
  REALstring invalid = Build("\xC3\x28", host::kEncodingUTF8);
  EXPECT_FALSE(convert(invalid, host::kEncodingUTF16));
  EXPECT_TRUE(Bytes(invalid, host::kEncodingUnknown));  // as stored, still readable
  Unlock(accented);
  Unlock(invalid);
}

TEST_F(StringsTest, BuiltStringsKeepTheirBytesAndTags) {
  auto build = EntryPoint<REALstring (*)(const void*, std::int32_t)>("REALBuildString");
  auto getEncoding = EntryPoint<std::uint32_t (*)(REALstring)>("REALGetStringEncoding");
  auto setEncoding = EntryPoint<void (*)(REALstring, std::uint32_t)>("REALSetStringEncoding");
  // This maker takes no encoding, so the string starts untagged. The byte E9 is È in Mac Roman and
  // é in ISO Latin 1, which lets the same three bytes show which tag is in force.
  REALstring s = build("\xE9t\xE9", 3);
  EXPECT_EQ(getEncoding(s), host::kEncodingUnknown);  // not yet set
  EXPECT_EQ(Value::string(s).asString(), "ÈtÈ");      // bytes of no known encoding read as Mac Roman
  setEncoding(s, host::kEncodingISOLatin1);           // tagging does not convert
  EXPECT_EQ(Bytes(s, host::kEncodingUnknown), "\xE9t\xE9");
  EXPECT_EQ(Value::string(s).asString(), "été");
  Unlock(s);

  // A null pointer is accepted with length 0 and gives a real empty string, not null; with length
  // 3 it is refused, as is a negative length.
  EXPECT_FALSE(build(nullptr, 3));
  EXPECT_FALSE(build("x", -1));
  REALstring empty = build(nullptr, 0);
  ASSERT_TRUE(empty);
  EXPECT_EQ(Bytes(empty, host::kEncodingUnknown), "");
  Unlock(empty);
}

TEST_F(StringsTest, CFStringsAreNewAndOwnedByTheCaller) {
  auto cf = EntryPoint<NSString* (*)(REALstring, std::uint8_t)>("REALGetStringCFString");
  struct Case {
    std::string bytes;
    Encoding encoding;
    std::u16string text;
  };
  // In the surrogate case the little-endian bytes 00 D8 00 DC form the units D800 and DC00, which
  // together are U+10000. The last case has 7 bytes: three whole units for "abc" and one byte left
  // over.
  const Case cases[] = {
      {"plain", host::kEncodingASCII, u"plain"},
      {"\xE9t\xE9", host::kEncodingWindowsLatin1, u"été"},
      {"\x8E", host::kEncodingMacRoman, u"é"},
      {"\x8E", host::kEncodingUnknown, u"é"},  // unknown bytes read as Mac Roman
      {std::string("\x00\xD8\x00\xDC", 4), host::kEncodingUTF16LE, u"\U00010000"},
      {std::string("a\0b\0c\0d", 7), host::kEncodingUTF16, u"abc"},  // the odd byte is dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    REALstring s = Build(c.bytes, c.encoding);
    NSString* text = cf(s, 0);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->utf16(), c.text);
    // A count of one means that the caller holds the sole reference, so the CFRelease below is
    // required and frees the string.
    EXPECT_EQ(text->retainCount(), 1u);
    CFRelease(text);
    Unlock(s);
  }
  // FF never occurs in valid UTF-8, so no CFString can be made.
  REALstring invalid = Build("\xFF", host::kEncodingUTF8);
  EXPECT_FALSE(cf(invalid, 0));
  Unlock(invalid);
  EXPECT_FALSE(cf(nullptr, 0));
}

TEST_F(StringsTest, FallbackPairGivesBytesAndLength) {
  auto cString = EntryPoint<const char* (*)(REALstring)>("StringGetCString");
  auto load = EntryPoint<void* (*)(void*, const char*)>("REALLoadGlobalMethod");
  // The declaration text is the lookup key, spaces included. What comes back is an untyped
  // address, so the cast has to match the declared parameters and result.
  auto lenB =
      reinterpret_cast<std::intptr_t (*)(REALstring)>(load(nullptr, "LenB( s as string ) as integer"));
  ASSERT_TRUE(lenB);
  REALstring s = Build("grüß", host::kEncodingUTF8);
  EXPECT_STREQ(cString(s), "grüß");
  // The length counts bytes, not characters: g and r take one each, ü and ß two each, so four
  // characters give 6.
  EXPECT_EQ(lenB(s), 6);
  // For a null string the pair differs: the length is 0, while the C string pointer is itself
  // null.
  EXPECT_EQ(lenB(nullptr), 0);
  EXPECT_EQ(cString(nullptr), nullptr);
  Unlock(s);
}

TEST_F(StringsTest, RecordKeepsTheWordsOldHostsLetPluginsRead) {
  REALstring s = Build("old style", host::kEncodingASCII);
  // The string pointer is read as an array of pointer-sized words. Word 1 points to the buffer,
  // whose text starts one byte in, and word 3 holds the length. For "old style" that is 9, so the
  // text fills buffer[1] to buffer[9] and the ending zero is buffer[10].
  const auto* words = reinterpret_cast<const std::uintptr_t*>(s);
  const char* buffer = reinterpret_cast<const char*>(words[1]);
  EXPECT_EQ(std::string(buffer + 1, words[3]), "old style");
  EXPECT_EQ(buffer[1 + words[3]], '\0');
  Unlock(s);
}

TEST_F(StringsTest, StringDataWithoutARecordOrStringIsRefused) {
  auto getData = EntryPoint<int (*)(REALstring, std::uint32_t, abi::REALstringData*)>("PluginGetStringData");
  abi::REALstringData d{};
  EXPECT_FALSE(getData(nullptr, host::kEncodingUTF8, &d));
  REALstring s = Build("x", host::kEncodingUTF8);
  EXPECT_FALSE(getData(s, host::kEncodingUTF8, nullptr));
  Unlock(s);
  // Disposing of a null record must simply return; the test passes if the call does not crash.
  EntryPoint<void (*)(abi::REALstringData*)>("PluginDisposeStringData")(nullptr);
}

}  // namespace
