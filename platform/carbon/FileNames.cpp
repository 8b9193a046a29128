// UTF-8 file names to UTF-16 and back, keeping undecodable bytes.
#include "FileNames.h"

#include <Foundation/NSString.h>

namespace carbon {

namespace {

// Both conversions walk their input once and split it into ordinary text and single bytes that are
// not UTF-8. Text goes through platform::DecodeUTF8 and platform::EncodeUTF8, while an odd byte
// travels in a lone low surrogate, which well-formed UTF-16 cannot contain. IsValidFileName stands
// apart from both and judges the stored bytes, not the units.
constexpr char16_t kByteEscape = 0xDC00;  // U+DC80..U+DCFF stand for the bytes 0x80..0xFF

// Gives 0 for a byte that cannot open a sequence: 0x80..0xC1 and 0xF5 upwards.
size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::u16string FileNameToUTF16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  std::u16string one;
  for (size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const size_t n = SequenceLength(lead);
    if (n && i + n <= bytes.size() && platform::DecodeUTF8(bytes.substr(i, n), one)) {
      out += one;
      i += n;
    } else {
      // The byte 0xE9 becomes U+DCE9. Only this one byte is consumed, so the bytes after it can
      // still start sequences of their own.
      out.push_back(static_cast<char16_t>(kByteEscape | lead));
      ++i;
    }
  }
  return out;
}

bool FileNameFromUTF16(std::u16string_view units, std::string& bytes) {
  bytes.clear();
  size_t start = 0;  // the start of the run of ordinary text not yet encoded
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
        // Steps over the low half of the pair, which the test below would otherwise take for an
        // escaped byte or refuse.
        ++i;
        continue;
      }
      return false;
    }
    if (u >= 0xDC00 && u <= 0xDFFF) {
      if (u < 0xDC80 || u > 0xDCFF) return false;
      // The text before the escape has to be written first to keep the order; the run then
      // restarts after this unit.
      bytes += platform::EncodeUTF8(units.substr(start, i - start));
      bytes.push_back(static_cast<char>(u & 0xFF));
      start = i + 1;
    }
  }
  bytes += platform::EncodeUTF8(units.substr(start));
  return true;
}

bool IsValidFileName(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > 255 || bytes == "." || bytes == "..") return false;
  return bytes.find('/') == std::string_view::npos && bytes.find('\0') == std::string_view::npos;
}

}  // namespace carbon
