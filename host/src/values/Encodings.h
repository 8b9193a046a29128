// Text encodings by their Core Foundation numbers, converted through ICU.
#pragma once

#include <host/Abi.h>

#include <optional>
#include <string>
#include <string_view>

namespace host {

// ICU's name for an encoding; null for one the host does not know.
const char* EncodingConverterName(Encoding encoding);
// Bytes to UTF-16. Nothing when the bytes are not valid in the encoding or
// the encoding is unknown to the host. A trailing partial unit of UTF-16 or
// UTF-32 is ignored, as Core Foundation does.
std::optional<std::u16string> DecodeText(std::string_view bytes, Encoding encoding);
// UTF-16 to bytes. Nothing when a character cannot be represented.
std::optional<std::string> EncodeText(std::u16string_view text, Encoding encoding);

}  // namespace host
