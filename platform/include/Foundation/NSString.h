// NSString / NSMutableString: immutable and mutable text, stored as UTF-16
// units (lengths and indexes count UTF-16 units, as in Cocoa). The same
// objects are Core Foundation's CFString (toll-free).
#pragma once

#include <Foundation/NSObject.h>
#include <Foundation/NSRange.h>

#include <atomic>
#include <cstdarg>
#include <string>
#include <string_view>

using unichar = char16_t;
using UniChar = char16_t;

// Encodings by Foundation's numbers. Core Foundation's numbers (CFStringEncoding)
// map to these through CFStringConvertEncodingToNSStringEncoding.
using NSStringEncoding = NSUInteger;
enum : NSStringEncoding {
  NSASCIIStringEncoding = 1,
  NSNEXTSTEPStringEncoding = 2,
  NSUTF8StringEncoding = 4,
  NSISOLatin1StringEncoding = 5,
  NSNonLossyASCIIStringEncoding = 7,
  NSUnicodeStringEncoding = 10,  // UTF-16, native order (with a BOM when written)
  NSWindowsCP1252StringEncoding = 12,
  NSMacOSRomanStringEncoding = 30,
  NSUTF16StringEncoding = NSUnicodeStringEncoding,
  NSUTF16BigEndianStringEncoding = 0x90000100,
  NSUTF16LittleEndianStringEncoding = 0x94000100,
  NSUTF32StringEncoding = 0x8c000100,
  NSUTF32BigEndianStringEncoding = 0x98000100,
  NSUTF32LittleEndianStringEncoding = 0x9c000100,
};

enum NSComparisonResult : NSInteger { NSOrderedAscending = -1, NSOrderedSame = 0, NSOrderedDescending = 1 };

// Options of compare:options: (the same bits as CFStringCompareFlags).
using NSStringCompareOptions = NSUInteger;
enum : NSStringCompareOptions {
  NSCaseInsensitiveSearch = 1,
  NSLiteralSearch = 2,
  NSBackwardsSearch = 4,
  NSAnchoredSearch = 8,
  NSNumericSearch = 64,
};

class NSData;

class NSString : public NSObject {
  OBJC_CLASS(NSString, NSObject)
  NSString* init() { return this; }
  // Null for a null pointer or bytes that are not UTF-8.
  NSString* initWithUTF8String(const char* s);
  NSString* initWithCharacters(const unichar* chars, NSUInteger length);
  // Null when the bytes are not valid in the encoding.
  NSString* initWithBytes(const void* bytes, NSUInteger length, NSStringEncoding encoding);
  NSString* initWithCString(const char* s, NSStringEncoding encoding);
  NSString* initWithString(const NSString* other);
  NSString* initWithFormat(const char* format, ...);
  NSString* initWithFormatArguments(const char* format, va_list args);

  // Autoreleased forms.
  static NSString* string();
  static NSString* stringWithUTF8String(const char* s);
  static NSString* stringWithCharacters(const unichar* chars, NSUInteger length);
  static NSString* stringWithCString(const char* s, NSStringEncoding encoding);
  static NSString* stringWithString(const NSString* other);
  static NSString* stringWithFormat(const char* format, ...);

  NSUInteger length() const { return text_.size(); }
  unichar characterAtIndex(NSUInteger index) const;  // NSRangeException beyond the end
  void getCharacters(unichar* buffer, NSRange range) const;
  // UTF-8 bytes that live as long as the string (until it changes, if mutable).
  const char* UTF8String() const;
  // Converts into `buffer`; false when the text does not fit in `maxLength`
  // bytes with its terminating zero, or cannot be represented in `encoding`.
  bool getCString(char* buffer, NSUInteger maxLength, NSStringEncoding encoding) const;
  // The number of bytes of the text in `encoding` (no terminating zero);
  // 0 when it cannot be represented.
  NSUInteger lengthOfBytesUsingEncoding(NSStringEncoding encoding) const;
  // An upper bound for lengthOfBytesUsingEncoding: that is, length times the
  // largest size of one UTF-16 unit in the encoding.
  NSUInteger maximumLengthOfBytesUsingEncoding(NSStringEncoding encoding) const;
  bool canBeConvertedToEncoding(NSStringEncoding encoding) const;
  // The text in `encoding`, autoreleased; nil when it cannot be represented.
  // UTF-16 and UTF-32 in native order start with a byte order mark, as Cocoa writes them.
  NSData* dataUsingEncoding(NSStringEncoding encoding) const;
  // Null when the data is not valid in the encoding (an empty string for nil data).
  NSString* initWithData(const NSData* data, NSStringEncoding encoding);
  // The path as the file system stores it: UTF-8, never renormalised.
  // A file name's bytes, kept as they are: Linux names are bytes, not
  // text. Valid UTF-8 reads as its characters; every other byte is kept
  // as the lone surrogate U+DC80 + (byte - 0x80), which
  // fileSystemRepresentation gives back as that byte. Nil for null bytes.
  static NSString* stringWithFileSystemRepresentation(const char* bytes, NSUInteger length);
  // The name's bytes (UTF-8, with the kept bytes above restored); they
  // live as long as the string (until it changes, if mutable).
  const char* fileSystemRepresentation() const;

  // Unicode normal forms, autoreleased.
  NSString* decomposedStringWithCanonicalMapping() const;       // form D
  NSString* precomposedStringWithCanonicalMapping() const;      // form C
  NSString* decomposedStringWithCompatibilityMapping() const;   // form KD
  NSString* precomposedStringWithCompatibilityMapping() const;  // form KC

  // Ordering by UTF-16 units (case folded with NSCaseInsensitiveSearch, digit
  // runs by value with NSNumericSearch). A nil argument orders first.
  NSComparisonResult compare(const NSString* other) const;
  NSComparisonResult compare(const NSString* other, NSStringCompareOptions options) const;
  NSComparisonResult caseInsensitiveCompare(const NSString* other) const;

  bool isEqualToString(const NSString* other) const;
  bool hasPrefix(const NSString* prefix) const;
  bool hasSuffix(const NSString* suffix) const;
  NSString* stringByAppendingString(const NSString* other) const;  // autoreleased
  NSString* substringWithRange(NSRange range) const;               // autoreleased

  NSString* description() const override;
  bool isEqual(const NSObject* other) const override;
  NSUInteger hash() const override;
  NSObject* copyWithZone(void* zone) const override;
  NSObject* mutableCopyWithZone(void* zone) const override;

  // The UTF-16 units, for the rest of the platform.
  const std::u16string& utf16() const { return text_; }
  std::string utf8() const;

  static NSString* fromUTF16(std::u16string text);   // autoreleased
  static NSString* fromUTF8(std::string_view text);  // autoreleased; null when not UTF-8

 protected:
  NSString() = default;
  ~NSString() override;
  void dropUTF8Cache();
  std::u16string text_;

 private:
  friend class NSMutableString;
  friend NSString* __CFStringMakeConstantString(const char* utf8);
  // Made on first use and published once, so that threads sharing a string
  // (constant strings above all) can all ask for it; dropped when a mutable
  // string changes.
  mutable std::atomic<std::string*> utf8Cache_{nullptr};
  mutable std::atomic<std::string*> fileNameCache_{nullptr};
};

class NSMutableString : public NSString {
  OBJC_CLASS(NSMutableString, NSString)
  static NSMutableString* string();                                 // autoreleased
  static NSMutableString* stringWithCapacity(NSUInteger capacity);  // autoreleased
  void appendString(const NSString* other);
  void appendFormat(const char* format, ...);
  void setString(const NSString* other);
  void replaceCharactersInRange(NSRange range, const NSString* with);
  void deleteCharactersInRange(NSRange range);
  void insertString(const NSString* other, NSUInteger index);
  NSObject* copyWithZone(void* zone) const override;

  // Replaces the whole text.
  void setUTF16(std::u16string text);

 protected:
  NSMutableString() = default;
};

// A constant string: immortal and interned by content, as CFSTR/@"..." give.
NSString* __CFStringMakeConstantString(const char* utf8);
#define CFSTR(s) __CFStringMakeConstantString("" s "")
// The same for C++ code that prefers a function.
inline NSString* NSSTR(const char* utf8) {
  return __CFStringMakeConstantString(utf8);
}

// UTF-8 <-> UTF-16 without a library; false on ill-formed input.
namespace platform {
bool DecodeUTF8(std::string_view in, std::u16string& out);
std::string EncodeUTF8(std::u16string_view in);  // lone surrogates become U+FFFD
}  // namespace platform
