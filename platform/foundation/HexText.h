// Bytes as Cocoa prints them in descriptions: "<0a0b0c0d 0e>".
#pragma once

#include <cstddef>
#include <string>

namespace platform {

inline std::string HexText(const unsigned char* bytes, std::size_t length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "<";
  out.reserve(length * 2 + length / 4 + 2);
  for (std::size_t i = 0; i < length; ++i) {
    if (i && i % 4 == 0) out.push_back(' ');
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 15]);
  }
  out.push_back('>');
  return out;
}

}  // namespace platform
