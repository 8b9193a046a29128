// Host strings: bytes tagged with an encoding, reference counted.
#pragma once

#include <host/Abi.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The record keeps the word layout that hosts older than 2012.0 let plugins
// read: word 1 is the buffer, whose text starts one byte after it, and
// word 3 the length in bytes. Four zero bytes follow the text.
struct REALstringStruct {
  std::intptr_t refs;       // word 0
  char* buffer;             // word 1
  std::uintptr_t encoding;  // word 2
  std::intptr_t length;     // word 3
};

namespace host {

// A new string holding a copy of the bytes, with one reference for the
// caller. Null for null bytes with a length, a negative length, or a string
// beyond the allocation limit (which may throw std::bad_alloc instead, as
// configured).
REALstring NewString(const void* bytes, std::intptr_t length, Encoding encoding);
REALstring NewString(std::string_view bytes, Encoding encoding);
void LockString(REALstring s, const char* who = "REALLockString");
void UnlockString(REALstring s, const char* who = "REALUnlockString");
bool IsLiveString(REALstring s);

inline std::string_view StringBytes(REALstring s) {
  return s ? std::string_view(s->buffer + 1, static_cast<std::size_t>(s->length)) : std::string_view();
}
inline Encoding StringEncoding(REALstring s) {
  return s ? static_cast<Encoding>(s->encoding) : kEncodingUnknown;
}

// The text as UTF-8; bytes of an unknown encoding read as Mac Roman, and
// bytes that are not valid in their encoding give nothing.
std::optional<std::string> StringToUTF8(REALstring s);
// The text as UTF-16; the same rules.
std::optional<std::u16string> StringToUTF16(REALstring s);

// Checks the configured allocation limit for `bytes`; false when the
// allocation must fail (after throwing std::bad_alloc if so configured).
bool AllocationAllowed(std::size_t bytes);

}  // namespace host
