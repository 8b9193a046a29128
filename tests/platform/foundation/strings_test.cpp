// Strings in every encoding the host uses, both ways; the CFString calls;
// normal forms and comparison.
#include <CoreFoundation/CFString.h>
#include <Foundation/NSData.h>
#include <Foundation/NSString.h>

#include "FoundationTest.h"

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using foundation_test::FoundationTest;
using foundation_test::RaisedName;
using foundation_test::Utf8;

using StringsTest = FoundationTest;

// Reinterprets the units as raw bytes in the host's byte order, without a mark or terminator.
// Three char16_t units give 6 bytes, zeros included.
template <class C>
std::string BytesOf(const std::basic_string<C>& s) {
  return std::string(reinterpret_cast<const char*>(s.data()), s.size() * sizeof(C));
}

// Converts in two passes: a call without a buffer only measures, then the second fills a string of
// exactly that size. The loss byte is 0, so a character the encoding lacks ends the output early,
// and the caller gets just the part before it.
std::string GetBytes(CFStringRef s, CFStringEncoding enc) {
  CFIndex used = 0;
  const CFIndex n = CFStringGetLength(s);
  CFStringGetBytes(s, CFRangeMake(0, n), enc, 0, false, nullptr, 0, &used);
  std::string out(static_cast<size_t>(used), '\0');
  CFStringGetBytes(s, CFRangeMake(0, n), enc, 0, false, reinterpret_cast<std::uint8_t*>(out.data()), used,
                   &used);
  return out;
}

struct EncodingCase {
  const char* name;
  CFStringEncoding encoding;
  // Held as std::string because the UTF-16 and UTF-32 rows contain zero bytes; the size, not a
  // terminator, marks the end.
  std::string bytes;
  std::u16string text;
};

// Each row gives the same text as bytes and as UTF-16 units. The emoji rows cover characters
// outside the 16-bit range. In the Windows row the space after \x80 also ends the escape, since c,
// a and f are hex digits and would otherwise be read as part of it.
const EncodingCase kEncodingCases[] = {
    {"Mac Roman", kCFStringEncodingMacRoman, "caf\x8E \xDB", u"café €"},
    {"Windows Latin 1", kCFStringEncodingWindowsLatin1, "\x80 caf\xE9", u"€ café"},
    {"ISO Latin 1", kCFStringEncodingISOLatin1, "caf\xE9 \xFF", u"café ÿ"},
    {"ASCII", kCFStringEncodingASCII, "plain text", u"plain text"},
    {"UTF-8", kCFStringEncodingUTF8, "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", u"café € \U0001F600"},
    {"UTF-16", kCFStringEncodingUnicode, BytesOf(std::u16string(u"café \U0001F600")), u"café \U0001F600"},
    {"UTF-32", kCFStringEncodingUTF32, BytesOf(std::u32string(U"café \U0001F600")), u"café \U0001F600"},
};

TEST_F(StringsTest, EveryEncodingConvertsBothWays) {
  for (const EncodingCase& c : kEncodingCases) {
    SCOPED_TRACE(c.name);
    CFStringRef s = CFStringCreateWithBytes(nullptr, reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                                            static_cast<CFIndex>(c.bytes.size()), c.encoding, false);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->utf16(), c.text);
    // Length counts UTF-16 units, so the emoji adds two whatever encoding the bytes came from.
    EXPECT_EQ(CFStringGetLength(s), static_cast<CFIndex>(c.text.size()));
    EXPECT_EQ(GetBytes(s, c.encoding), c.bytes);
    // This is the exact size and not an upper bound, and it goes through the Foundation encoding
    // number, so the number mapping is exercised too.
    EXPECT_EQ(s->lengthOfBytesUsingEncoding(CFStringConvertEncodingToNSStringEncoding(c.encoding)),
              c.bytes.size());
    CFRelease(s);

    // The same through NSString.
    NSString* n = NSString::alloc()->initWithBytes(c.bytes.data(), c.bytes.size(),
                                                   CFStringConvertEncodingToNSStringEncoding(c.encoding));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->utf16(), c.text);
    n->release();
  }
}

TEST_F(StringsTest, CStringsOfThe8BitEncodingsRoundTrip) {
  for (const EncodingCase& c : kEncodingCases) {
    // Wide encodings have zero bytes inside ordinary letters, so c_str() would appear to end
    // within the first character.
    if (c.encoding == kCFStringEncodingUnicode || c.encoding == kCFStringEncodingUTF32) continue;
    SCOPED_TRACE(c.name);
    CFStringRef s = CFStringCreateWithCString(nullptr, c.bytes.c_str(), c.encoding);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->utf16(), c.text);
    char buffer[64];
    ASSERT_TRUE(CFStringGetCString(s, buffer, sizeof buffer, c.encoding));
    EXPECT_EQ(std::string(buffer), c.bytes);
    CFRelease(s);
  }
}

// One byte can mean different characters: 0x80 is the euro sign in Windows Latin 1 but the control
// character U+0080 in ISO Latin 1, where each byte equals its code point.
TEST_F(StringsTest, SingleBytesOfTheLegacyEncodings) {
  struct Row {
    CFStringEncoding encoding;
    unsigned char byte;
    char16_t unit;
  } rows[] = {
      {kCFStringEncodingMacRoman, 0x8E, u'é'},      {kCFStringEncodingMacRoman, 0xA5, u'•'},
      {kCFStringEncodingMacRoman, 0xDB, u'€'},      {kCFStringEncodingWindowsLatin1, 0x80, u'€'},
      {kCFStringEncodingWindowsLatin1, 0xE9, u'é'}, {kCFStringEncodingISOLatin1, 0x80, 0x80},
  };
  for (const Row& r : rows) {
    // The cast to int prints the byte as a number; an unsigned char would be streamed as a raw
    // character.
    SCOPED_TRACE(testing::Message() << std::hex << r.encoding << " byte " << int(r.byte));
    CFStringRef s = CFStringCreateWithBytes(nullptr, &r.byte, 1, r.encoding, false);
    ASSERT_NE(s, nullptr);
    // This has to stop the test on failure, because reading index 0 of an empty string raises.
    ASSERT_EQ(CFStringGetLength(s), 1);
    EXPECT_EQ(CFStringGetCharacterAtIndex(s, 0), r.unit);
    CFRelease(s);
  }
}

// Three units take 6 bytes, and the added "d" makes 7. The leftover half unit is dropped and does
// not make the whole conversion fail.
TEST_F(StringsTest, Utf16OfOddByteLengthIgnoresTheLastByte) {
  const std::string bytes = BytesOf(std::u16string(u"abc")) + "d";  // 7 bytes
  ASSERT_EQ(bytes.size(), 7u);
  CFStringRef s = CFStringCreateWithBytes(nullptr, reinterpret_cast<const std::uint8_t*>(bytes.data()), 7,
                                          kCFStringEncodingUnicode, false);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(CFStringGetLength(s), 3);
  EXPECT_EQ(s->utf16(), u"abc");
  CFRelease(s);
  // And as characters: length / 2 units.
  const std::u16string units = u"xyz";
  CFStringRef c =
      CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(units.data()), 7 / 2);
  EXPECT_EQ(CFStringGetLength(c), 3);
  CFRelease(c);
}

// Passing true as the last argument lets the input begin with a byte order mark. FE FF makes the
// following 00 41 read as "A" even on a little-endian host, and the mark does not count toward the
// text.
TEST_F(StringsTest, ByteOrderMarksChooseTheOrderAndAreDropped) {
  const std::uint8_t bigEndian16[] = {0xFE, 0xFF, 0x00, 'A', 0x00, 'B'};
  // These bytes also begin with the little-endian UTF-16 mark FF FE; the encoding passed by the
  // caller decides that all four form one UTF-32 mark.
  const std::uint8_t littleEndian32[] = {0xFF, 0xFE, 0, 0, 'A', 0, 0, 0};
  CFStringRef a = CFStringCreateWithBytes(nullptr, bigEndian16, 6, kCFStringEncodingUnicode, true);
  CFStringRef b = CFStringCreateWithBytes(nullptr, littleEndian32, 8, kCFStringEncodingUTF32, true);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->utf16(), u"AB");
  EXPECT_EQ(b->utf16(), u"A");
  CFRelease(a);
  CFRelease(b);
  // Written out, native UTF-16 starts with a mark.
  NSData* d = CFSTR("A")->dataUsingEncoding(NSUnicodeStringEncoding);
  ASSERT_NE(d, nullptr);
  // Two bytes of mark plus two for the letter. Reading the data back must drop the mark again, or
  // the text would start with an extra character.
  ASSERT_EQ(d->length(), 4u);
  NSString* back = NSString::alloc()->initWithData(d, NSUnicodeStringEncoding);
  EXPECT_EQ(Utf8(back), "A");
  objc_release(back);
}

// One bad sequence rejects the whole input, even after a valid start such as "ab" or "caf". The
// overlong row spells U+0000 in two bytes, and the UTF-8 surrogate row would decode to U+D800,
// which is not a character on its own.
TEST_F(StringsTest, InvalidBytesForTheEncodingGiveNil) {
  struct Row {
    const char* what;
    CFStringEncoding encoding;
    std::string bytes;
  } rows[] = {
      {"ASCII above 0x7F", kCFStringEncodingASCII, "ab\x80"},
      {"UTF-8 cut short", kCFStringEncodingUTF8, "caf\xC3"},
      {"UTF-8 overlong", kCFStringEncodingUTF8, "\xC0\x80"},
      {"UTF-8 surrogate", kCFStringEncodingUTF8, "\xED\xA0\x80"},
      {"UTF-8 stray continuation", kCFStringEncodingUTF8, "\x80"},
      {"UTF-32 beyond U+10FFFF", kCFStringEncodingUTF32, BytesOf(std::u32string(1, char32_t(0x110000)))},
      {"UTF-32 surrogate", kCFStringEncodingUTF32, BytesOf(std::u32string(1, char32_t(0xD800)))},
      {"unknown encoding", 0xFFFF, "abc"},
      {"encoding without a converter", kCFStringEncodingNextStepLatin, "abc"},
  };
  // The Core Foundation and Foundation entry points must agree on each row, including the
  // encodings that cannot be converted at all.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(CFStringCreateWithBytes(nullptr, reinterpret_cast<const std::uint8_t*>(r.bytes.data()),
                                      static_cast<CFIndex>(r.bytes.size()), r.encoding, false),
              nullptr);
    EXPECT_EQ(NSString::alloc()->initWithBytes(r.bytes.data(), r.bytes.size(),
                                               CFStringConvertEncodingToNSStringEncoding(r.encoding)),
              nullptr);
  }
}

// Capacity counts bytes and includes the terminator, so "abc" needs 4 and a lone é in UTF-8 needs
// 3. A character missing from the encoding fails however large the buffer is.
TEST_F(StringsTest, GetCStringFailsWhenTooSmallOrUnrepresentable) {
  struct Row {
    const char* what;
    const char* utf8;
    CFStringEncoding encoding;
    CFIndex capacity;
    bool ok;
  } rows[] = {
      {"fits with its zero", "abc", kCFStringEncodingASCII, 4, true},
      {"no room for the zero", "abc", kCFStringEncodingASCII, 3, false},
      {"capacity 1 for the empty string", "", kCFStringEncodingUTF8, 1, true},
      {"capacity 0", "", kCFStringEncodingUTF8, 0, false},
      {"two bytes of UTF-8 fit", "\xC3\xA9", kCFStringEncodingUTF8, 3, true},
      {"UTF-8 needs more bytes than characters", "\xC3\xA9", kCFStringEncodingUTF8, 2, false},
      {"euro in ASCII", "\xE2\x82\xAC", kCFStringEncodingASCII, 16, false},
      {"euro in ISO Latin 1", "\xE2\x82\xAC", kCFStringEncodingISOLatin1, 16, false},
      {"euro in Windows Latin 1", "\xE2\x82\xAC", kCFStringEncodingWindowsLatin1, 16, true},
      {"emoji in Mac Roman", "\xF0\x9F\x98\x80", kCFStringEncodingMacRoman, 16, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CFStringRef s = CFStringCreateWithCString(nullptr, r.utf8, kCFStringEncodingUTF8);
    ASSERT_NE(s, nullptr);
    char buffer[16];
    // Filling with 'x' makes the later check meaningful: a zero in the first byte can only have
    // been written by the call.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(bool(CFStringGetCString(s, buffer, r.capacity, r.encoding)), r.ok);
    // A failed call still leaves an empty C string, so a caller who ignores the result does not
    // read stale bytes. With capacity 0 there is no room for even that zero.
    if (!r.ok && r.capacity > 0) {
      EXPECT_EQ(buffer[0], '\0');
    }
    CFRelease(s);
  }
}

// What null means depends on the length beside it: null with a length of 4 yields no string, while
// null with 0 is valid input. Reading the length of a null string gives 0, but appending to one
// raises.
TEST_F(StringsTest, NullPointersWhereCocoaAcceptsThem) {
  EXPECT_EQ(CFStringCreateWithCString(nullptr, nullptr, kCFStringEncodingUTF8), nullptr);
  EXPECT_EQ(CFStringCreateWithBytes(nullptr, nullptr, 4, kCFStringEncodingUTF8, false), nullptr);
  EXPECT_EQ(CFStringCreateWithCharacters(nullptr, nullptr, 4), nullptr);
  EXPECT_EQ(NSString::stringWithCString(nullptr, NSUTF8StringEncoding), nullptr);
  EXPECT_EQ(CFStringGetLength(nullptr), 0);
  EXPECT_FALSE(CFStringGetCString(nullptr, nullptr, 10, kCFStringEncodingUTF8));
  EXPECT_EQ(CFStringCreateMutableCopy(nullptr, 0, nullptr), nullptr);
  // Null with no length is the empty string.
  CFStringRef e1 = CFStringCreateWithBytes(nullptr, nullptr, 0, kCFStringEncodingUTF8, false);
  CFStringRef e2 = CFStringCreateWithCharacters(nullptr, nullptr, 0);
  ASSERT_NE(e1, nullptr);
  ASSERT_NE(e2, nullptr);
  EXPECT_EQ(CFStringGetLength(e1), 0);
  EXPECT_EQ(CFStringGetLength(e2), 0);
  CFRelease(e1);
  CFRelease(e2);
  EXPECT_EQ(RaisedName([] { CFStringAppend(nullptr, CFSTR("a")); }), "NSInvalidArgumentException");
}

// Conversion does not stop at the inner zero. The call succeeds and writes a, 0, b, although C
// string functions see only "a"; the check of buffer[2] looks past that point.
TEST_F(StringsTest, EmbeddedZeroIsKeptAndEndsTheCString) {
  const UniChar units[] = {u'a', 0, u'b'};
  CFStringRef s = CFStringCreateWithCharacters(nullptr, units, 3);
  EXPECT_EQ(CFStringGetLength(s), 3);
  char buffer[8];
  ASSERT_TRUE(CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8));
  EXPECT_STREQ(buffer, "a");
  EXPECT_EQ(buffer[2], 'b');
  CFRelease(s);
}

// One string is normalized in place four times, so the order matters. The canonical forms D and C
// keep the ligature U+FB01, KD splits it into "fi", and KC does not join it again. Running a K
// form earlier would break the canonical expectations.
TEST_F(StringsTest, NormalFormsDecomposeAndCompose) {
  CFMutableStringRef s = CFStringCreateMutableCopy(nullptr, 0, NSString::fromUTF16(u"Caf\u00E9 \uFB01"));
  CFStringNormalize(s, kCFStringNormalizationFormD);
  EXPECT_EQ(s->utf16(), u"Cafe\u0301 \uFB01");
  CFStringNormalize(s, kCFStringNormalizationFormC);
  EXPECT_EQ(s->utf16(), u"Caf\u00E9 \uFB01");
  CFStringNormalize(s, kCFStringNormalizationFormKD);
  EXPECT_EQ(s->utf16(), u"Cafe\u0301 fi");
  CFStringNormalize(s, kCFStringNormalizationFormKC);
  EXPECT_EQ(s->utf16(), u"Caf\u00E9 fi");
  CFRelease(s);
  EXPECT_EQ(CFSTR("\xC3\xA9")->decomposedStringWithCanonicalMapping()->length(), 2u);
  EXPECT_EQ(NSString::fromUTF16(u"e\u0301")->precomposedStringWithCanonicalMapping()->length(), 1u);
}

TEST_F(StringsTest, MutableStringsAppendAndCopy) {
  CFMutableStringRef m = CFStringCreateMutable(nullptr, 0);
  CFStringAppend(m, CFSTR("ab"));
  // In ISO Latin 1 the single byte E9 is é, so the encoding argument applies to the appended bytes
  // and not to the string being extended.
  CFStringAppendCString(m, "\xE9", kCFStringEncodingISOLatin1);
  const UniChar more[] = {u'!'};
  CFStringAppendCharacters(m, more, 1);
  EXPECT_EQ(m->utf16(), u"abé!");
  // Copying a mutable string must take a snapshot: the "?" appended next may not show up in it,
  // and the copy may not be mutable itself.
  CFStringRef frozen = CFStringCreateCopy(nullptr, m);
  CFStringAppend(m, CFSTR("?"));
  EXPECT_EQ(frozen->utf16(), u"abé!");
  EXPECT_FALSE(frozen->isKindOfClass(NSMutableString::classObject()));
  // An immutable string's copy is the string itself.
  CFStringRef again = CFStringCreateCopy(nullptr, frozen);
  EXPECT_EQ(again, frozen);
  // Although again and frozen are the same object, each copy call handed out a reference, so both
  // need a release.
  CFRelease(again);
  CFRelease(frozen);
  CFRelease(m);
}

TEST_F(StringsTest, GetCharactersChecksItsRange) {
  UniChar buffer[4] = {};
  CFStringGetCharacters(CFSTR("abcd"), CFRangeMake(1, 2), buffer);
  EXPECT_EQ(buffer[0], u'b');
  EXPECT_EQ(buffer[1], u'c');
  // The start is valid, but 3 + 2 = 5 runs past the 4 units. The next check fails on a negative
  // start, and the last on an index equal to the length.
  EXPECT_EQ(RaisedName([&] { CFStringGetCharacters(CFSTR("abcd"), CFRangeMake(3, 2), buffer); }),
            "NSRangeException");
  EXPECT_EQ(RaisedName([&] { CFStringGetCharacters(CFSTR("abcd"), CFRangeMake(-1, 1), buffer); }),
            "NSRangeException");
  EXPECT_EQ(RaisedName([] { CFStringGetCharacterAtIndex(CFSTR("ab"), 2); }), "NSRangeException");
}

TEST_F(StringsTest, GetBytesStopsAtTheBufferOrSubstitutes) {
  // Five UTF-16 units in four characters: one each for a, € and b, and two for the emoji. The
  // return values below count units converted, while used counts bytes written.
  NSString* s = NSString::fromUTF16(u"a€b\U0001F600");
  std::uint8_t buffer[16];
  CFIndex used = 0;
  // ASCII without a loss byte stops before the euro sign.
  EXPECT_EQ(CFStringGetBytes(s, CFRangeMake(0, 5), kCFStringEncodingASCII, 0, false, buffer, 16, &used), 1);
  EXPECT_EQ(used, 1);
  // With one, every character converts; the surrogate pair is one character.
  EXPECT_EQ(CFStringGetBytes(s, CFRangeMake(0, 5), kCFStringEncodingASCII, '?', false, buffer, 16, &used), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(used)), "a?b?");
  // A small buffer takes whole characters only: "a" (1) + "€" (3) fit in 5, "b" does too, the emoji not.
  EXPECT_EQ(CFStringGetBytes(s, CFRangeMake(0, 5), kCFStringEncodingUTF8, 0, false, buffer, 5, &used), 3);
  EXPECT_EQ(used, 5);
  // Without a buffer it measures.
  EXPECT_EQ(CFStringGetBytes(s, CFRangeMake(0, 5), kCFStringEncodingUTF8, 0, false, nullptr, 0, &used), 5);
  // The bytes add up as 1 + 3 + 1 + 4 = 9, for the same five units.
  EXPECT_EQ(used, 9);
}

TEST_F(StringsTest, EncodingNumbersMapBothWays) {
  struct Row {
    CFStringEncoding cf;
    NSStringEncoding ns;
  } rows[] = {
      {kCFStringEncodingMacRoman, NSMacOSRomanStringEncoding},
      {kCFStringEncodingWindowsLatin1, NSWindowsCP1252StringEncoding},
      {kCFStringEncodingISOLatin1, NSISOLatin1StringEncoding},
      {kCFStringEncodingASCII, NSASCIIStringEncoding},
      {kCFStringEncodingUTF8, NSUTF8StringEncoding},
      {kCFStringEncodingUnicode, NSUnicodeStringEncoding},
      {kCFStringEncodingUTF32, NSUTF32StringEncoding},
      {kCFStringEncodingUTF16BE, NSUTF16BigEndianStringEncoding},
      {0x0A01, 0x80000A01},  // one without a Foundation number of its own
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.cf);
    EXPECT_EQ(CFStringConvertEncodingToNSStringEncoding(r.cf), r.ns);
    EXPECT_EQ(CFStringConvertNSStringEncodingToEncoding(r.ns), r.cf);
  }
  // An encoding without its own Foundation number is carried as the CF number with the top bit
  // set, as 0x0A01 becomes 0x80000A01. The value 12345 is not a known number and lacks that bit,
  // so it has no counterpart.
  EXPECT_EQ(CFStringConvertNSStringEncodingToEncoding(12345), kCFStringEncodingInvalidId);
  EXPECT_TRUE(CFStringIsEncodingAvailable(kCFStringEncodingMacRoman));
  EXPECT_FALSE(CFStringIsEncodingAvailable(0xFFFF));
}

// The result is an upper bound per UTF-16 unit. UTF-8 needs at most 3 bytes for a unit, since a
// 4-byte character already takes up two units.
TEST_F(StringsTest, MaximumSizeForEncoding) {
  EXPECT_EQ(CFStringGetMaximumSizeForEncoding(10, kCFStringEncodingUTF8), 30);
  EXPECT_EQ(CFStringGetMaximumSizeForEncoding(10, kCFStringEncodingUnicode), 20);
  EXPECT_EQ(CFStringGetMaximumSizeForEncoding(10, kCFStringEncodingUTF32), 40);
  EXPECT_EQ(CFStringGetMaximumSizeForEncoding(10, kCFStringEncodingMacRoman), 10);
  EXPECT_EQ(CFStringGetMaximumSizeForEncoding(10, 0xFFFF), -1);
  // Three times half of LONG_MAX does not fit in a CFIndex, so the overflow must be reported as
  // -1, like an unknown encoding, instead of wrapping to a small size.
  EXPECT_EQ(CFStringGetMaximumSizeForEncoding(LONG_MAX / 2, kCFStringEncodingUTF8), -1);
}

TEST_F(StringsTest, CompareLiterallyCaseInsensitivelyAndNumerically) {
  // Without options, units are compared by value, so "A" comes before "a" and "file9" after
  // "file10" because '9' is above '1'. The numeric option compares runs of digits as numbers: 9 is
  // below 10, and 010 equals 10. Ignoring case also equates ß with SS, although the lengths
  // differ. The literal is split after \x9F so the "e" is not read as another hex digit.
  struct Row {
    const char* a;
    const char* b;
    CFStringCompareFlags options;
    CFComparisonResult expected;
  } rows[] = {
      {"abc", "abd", 0, kCFCompareLessThan},
      {"abc", "abc", 0, kCFCompareEqualTo},
      {"abcd", "abc", 0, kCFCompareGreaterThan},
      {"ABC", "abc", 0, kCFCompareLessThan},
      {"ABC", "abc", kCFCompareCaseInsensitive, kCFCompareEqualTo},
      {"Stra\xC3\x9F"
       "e",
       "STRASSE", kCFCompareCaseInsensitive, kCFCompareEqualTo},
      {"file9", "file10", 0, kCFCompareGreaterThan},
      {"file9", "file10", kCFCompareNumerically, kCFCompareLessThan},
      {"file010", "file10", kCFCompareNumerically, kCFCompareEqualTo},
      {"File2", "file10", kCFCompareNumerically | kCFCompareCaseInsensitive, kCFCompareLessThan},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.a << " vs " << r.b);
    EXPECT_EQ(CFStringCompare(NSSTR(r.a), NSSTR(r.b), r.options), r.expected);
  }
  // Null counts as lower than any string here and does not raise, unlike NSNumber's compare.
  EXPECT_EQ(CFSTR("a")->compare(nullptr), NSOrderedDescending);
}

TEST_F(StringsTest, CStringAndByteMembersOfNSString) {
  NSString* s = NSString::stringWithCString("caf\x8E", NSMacOSRomanStringEncoding);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Utf8(s), "café");
  EXPECT_TRUE(s->canBeConvertedToEncoding(NSISOLatin1StringEncoding));
  EXPECT_FALSE(s->canBeConvertedToEncoding(NSASCIIStringEncoding));
  // Three ASCII letters plus two bytes for é make 5.
  EXPECT_EQ(s->lengthOfBytesUsingEncoding(NSUTF8StringEncoding), 5u);
  // Zero here means the text cannot be converted, not that it is empty, so a caller must not take
  // it as a valid size.
  EXPECT_EQ(s->lengthOfBytesUsingEncoding(NSASCIIStringEncoding), 0u);
  // The bound uses 3 bytes for each of the 4 units without looking at the text, hence 12 against
  // the exact 5 above.
  EXPECT_EQ(s->maximumLengthOfBytesUsingEncoding(NSUTF8StringEncoding), 12u);
  char buffer[8];
  EXPECT_TRUE(s->getCString(buffer, sizeof buffer, NSWindowsCP1252StringEncoding));
  EXPECT_STREQ(buffer, "caf\xE9");
  EXPECT_EQ(s->dataUsingEncoding(NSASCIIStringEncoding), nullptr);
}

TEST_F(StringsTest, ThreadsSharingAStringGetOneUTF8Buffer) {
  for (int round = 0; round < 20; ++round) {
    // A new string each round means no earlier call has asked for its UTF-8 form, so the threads
    // compete for the first request every time.
    NSString* s = NSString::fromUTF16(u"shared caf\u00E9 " + std::u16string(100, u'x'));
    std::atomic<int> ready{0};
    // Sized before the threads start, so each one writes only its own slot and the vector never
    // reallocates; no lock is needed.
    std::vector<const char*> seen(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t)
      threads.emplace_back([&, t] {
        ++ready;
        // Spins until all eight threads have arrived, so that their calls overlap as closely as
        // possible. Without it, early threads could finish before later ones start.
        while (ready < static_cast<int>(seen.size())) {
        }
        seen[t] = s->UTF8String();
      });
    // Joining first makes the writes to seen visible to this thread before they are read.
    for (auto& t : threads)
      t.join();
    for (const char* p : seen) {
      EXPECT_EQ(p, seen[0]);
      // The 14 bytes are 7 for "shared ", 3 for "caf", 2 for é, then a space and the first x.
      EXPECT_EQ(std::strncmp(p, "shared caf\xC3\xA9 x", 14), 0);
    }
  }
}

}  // namespace
