// File names between the bytes Linux stores and the UTF-16 units Carbon
// passes around. Nothing is renormalised. Bytes that are not UTF-8 become
// the units U+DC80..U+DCFF (one per byte) and turn back into the same bytes,
// so every name survives the round trip exactly.
#pragma once

#include <string>
#include <string_view>

namespace carbon {

std::u16string FileNameToUTF16(std::string_view bytes);
// False for a unit sequence that no name's bytes give (another lone
// surrogate).
bool FileNameFromUTF16(std::u16string_view units, std::string& bytes);
// True for a name that can be one entry of a folder: not empty, not "." or
// "..", without '/' or NUL, at most 255 bytes.
bool IsValidFileName(std::string_view bytes);

}  // namespace carbon
