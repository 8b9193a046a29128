// CFString calls over NSString.
#include <CoreFoundation/CFString.h>

#include "CFInternal.h"
#include "foundation/StringConversion.h"

#include <cstring>

using platform::RangeFromCF;
using platform::Required;

CFTypeID CFStringGetTypeID() {
  return kQRXTypeIDString;
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* cStr, CFStringEncoding encoding) {
  if (!cStr) return nullptr;
  return NSString::alloc()->initWithCString(cStr, platform::ToNSEncoding(encoding));
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const std::uint8_t* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean) {
  // A negative count would turn into a huge one in the cast to NSUInteger. The unnamed Boolean,
  // which would announce a byte order mark, has no effect here.
  if (numBytes < 0) return nullptr;
  return NSString::alloc()->initWithBytes(bytes, static_cast<NSUInteger>(numBytes),
                                          platform::ToNSEncoding(encoding));
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars) {
  // A null pointer is accepted for zero characters and gives an empty string.
  if (numChars < 0 || (!chars && numChars > 0)) return nullptr;
  return NSString::alloc()->initWithCharacters(chars, static_cast<NSUInteger>(numChars));
}

CFStringRef CFStringCreateCopy(CFAllocatorRef, CFStringRef str) {
  return str ? static_cast<NSString*>(str->copy()) : nullptr;
}

// The maximum length is ignored, so the string is not limited by it.
CFMutableStringRef CFStringCreateMutable(CFAllocatorRef, CFIndex) {
  return NSMutableString::alloc();
}

CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef, CFIndex, CFStringRef str) {
  return str ? static_cast<NSMutableString*>(str->mutableCopy()) : nullptr;
}

CFIndex CFStringGetLength(CFStringRef str) {
  return static_cast<CFIndex>(objc_send(str, &NSString::length));
}

UniChar CFStringGetCharacterAtIndex(CFStringRef str, CFIndex idx) {
  // A negative index is caught before the cast, while the message can still show it as the caller
  // wrote it. The upper bound is left to characterAtIndex.
  if (idx < 0)
    NSException::raise(NSRangeException, "CFStringGetCharacterAtIndex: index %ld out of bounds", idx);
  return Required(str, "CFStringGetCharacterAtIndex")->characterAtIndex(static_cast<NSUInteger>(idx));
}

void CFStringGetCharacters(CFStringRef str, CFRange range, UniChar* buffer) {
  Required(str, "CFStringGetCharacters")->getCharacters(buffer, RangeFromCF(range, "CFStringGetCharacters"));
}

Boolean CFStringGetCString(CFStringRef str, char* buffer, CFIndex bufferSize, CFStringEncoding encoding) {
  // Without at least one byte there is no room even for the terminator.
  if (!str || !buffer || bufferSize <= 0) return false;
  return str->getCString(buffer, static_cast<NSUInteger>(bufferSize), platform::ToNSEncoding(encoding));
}

CFIndex CFStringGetBytes(CFStringRef str, CFRange range, CFStringEncoding encoding, std::uint8_t lossByte,
                         Boolean isExternalRepresentation, std::uint8_t* buffer, CFIndex maxBufLen,
                         CFIndex* usedBufLen) {
  const NSRange r = RangeFromCF(range, "CFStringGetBytes");
  const std::u16string& text = Required(str, "CFStringGetBytes")->utf16();
  // This check must come before the view below, because building a view from a pointer and a
  // length checks nothing.
  if (!QRXRangeFits(r, text.size()))
    NSException::raise(NSRangeException, "CFStringGetBytes: range {%ld, %ld} out of bounds", range.location,
                       range.length);
  const NSStringEncoding ns = platform::ToNSEncoding(encoding);
  // The view borrows the string's own storage, so nothing is copied until the units are encoded.
  const std::u16string_view units(text.data() + r.location, r.length);
  // A null buffer means that the caller only wants the size, so there is no limit. A negative
  // maxBufLen counts as zero.
  const std::size_t limit = buffer ? static_cast<std::size_t>(maxBufLen > 0 ? maxBufLen : 0) : SIZE_MAX;

  // The byte order mark counts towards the limit like any other output.
  std::string out = isExternalRepresentation ? platform::ByteOrderMark(ns) : std::string();
  std::size_t converted = 0;
  std::string piece;
  // If the whole range cannot be encoded or does not fit, nothing from this attempt is kept and
  // the slower loop starts again from the first unit.
  if (out.size() <= limit && platform::EncodeText(ns, units, piece) && out.size() + piece.size() <= limit) {
    out += piece;  // the common case: everything at once
    converted = units.size();
  } else if (out.size() <= limit && platform::IsEncodingAvailable(ns)) {
    // Character by character (a surrogate pair is one), to stop at the buffer's
    // end or an unrepresentable character.
    while (converted < units.size()) {
      // The two halves of a surrogate pair must be encoded together: D83D DE00 is one character,
      // so n becomes 2. A high surrogate without its partner inside the range stays a single unit.
      std::size_t n = 1;
      if (units[converted] >= 0xD800 && units[converted] <= 0xDBFF && converted + 1 < units.size() &&
          units[converted + 1] >= 0xDC00 && units[converted + 1] <= 0xDFFF)
        n = 2;
      // With a nonzero lossByte, one such byte replaces the whole character, even a pair. With
      // zero the conversion stops here and the return value tells how far it got.
      if (!platform::EncodeText(ns, units.substr(converted, n), piece)) {
        if (!lossByte) break;
        piece.assign(1, static_cast<char>(lossByte));
      }
      // A character is written whole or not at all. In UTF-8 without a mark and with a limit of 4,
      // the characters of 1, 2 and 3 bytes in "aé€" stop after the second: 3 bytes used, 2 units
      // converted.
      if (out.size() + piece.size() > limit) break;
      out += piece;
      converted += n;
    }
  } else {
    // Either the mark alone is larger than the buffer or the encoding is unavailable; in both
    // cases zero units and zero bytes are reported.
    out.clear();
  }
  // An empty range is exempt, so asking for it with an external representation still yields the
  // mark.
  if (converted == 0 && !units.empty()) out.clear();  // nothing converted: no byte order mark either
  if (buffer && !out.empty()) std::memcpy(buffer, out.data(), out.size());
  // This is set without a buffer too, which lets a caller measure first and allocate afterwards.
  if (usedBufLen) *usedBufLen = static_cast<CFIndex>(out.size());
  return static_cast<CFIndex>(converted);
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding) {
  const std::size_t per = platform::MaxBytesPerUnit(platform::ToNSEncoding(encoding));
  // Dividing LONG_MAX instead of multiplying first keeps the test itself from overflowing. With 3
  // bytes per unit, a length of 10 gives 30, and a length above LONG_MAX / 3 gives -1.
  if (length < 0 || per == 0 || static_cast<std::size_t>(length) > static_cast<std::size_t>(LONG_MAX) / per)
    return -1;  // kCFNotFound
  return length * static_cast<CFIndex>(per);
}

CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFStringCompareFlags options) {
  return static_cast<CFComparisonResult>(
      Required(a, "CFStringCompare")->compare(Required(b, "CFStringCompare"), options));
}

void CFStringAppend(CFMutableStringRef str, CFStringRef appended) {
  Required(str, "CFStringAppend")->appendString(Required(appended, "CFStringAppend"));
}

void CFStringAppendCharacters(CFMutableStringRef str, const UniChar* chars, CFIndex numChars) {
  // The string is checked before the count, so a null string is reported even when there is
  // nothing to append. The characters are checked only when there are some.
  Required(str, "CFStringAppendCharacters");
  if (numChars <= 0) return;
  // The new text is complete before setUTF16 replaces the old, so chars may point into the
  // string's own storage.
  str->setUTF16(str->utf16() + std::u16string(Required(chars, "CFStringAppendCharacters"),
                                              static_cast<std::size_t>(numChars)));
}

void CFStringAppendCString(CFMutableStringRef str, const char* cStr, CFStringEncoding encoding) {
  Required(str, "CFStringAppendCString");
  std::u16string text;
  // Bytes that do not decode leave the string unchanged, and the caller is not told.
  if (platform::DecodeText(platform::ToNSEncoding(encoding), Required(cStr, "CFStringAppendCString"),
                           std::strlen(cStr), text))
    str->setUTF16(str->utf16() + text);
}

void CFStringNormalize(CFMutableStringRef str, CFStringNormalizationForm form) {
  Required(str, "CFStringNormalize")->setUTF16(platform::Normalize(str->utf16(), form));
}

NSStringEncoding CFStringConvertEncodingToNSStringEncoding(CFStringEncoding encoding) {
  return platform::ToNSEncoding(encoding);
}

CFStringEncoding CFStringConvertNSStringEncodingToEncoding(NSStringEncoding encoding) {
  return platform::ToCFEncoding(encoding);
}

Boolean CFStringIsEncodingAvailable(CFStringEncoding encoding) {
  return platform::IsEncodingAvailable(platform::ToNSEncoding(encoding));
}

CFStringEncoding CFStringGetSystemEncoding() {
  return kCFStringEncodingMacRoman;
}
