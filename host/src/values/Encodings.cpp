// Encodings: a table from Core Foundation's numbers to ICU converters, and
// strict conversions (an invalid byte or an unrepresentable character fails
// the conversion rather than being replaced).
#include "values/Encodings.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <bit>
#include <memory>

namespace host {

namespace {

struct EncodingRow {
  Encoding encoding;
  const char* converter;
};

// Picks the byte order for the UTF-16 and UTF-32 numbers that name none: on a little-endian
// machine kEncodingUTF16 uses "UTF-16LE".
constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// Both conversions look encodings up here, so a number without a row fails in each direction. A
// new row whose units are wider than one byte also needs a case in UnitSize.
constexpr EncodingRow kEncodings[] = {
    {kEncodingMacRoman, "macintosh"},
    {kEncodingUTF16, kLittleEndian ? "UTF-16LE" : "UTF-16BE"},
    {kEncodingISOLatin1, "ISO-8859-1"},
    {0x0202, "ISO-8859-2"},  // ISO Latin 2
    {kEncodingWindowsLatin1, "windows-1252"},
    {0x0501, "windows-1250"},  // Windows Latin 2
    {kEncodingASCII, "US-ASCII"},
    {0x0A01, "Shift_JIS"},
    {kEncodingUTF8, "UTF-8"},
    {kEncodingUTF32, kLittleEndian ? "UTF-32LE" : "UTF-32BE"},
    {kEncodingUTF16BE, "UTF-16BE"},
    {kEncodingUTF16LE, "UTF-16LE"},
    {kEncodingUTF32BE, "UTF-32BE"},
    {kEncodingUTF32LE, "UTF-32LE"},
};

// Lets the smart pointer close the converter on every return path, including failed conversions.
struct ConverterClose {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

Converter Open(Encoding encoding) {
  const char* name = EncodingConverterName(encoding);
  if (!name) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  Converter c(ucnv_open(name, &status));
  if (U_FAILURE(status)) return nullptr;
  // ICU's default callbacks substitute a replacement character; the stop callbacks turn bad input
  // into an error status instead.
  ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  // One check covers both calls above, because ICU functions do nothing when handed a status that
  // already holds a failure.
  return U_FAILURE(status) ? nullptr : std::move(c);
}

// Gives the size of a code unit, not of a character. UTF-8 and Shift_JIS count as 1, so a
// character cut short at the end is kept and fails the conversion.
std::size_t UnitSize(Encoding encoding) {
  switch (encoding) {
    case kEncodingUTF16:
    case kEncodingUTF16BE:
    case kEncodingUTF16LE:
      return 2;
    case kEncodingUTF32:
    case kEncodingUTF32BE:
    case kEncodingUTF32LE:
      return 4;
    default:
      return 1;
  }
}

}  // namespace

const char* EncodingConverterName(Encoding encoding) {
  for (const EncodingRow& row : kEncodings)
    if (row.encoding == encoding) return row.converter;
  return nullptr;
}

std::optional<std::u16string> DecodeText(std::string_view bytes, Encoding encoding) {
  // Drops a partial last unit: five bytes of UTF-16 become four, while five bytes of UTF-8 stay
  // five.
  bytes = bytes.substr(0, bytes.size() - bytes.size() % UnitSize(encoding));
  // Also reached when trimming leaves nothing, as with a single byte of UTF-16. Empty input still
  // fails for an unknown encoding.
  if (bytes.empty()) return EncodingConverterName(encoding) ? std::optional(std::u16string()) : std::nullopt;
  Converter c = Open(encoding);
  if (!c) return std::nullopt;
  // Each byte gives at most two UTF-16 units.
  std::u16string out(bytes.size() * 2 + 1, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  // The extra unit in the buffer leaves room for ICU's terminating zero, so three bytes get seven
  // units. The count returned leaves the terminator out.
  int32_t n = ucnv_toUChars(c.get(), out.data(), static_cast<int32_t>(out.size()), bytes.data(),
                            static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::optional<std::string> EncodeText(std::u16string_view text, Encoding encoding) {
  // Opened before the empty test, so that an unknown encoding fails even for empty text.
  Converter c = Open(encoding);
  if (!c) return std::nullopt;
  if (text.empty()) return std::string();
  // Each UTF-16 unit gives at most four bytes (UTF-32, or a multibyte form).
  std::string out(text.size() * 4 + 4, '\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = ucnv_fromUChars(c.get(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                              static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  // Cuts the buffer, sized for the worst case, to the bytes written: "ab" as UTF-8 starts with 12
  // bytes and ends with 2.
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace host
