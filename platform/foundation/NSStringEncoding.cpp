// NSString in other encodings: the encoding table, the codecs (ICU for the
// 8-bit character sets, direct code for the Unicode forms) and the NSString
// members that convert.
#include <Foundation/NSData.h>
#include <Foundation/NSString.h>

#include "StringConversion.h"

#include <unicode/ucnv.h>

#include <bit>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {
namespace {

// Converts between the UTF-16 text an NSString holds and bytes in a chosen encoding. One table
// ties together the Foundation number, the CoreFoundation number and the codec; DecodeText and
// EncodeText look up a row and branch on its codec, so an encoding without a row, or with kNone,
// fails. The ICU branch uses converters cached per thread, while the UTF-16 and UTF-32 branches
// copy whole units and swap bytes where the order differs from the host's. The NSString members at
// the end call these two functions and turn a false result into null, zero or false.
enum class Codec { kNone, kICU, kUTF8, kUTF16, kUTF16BE, kUTF16LE, kUTF32, kUTF32BE, kUTF32LE };

struct EncodingRow {
  CFStringEncoding cf;
  NSStringEncoding ns;
  Codec codec;
  const char* icuName;       // for Codec::kICU
  std::size_t bytesPerUnit;  // the most one UTF-16 unit can take
};

// kNone rows keep the numbers mapped although no converter exists for them.
constexpr EncodingRow kEncodings[] = {
    {kCFStringEncodingMacRoman, NSMacOSRomanStringEncoding, Codec::kICU, "macintosh", 1},
    {kCFStringEncodingWindowsLatin1, NSWindowsCP1252StringEncoding, Codec::kICU, "windows-1252", 1},
    {kCFStringEncodingISOLatin1, NSISOLatin1StringEncoding, Codec::kICU, "ISO-8859-1", 1},
    {kCFStringEncodingASCII, NSASCIIStringEncoding, Codec::kICU, "US-ASCII", 1},
    {kCFStringEncodingNextStepLatin, NSNEXTSTEPStringEncoding, Codec::kNone, nullptr, 0},
    {kCFStringEncodingNonLossyASCII, NSNonLossyASCIIStringEncoding, Codec::kNone, nullptr, 0},
    {kCFStringEncodingUTF8, NSUTF8StringEncoding, Codec::kUTF8, nullptr, 3},
    {kCFStringEncodingUnicode, NSUnicodeStringEncoding, Codec::kUTF16, nullptr, 2},
    {kCFStringEncodingUTF16BE, NSUTF16BigEndianStringEncoding, Codec::kUTF16BE, nullptr, 2},
    {kCFStringEncodingUTF16LE, NSUTF16LittleEndianStringEncoding, Codec::kUTF16LE, nullptr, 2},
    {kCFStringEncodingUTF32, NSUTF32StringEncoding, Codec::kUTF32, nullptr, 4},
    {kCFStringEncodingUTF32BE, NSUTF32BigEndianStringEncoding, Codec::kUTF32BE, nullptr, 4},
    {kCFStringEncodingUTF32LE, NSUTF32LittleEndianStringEncoding, Codec::kUTF32LE, nullptr, 4},
};

// Linear search that returns a pointer into the static table, so the row stays valid for the life
// of the process. Null means the number has no row, which differs from a row whose codec is kNone.
const EncodingRow* FindNS(NSStringEncoding ns) {
  for (const EncodingRow& r : kEncodings)
    if (r.ns == ns) return &r;
  return nullptr;
}

const EncodingRow* FindCF(CFStringEncoding cf) {
  for (const EncodingRow& r : kEncodings)
    if (r.cf == cf) return &r;
  return nullptr;
}

constexpr bool kLittleEndianHost = std::endian::native == std::endian::little;

bool IsHigh(char32_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLow(char32_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

using Converter = std::unique_ptr<UConverter, decltype(&ucnv_close)>;

// A converter that stops at the first invalid byte or unmappable character.
Converter OpenStrict(const char* name) {
  // ICU calls return at once when err already holds a failure, so the two callback calls can share
  // one check after them.
  UErrorCode err = U_ZERO_ERROR;
  Converter c(ucnv_open(name, &err), &ucnv_close);
  if (U_FAILURE(err)) return Converter(nullptr, &ucnv_close);
  ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  if (U_FAILURE(err)) return Converter(nullptr, &ucnv_close);
  return c;
}

// Opening a converter costs more than converting a short string, so each
// thread keeps the few it has used (a converter is not shared across threads).
UConverter* StrictConverter(const char* name) {
  struct Cached {
    const char* name;
    Converter converter;
  };
  thread_local std::vector<Cached> cache;
  for (Cached& c : cache) {
    // Compares the pointers, not the characters. This works because the names come from
    // kEncodings, where a row hands over the same pointer on each call; a name built at run time
    // would miss the cache and could dangle in it.
    if (c.name == name) {
      // Drops whatever state the last conversion left, which matters after one that stopped in the
      // middle of its input.
      ucnv_reset(c.converter.get());
      return c.converter.get();
    }
  }
  Converter made = OpenStrict(name);
  if (!made) return nullptr;
  cache.push_back(Cached{name, std::move(made)});
  // The converter lives behind a unique_ptr, so the returned pointer stays good when the vector
  // later grows and moves its entries.
  return cache.back().converter.get();
}

bool DecodeICU(const char* name, const char* bytes, std::size_t n, std::u16string& out) {
  // Keeps n * 2 + 1 within int32_t, the type ICU takes for lengths: the largest n let through,
  // 1073741823, gives exactly 2147483647.
  if (n > INT32_MAX / 2) return false;
  UConverter* c = StrictConverter(name);
  if (!c) return false;
  out.resize(n * 2 + 1);
  UErrorCode err = U_ZERO_ERROR;
  const int32_t len =
      ucnv_toUChars(c, out.data(), static_cast<int32_t>(out.size()), bytes, static_cast<int32_t>(n), &err);
  // On failure out keeps its enlarged size and partial content, so callers must look at the result
  // before they use out.
  if (U_FAILURE(err)) return false;
  out.resize(static_cast<std::size_t>(len));
  return true;
}

bool EncodeICU(const char* name, std::u16string_view text, std::string& out) {
  UConverter* c = StrictConverter(name);
  if (!c) return false;
  // The worst case for this converter plus one for the terminator ICU writes if there is room.
  // Because cap is never smaller than the text length, the check on cap also covers the cast of
  // text.size() below.
  const std::size_t cap = text.size() * static_cast<std::size_t>(ucnv_getMaxCharSize(c)) + 1;
  if (cap > INT32_MAX) return false;
  out.resize(cap);
  UErrorCode err = U_ZERO_ERROR;
  const int32_t len = ucnv_fromUChars(c, out.data(), static_cast<int32_t>(cap), text.data(),
                                      static_cast<int32_t>(text.size()), &err);
  if (U_FAILURE(err)) return false;
  out.resize(static_cast<std::size_t>(len));
  return true;
}

template <class U>
U Swap(U v) {
  if constexpr (sizeof(U) == 2)
    return static_cast<U>(__builtin_bswap16(v));
  else
    return static_cast<U>(__builtin_bswap32(v));
}

// Reads units of type U; `little` gives their byte order. `bom` lets a
// leading byte order mark choose the order (and drops it).
template <class U>
std::basic_string<U> ReadUnits(const char* bytes, std::size_t n, bool little, bool bom) {
  std::basic_string<U> units(n / sizeof(U), U{});
  // Copied with memcpy because bytes need not be aligned for U. The test also keeps a null pointer
  // with length zero away from memcpy.
  if (!units.empty()) std::memcpy(units.data(), bytes, units.size() * sizeof(U));
  bool swap = little != kLittleEndianHost;
  // The units are still as loaded in host order here, so a mark that reads 0xFEFF means no swap is
  // needed. On a little-endian host the bytes FE FF load as 0xFFFE, the swapped form, and turn
  // swapping on. Without a mark the order given by little stands.
  if (bom && !units.empty()) {
    if (units[0] == 0xFEFF) {
      swap = false;
      units.erase(0, 1);
    } else if (units[0] == Swap<U>(0xFEFF)) {
      swap = true;
      units.erase(0, 1);
    }
  }
  if (swap)
    for (U& u : units)
      u = Swap(u);
  return units;
}

// Counterpart of ReadUnits: replaces the content of out with the units in the requested byte
// order, and adds no byte order mark.
template <class U>
void WriteUnits(const std::basic_string<U>& units, bool little, std::string& out) {
  out.resize(units.size() * sizeof(U));
  const bool swap = little != kLittleEndianHost;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const U u = swap ? Swap(units[i]) : units[i];
    std::memcpy(out.data() + i * sizeof(U), &u, sizeof(U));
  }
}

bool DecodeUTF32(const char* bytes, std::size_t n, bool little, bool bom, std::u16string& out) {
  const std::u32string units = ReadUnits<char32_t>(bytes, n, little, bom);
  out.clear();
  out.reserve(units.size());
  for (char32_t c : units) {
    // Values past the last code point and surrogates are not characters in UTF-32, so one of them
    // fails the whole conversion.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    if (c >= 0x10000) {
      // Splits a code point into a surrogate pair. For 0x1F600 the remainder is 0xF600: its top
      // ten bits, 0x3D, give 0xD83D and its low ten bits, 0x200, give 0xDE00.
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return true;
}

bool EncodeUTF32(std::u16string_view text, bool little, std::string& out) {
  std::u32string units;
  units.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (IsHigh(c) && i + 1 < text.size() && IsLow(text[i + 1])) {
      // Joins a pair and steps over its second half: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200
      // = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (IsHigh(c) || IsLow(c)) {
      return false;
    }
    units.push_back(c);
  }
  WriteUnits(units, little, out);
  return true;
}

// Tells whether a surrogate stands without its partner. EncodeText asks before writing UTF-8,
// which has no form for one; a proper pair is skipped as a unit so that its low half is not taken
// for a lone one.
bool HasLoneSurrogate(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1]))
      ++i;
    else if (IsHigh(text[i]) || IsLow(text[i]))
      return true;
  }
  return false;
}

}  // namespace

bool DecodeText(NSStringEncoding encoding, const void* data, std::size_t n, std::u16string& out) {
  const EncodingRow* row = FindNS(encoding);
  // A null pointer is accepted only with length zero, which stands for empty text.
  if (!row || (!data && n)) return false;
  const char* bytes = static_cast<const char*>(data);
  switch (row->codec) {
    case Codec::kNone:
      return false;
    case Codec::kICU:
      return DecodeICU(row->icuName, bytes, n, out);
    case Codec::kUTF8:
      return DecodeUTF8(std::string_view(bytes, n), out);
    case Codec::kUTF16:
      out = ReadUnits<char16_t>(bytes, n, kLittleEndianHost, true);
      return true;
    case Codec::kUTF16BE:
    case Codec::kUTF16LE:
      // With a fixed byte order a leading 0xFEFF is kept as a character, unlike in the two cases
      // that let the mark choose the order.
      out = ReadUnits<char16_t>(bytes, n, row->codec == Codec::kUTF16LE, false);
      return true;
    case Codec::kUTF32:
      return DecodeUTF32(bytes, n, kLittleEndianHost, true, out);
    case Codec::kUTF32BE:
    case Codec::kUTF32LE:
      return DecodeUTF32(bytes, n, row->codec == Codec::kUTF32LE, false, out);
  }
  return false;
}

bool EncodeText(NSStringEncoding encoding, std::u16string_view text, std::string& out) {
  const EncodingRow* row = FindNS(encoding);
  if (!row) return false;
  out.clear();
  switch (row->codec) {
    case Codec::kNone:
      return false;
    case Codec::kICU:
      return EncodeICU(row->icuName, text, out);
    case Codec::kUTF8:
      if (HasLoneSurrogate(text)) return false;
      out = EncodeUTF8(text);
      return true;
    case Codec::kUTF16:
    case Codec::kUTF16BE:
    case Codec::kUTF16LE:
      // Units are written as they are, so a lone surrogate passes through here although UTF-8 and
      // UTF-32 refuse it.
      WriteUnits(std::u16string(text),
                 row->codec == Codec::kUTF16 ? kLittleEndianHost : row->codec == Codec::kUTF16LE, out);
      return true;
    case Codec::kUTF32:
    case Codec::kUTF32BE:
    case Codec::kUTF32LE:
      return EncodeUTF32(
          text, row->codec == Codec::kUTF32 ? kLittleEndianHost : row->codec == Codec::kUTF32LE, out);
  }
  return false;
}

// Encodes U+FEFF with the same codec as the text, so the mark always agrees with the byte order of
// what follows: FF FE for UTF-16 on a little-endian host. The result is empty for encodings that
// name their order or have none.
std::string ByteOrderMark(NSStringEncoding encoding) {
  const EncodingRow* row = FindNS(encoding);
  std::string bom;
  if (row && row->codec == Codec::kUTF16) EncodeText(encoding, u"\uFEFF", bom);
  if (row && row->codec == Codec::kUTF32) EncodeText(encoding, u"\uFEFF", bom);
  return bom;
}

std::size_t MaxBytesPerUnit(NSStringEncoding encoding) {
  const EncodingRow* row = FindNS(encoding);
  return row ? row->bytesPerUnit : 0;
}

bool IsEncodingAvailable(NSStringEncoding encoding) {
  const EncodingRow* row = FindNS(encoding);
  return row && row->codec != Codec::kNone;
}

// Encodings without a Foundation number of their own are 0x80000000 | value
// on the Foundation side, as in Cocoa.
CFStringEncoding ToCFEncoding(NSStringEncoding encoding) {
  if (const EncodingRow* row = FindNS(encoding)) return row->cf;
  // Undoes the mapping of ToNSEncoding by clearing the top bit, so 0x80000A0B becomes 0xA0B. The
  // upper bound rejects wider values that the cast would cut short.
  if ((encoding & 0x80000000u) && encoding <= 0xFFFFFFFFu)
    return static_cast<CFStringEncoding>(encoding & 0x7FFFFFFFu);
  return kCFStringEncodingInvalidId;
}

NSStringEncoding ToNSEncoding(CFStringEncoding encoding) {
  if (const EncodingRow* row = FindCF(encoding)) return row->ns;
  // A value that already has the top bit set could not be told apart after the mapping, so it
  // yields 0, as the invalid id does.
  if (encoding == kCFStringEncodingInvalidId || (encoding & 0x80000000u)) return 0;
  return 0x80000000u | encoding;
}

}  // namespace platform

// Decodes straight into text_. On failure the receiver is released, so callers must go on with the
// returned pointer and not the one they called on.
NSString* NSString::initWithBytes(const void* bytes, NSUInteger length, NSStringEncoding encoding) {
  if (!platform::DecodeText(encoding, bytes, length, text_)) {
    release();
    return nullptr;
  }
  return this;
}

NSString* NSString::initWithCString(const char* s, NSStringEncoding encoding) {
  if (!s) {
    release();
    return nullptr;
  }
  // The length ends at the first zero byte, so the encoding must be one whose text holds no zero
  // bytes.
  return initWithBytes(s, std::strlen(s), encoding);
}

NSString* NSString::initWithData(const NSData* data, NSStringEncoding encoding) {
  // Null data is not a failure: the receiver comes back with its text untouched, whereas a null C
  // string gives null.
  if (!data) return this;
  return initWithBytes(data->bytes(), data->length(), encoding);
}

NSString* NSString::stringWithCString(const char* s, NSStringEncoding encoding) {
  return objc_autorelease(alloc()->initWithCString(s, encoding));
}

bool NSString::getCString(char* buffer, NSUInteger maxLength, NSStringEncoding encoding) const {
  if (!buffer || maxLength == 0) return false;
  std::string bytes;
  // The comparison leaves one byte for the terminator: five encoded bytes need a maxLength of at
  // least 6. On failure the buffer becomes an empty string and never holds a truncated one.
  if (!platform::EncodeText(encoding, text_, bytes) || bytes.size() >= maxLength) {
    buffer[0] = '\0';
    return false;
  }
  std::memcpy(buffer, bytes.data(), bytes.size());
  buffer[bytes.size()] = '\0';
  return true;
}

// Runs the full conversion to count the bytes. Zero means either empty text or text that cannot be
// converted; canBeConvertedToEncoding tells the two apart.
NSUInteger NSString::lengthOfBytesUsingEncoding(NSStringEncoding encoding) const {
  std::string bytes;
  return platform::EncodeText(encoding, text_, bytes) ? bytes.size() : 0;
}

NSUInteger NSString::maximumLengthOfBytesUsingEncoding(NSStringEncoding encoding) const {
  // An upper bound found without converting. In UTF-8 a surrogate pair takes 4 bytes against the 6
  // counted for its two units, so 3 per unit is enough.
  return text_.size() * platform::MaxBytesPerUnit(encoding);
}

bool NSString::canBeConvertedToEncoding(NSStringEncoding encoding) const {
  std::string bytes;
  return platform::EncodeText(encoding, text_, bytes);
}

NSData* NSString::dataUsingEncoding(NSStringEncoding encoding) const {
  std::string bytes;
  if (!platform::EncodeText(encoding, text_, bytes)) return nullptr;
  // The mark goes in after the conversion has succeeded, so the data can be longer than
  // lengthOfBytesUsingEncoding reports, and empty text in UTF-16 still gives two bytes.
  bytes.insert(0, platform::ByteOrderMark(encoding));
  return NSData::dataWithBytes(bytes.data(), bytes.size());
}
