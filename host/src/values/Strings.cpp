// Host strings: storage, reference counts, encodings, and the string entry
// points (building, tagging, converting, byte access, CFStrings).
#include "values/Strings.h"

#include "objects/Counting.h"
#include "runtime/EntryPoints.h"
#include "runtime/State.h"
#include "values/Encodings.h"

#include <CoreFoundation/CFString.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace host {

bool AllocationAllowed(std::size_t bytes) {
  const Config& c = TheState().config;
  // A limit of 0 means no limit. With a limit of 100, a request for 100 bytes passes and one for
  // 101 is refused.
  if (c.allocationLimit == 0 || bytes <= c.allocationLimit) return true;
  if (c.allocationFailure == AllocationFailure::ThrowBadAlloc) throw std::bad_alloc();
  return false;
}

REALstring NewString(const void* bytes, std::intptr_t length, Encoding encoding) {
  // Null bytes are accepted with length 0, which makes an empty string.
  if (length < 0 || (!bytes && length > 0)) return nullptr;
  if (!AllocationAllowed(static_cast<std::size_t>(length))) return nullptr;
  // One byte before the text (not text; a length byte, as old hosts kept
  // it), the text, four zero bytes.
  auto* buffer = static_cast<char*>(std::calloc(1, static_cast<std::size_t>(length) + 5));
  if (!buffer) return nullptr;
  // The length byte holds at most 255, so longer strings store 255 here; the length field has the
  // true size.
  buffer[0] = static_cast<char>(length < 255 ? length : 255);
  // The text starts at offset 1. A length of 3 takes 8 bytes: the length byte, three of text and
  // four zeros left by calloc. Zero bytes inside the text are kept.
  if (length > 0) std::memcpy(buffer + 1, bytes, static_cast<std::size_t>(length));
  auto* s = new REALstringStruct{1, buffer, encoding, length};
  CountNew(s, Counted::String);
  return s;
}

REALstring NewString(std::string_view bytes, Encoding encoding) {
  return NewString(bytes.data(), static_cast<std::intptr_t>(bytes.size()), encoding);
}

bool IsLiveString(REALstring s) {
  return s && TheState().ledger.alive(s, Counted::String);
}

void LockString(REALstring s, const char* who) {
  CountedLock(s, Counted::String, who, "string");
}

void UnlockString(REALstring s, const char* who) {
  CountedUnlock(s, Counted::String, who, "string", [](REALstring dead) {
    // The entry leaves the ledger before the memory is freed, because the address may be reused
    // for a new string.
    TheState().ledger.remove(dead);
    // The buffer came from calloc and the record from new, so each is released in its own way.
    std::free(dead->buffer);
    delete dead;
  });
}

std::optional<std::u16string> StringToUTF16(REALstring s) {
  // Null reads as empty text, not as a failure; StringToUTF8 relies on this for its own null case.
  if (!s) return std::u16string();
  Encoding e = StringEncoding(s);
  return DecodeText(StringBytes(s), e == kEncodingUnknown ? kEncodingMacRoman : e);
}

std::optional<std::string> StringToUTF8(REALstring s) {
  if (s && StringEncoding(s) == kEncodingUTF8) {
    // The decoded text is thrown away: this only checks validity, and the original bytes are
    // returned unchanged.
    if (!DecodeText(StringBytes(s), kEncodingUTF8)) return std::nullopt;
    return std::string(StringBytes(s));
  }
  auto utf16 = StringToUTF16(s);
  if (!utf16) return std::nullopt;
  return EncodeText(*utf16, kEncodingUTF8);
}

namespace {

// A handle that is neither null nor a live string is a fault; the entry
// point then gives its neutral result.
bool Usable(REALstring s, const char* who) {
  // Null is refused quietly; only a non-null handle that is not live is recorded as a fault.
  if (!s) return false;
  if (IsLiveString(s)) return true;
  TheState().ledger.fault(std::string(who) + ": not a live string");
  return false;
}

// The string's text in another encoding.
std::optional<std::string> Converted(REALstring s, Encoding to) {
  // With equal encodings the bytes are copied without a check, so invalid bytes pass through here
  // although a real conversion would fail on them.
  if (StringEncoding(s) == to) return std::string(StringBytes(s));
  auto utf16 = StringToUTF16(s);
  if (!utf16) return std::nullopt;
  return EncodeText(*utf16, to);
}

}  // namespace

namespace entry {

void LockString(REALstring s) {
  // The qualifier is needed: inside this namespace the plain name means this function, which takes
  // no second argument.
  host::LockString(s, "REALLockString");
}

void UnlockString(REALstring s) {
  host::UnlockString(s, "REALUnlockString");
}

REALstring BuildString(const void* bytes, std::int32_t length) {
  // The string is left untagged; StringToUTF16 will read its bytes as Mac Roman until an encoding
  // is set.
  return NewString(bytes, length, kEncodingUnknown);
}

REALstring BuildStringWithEncoding(const void* bytes, std::int32_t length, std::uint32_t encoding) {
  return NewString(bytes, length, encoding);
}

std::uint32_t GetStringEncoding(REALstring s) {
  return Usable(s, "REALGetStringEncoding") ? StringEncoding(s) : kEncodingUnknown;
}

void SetStringEncoding(REALstring s, std::uint32_t encoding) {
  // Changes only the tag, never the bytes, so the same bytes may read as different text.
  // ConvertString is the one that rewrites them.
  if (Usable(s, "REALSetStringEncoding")) s->encoding = encoding;
}

// The result is a new string with its own reference, and the source is untouched. Nil means the
// text is invalid in its own encoding or cannot be expressed in the new one.
REALstring ConvertString(REALstring s, std::uint32_t encoding) {
  if (!Usable(s, "REALConvertString")) return nullptr;
  auto bytes = Converted(s, encoding);
  return bytes ? NewString(*bytes, encoding) : nullptr;
}

// Hands out a separate copy, so the record stays usable after the string is released. It returns 0
// on failure and fills the record only on success.
int GetStringData(REALstring s, std::uint32_t encoding, abi::REALstringData* out) {
  if (!out || !Usable(s, "PluginGetStringData")) return 0;
  std::optional<std::string> bytes =
      encoding == kEncodingUnknown ? std::string(StringBytes(s)) : Converted(s, encoding);
  if (!bytes) return 0;
  if (!AllocationAllowed(bytes->size())) return 0;
  // calloc leaves four zero bytes after the text; they are not part of the reported length.
  auto* data = static_cast<char*>(std::calloc(1, bytes->size() + 4));
  if (!data) return 0;
  std::memcpy(data, bytes->data(), bytes->size());
  State& state = TheState();
  // A host without the disposal call leaves the bytes to the plugin, which
  // frees them itself: there is nothing for it to give back.
  if (!state.config.withheld.contains("PluginDisposeStringData")) {
    // Recorded so that DisposeStringData can tell these bytes from a pointer it never handed out.
    state.ledger.add(data, Counted::StringData);
    state.ledger.countHandedOut();
  }
  out->data = data;
  out->length = bytes->size();
  // Asking for the unknown encoding means the raw bytes, so the record reports the string's own
  // tag.
  out->encoding = encoding == kEncodingUnknown ? StringEncoding(s) : encoding;
  return 1;
}

void DisposeStringData(abi::REALstringData* record) {
  if (!record || !record->data) return;
  State& state = TheState();
  // Checked before freeing, so a second disposal through a copy of the record is recorded as a
  // fault instead of freeing the bytes twice.
  if (!state.ledger.alive(record->data, Counted::StringData)) {
    state.ledger.fault(
        "PluginDisposeStringData: the record's bytes were not handed out or were disposed already");
    return;
  }
  state.ledger.remove(record->data);
  state.ledger.countGivenBack();
  std::free(const_cast<void*>(record->data));
  // With the pointer cleared, disposing the same record again stops at the first test.
  record->data = nullptr;
  record->length = 0;
}

const char* StringGetCString(REALstring s) {
  // Points at the text inside the string's own buffer, past the length byte, and is valid only
  // while the string lives. The zeros after the text end it for C code.
  return Usable(s, "StringGetCString") ? s->buffer + 1 : nullptr;
}

CFStringRef GetStringCFString(REALstring s, std::uint8_t) {
  if (!Usable(s, "REALGetStringCFString")) return nullptr;
  Encoding e = StringEncoding(s);
  std::string_view bytes = StringBytes(s);
  // The caller owns the result and must release it. The final false says the bytes are not an
  // external representation, so a byte order mark gets no special treatment. Bytes invalid in the
  // encoding give null.
  return CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                 static_cast<CFIndex>(bytes.size()),
                                 e == kEncodingUnknown ? kEncodingMacRoman : e, false);
}

}  // namespace entry

}  // namespace host
