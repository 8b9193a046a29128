// CFString: the Core Foundation calls on strings. A CFStringRef is an
// NSString*; CFRelease and -release count the same references.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <Foundation/NSString.h>

using CFStringEncoding = std::uint32_t;
enum : CFStringEncoding {
  kCFStringEncodingMacRoman = 0,
  kCFStringEncodingWindowsLatin1 = 0x0500,
  kCFStringEncodingISOLatin1 = 0x0201,
  kCFStringEncodingNextStepLatin = 0x0B01,
  kCFStringEncodingASCII = 0x0600,
  kCFStringEncodingUnicode = 0x0100,  // UTF-16, native order
  kCFStringEncodingUTF8 = 0x08000100,
  kCFStringEncodingNonLossyASCII = 0x0BFF,
  kCFStringEncodingUTF16 = 0x0100,
  kCFStringEncodingUTF16BE = 0x10000100,
  kCFStringEncodingUTF16LE = 0x14000100,
  kCFStringEncodingUTF32 = 0x0C000100,  // native order
  kCFStringEncodingUTF32BE = 0x18000100,
  kCFStringEncodingUTF32LE = 0x1C000100,
  kCFStringEncodingInvalidId = 0xFFFFFFFFu,
};

enum CFStringNormalizationForm : CFIndex {
  kCFStringNormalizationFormD = 0,
  kCFStringNormalizationFormKD = 1,
  kCFStringNormalizationFormC = 2,
  kCFStringNormalizationFormKC = 3,
};

using CFStringCompareFlags = CFOptionFlags;
enum : CFStringCompareFlags {
  kCFCompareCaseInsensitive = 1,
  kCFCompareBackwards = 4,
  kCFCompareAnchored = 8,
  kCFCompareNonliteral = 16,
  kCFCompareLocalized = 32,
  kCFCompareNumerically = 64,
};

CFTypeID CFStringGetTypeID();

// The creating calls return one reference for the caller, or null: for a null
// pointer (except null with a length of 0, which gives the empty string) and
// for bytes that are not valid in the encoding.
// Reads up to the first zero byte.
CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr, CFStringEncoding encoding);
// A UTF-16 or UTF-32 byte order mark at the start is honoured and dropped
// (whatever isExternalRepresentation says); UTF-16 of odd length ignores the
// last byte.
CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const std::uint8_t* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation);
CFStringRef CFStringCreateWithCharacters(CFAllocatorRef alloc, const UniChar* chars, CFIndex numChars);
CFStringRef CFStringCreateCopy(CFAllocatorRef alloc, CFStringRef str);
// maxLength 0 means no limit; the limit is not enforced.
CFMutableStringRef CFStringCreateMutable(CFAllocatorRef alloc, CFIndex maxLength);
CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef alloc, CFIndex maxLength, CFStringRef str);

// The length in UTF-16 units; 0 for null.
CFIndex CFStringGetLength(CFStringRef str);
UniChar CFStringGetCharacterAtIndex(CFStringRef str, CFIndex idx);            // NSRangeException
void CFStringGetCharacters(CFStringRef str, CFRange range, UniChar* buffer);  // NSRangeException
// Converts the whole string with a terminating zero into `buffer`. False
// (and an empty C string when bufferSize > 0) when it does not fit in
// bufferSize bytes or a character cannot be represented in the encoding.
Boolean CFStringGetCString(CFStringRef str, char* buffer, CFIndex bufferSize, CFStringEncoding encoding);
// Converts the characters of `range`, as many as fit in maxBufLen bytes (all
// of them when buffer is null: it then only measures). A character that
// cannot be represented becomes lossByte, or ends the conversion when
// lossByte is 0. Returns the number of characters converted; the byte count
// goes to usedBufLen. With isExternalRepresentation, UTF-16 and UTF-32 start
// with a byte order mark.
CFIndex CFStringGetBytes(CFStringRef str, CFRange range, CFStringEncoding encoding, std::uint8_t lossByte,
                         Boolean isExternalRepresentation, std::uint8_t* buffer, CFIndex maxBufLen,
                         CFIndex* usedBufLen);
// The most bytes `length` UTF-16 units can take in the encoding.
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);

// Literal comparison by UTF-16 units (kCFCompareCaseInsensitive folds case,
// kCFCompareNumerically orders digit runs by value).
CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFStringCompareFlags options);

void CFStringAppend(CFMutableStringRef str, CFStringRef appended);
void CFStringAppendCharacters(CFMutableStringRef str, const UniChar* chars, CFIndex numChars);
void CFStringAppendCString(CFMutableStringRef str, const char* cStr, CFStringEncoding encoding);
// Rewrites the string in the normal form.
void CFStringNormalize(CFMutableStringRef str, CFStringNormalizationForm form);

// Encodings: Foundation's numbers and back. An encoding without a Foundation
// number of its own maps to 0x80000000 | value; unknown ones to
// kCFStringEncodingInvalidId.
NSStringEncoding CFStringConvertEncodingToNSStringEncoding(CFStringEncoding encoding);
CFStringEncoding CFStringConvertNSStringEncodingToEncoding(NSStringEncoding encoding);
Boolean CFStringIsEncodingAvailable(CFStringEncoding encoding);
CFStringEncoding CFStringGetSystemEncoding();  // Mac Roman
