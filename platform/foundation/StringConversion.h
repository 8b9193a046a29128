// Text conversions shared by NSString and the CFString calls: the encoding
// table (Core Foundation and Foundation numbers, and how each is converted),
// Unicode normal forms and comparison.
#pragma once

#include <CoreFoundation/CFString.h>

#include <string>
#include <string_view>

namespace platform {

// Bytes in `encoding` to UTF-16. False for an unknown encoding or bytes that
// are not valid in it. A byte order mark starts native UTF-16 and UTF-32
// (and is dropped); odd trailing bytes of UTF-16 and UTF-32 are ignored.
bool DecodeText(NSStringEncoding encoding, const void* bytes, std::size_t length, std::u16string& out);
// UTF-16 to bytes in `encoding`, without a byte order mark. False for an
// unknown encoding or a character it cannot represent (a lone surrogate
// included, except in UTF-16 itself).
bool EncodeText(NSStringEncoding encoding, std::u16string_view text, std::string& out);
// The byte order mark that external representations of native UTF-16 and
// UTF-32 start with; empty for other encodings.
std::string ByteOrderMark(NSStringEncoding encoding);
// The most bytes one UTF-16 unit takes in the encoding; 0 when unknown.
std::size_t MaxBytesPerUnit(NSStringEncoding encoding);
bool IsEncodingAvailable(NSStringEncoding encoding);

CFStringEncoding ToCFEncoding(NSStringEncoding encoding);
NSStringEncoding ToNSEncoding(CFStringEncoding encoding);

std::u16string Normalize(std::u16string_view text, CFStringNormalizationForm form);
// -1, 0, 1; options as NSStringCompareOptions.
int CompareText(std::u16string_view a, std::u16string_view b, NSStringCompareOptions options);

}  // namespace platform
