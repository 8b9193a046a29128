// Host strings and native text.
#include <plugin/Strings.h>

#include <plugin/Guard.h>
#include <plugin/Registration.h>

#include <CoreFoundation/CFString.h>
#include <Foundation/NSString.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

// Moves text between host strings, raw bytes and native strings. HostBytes is a view of a string's
// or memory block's bytes that holds on to their source while it exists, and the native strings
// are made from such views. In the other direction text is encoded as UTF-8 and given to
// BuildUnicodeStringOrThrow, which picks the way to build by encoding and host version. rbversion
// must be set beforehand, as it decides how a string's bytes are reached.
constexpr std::int64_t kMaxHostStringBytes = 0x7FFFFFFF;
// At six bytes a unit, 99 units take 594 bytes, which leaves room for the closing zero.
constexpr std::size_t kStackUTF8Bytes = 600;    // up to 99 UTF-16 units
constexpr CFIndex kStackUTF16Units = 100;       // from 100 units on, a heap buffer
constexpr std::int64_t kStackUTF32Bytes = 800;  // up to 799 bytes on older hosts
constexpr std::size_t kStackUTF32Units = 200;

bool NewStringAPI() {
  return rbversion >= kRBVersionStringData;
}

// Host strings older hosts keep: word 1 points one byte before the text,
// word 3 is the length in bytes.
const std::uint8_t* LegacyStringText(REALstring str, std::size_t& length) {
  auto* words = reinterpret_cast<const REALword*>(str);
  auto* buffer = reinterpret_cast<const std::uint8_t*>(words[1]);
  length = buffer ? static_cast<std::size_t>(words[3]) : 0;
  return buffer ? buffer + 1 : nullptr;
}

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// The bytes as a new host string: built tagged `tag`, then converted to UTF-8.
REALstring BuildThroughUTF8(const void* bytes, std::int32_t length, RBEncoding tag) {
  HostStringRef built;
  if (NewStringAPI()) {
    built = HostStringRef::adopt(REALBuildStringWithEncoding(bytes, length, tag));
  } else {
    built = HostStringRef::adopt(originalREALBuildString(bytes, length));
    // The older call takes no encoding, so the tag has to be set before the conversion below,
    // which reads the bytes by it.
    if (built) REALSetStringEncoding(built.get(), tag);
  }
  if (!built) return nullptr;
  return REALConvertString(built.get(), kRBEncodingUTF8);
}

// Older hosts cannot build UTF-32: its units are cut to their low 16 bits
// and built as UTF-16.
REALstring BuildLegacyUTF32(const void* bytes, std::int64_t length,
                            std::unique_ptr<void, FreeDeleter>& heap) {
  const std::size_t count = static_cast<std::size_t>(length / 4);
  std::uint16_t stackUnits[kStackUTF32Units] = {};
  std::uint16_t* units = stackUnits;
  if (length >= kStackUTF32Bytes) {
    // A length of 799 gives 199 units, which fit the stack array; 800 gives 200 and moves to the
    // heap, with 404 bytes for 400 bytes of units and four zero bytes.
    heap.reset(std::calloc(1, count * 2 + 4));
    if (!heap) return nullptr;
    units = static_cast<std::uint16_t*>(heap.get());
  }
  const auto* in = static_cast<const std::uint8_t*>(bytes);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t unit;
    // Copied bytewise because the input need not be aligned for 32-bit reads. Values up to 0xFFFF
    // pass through unchanged.
    std::memcpy(&unit, in + i * 4, 4);
    units[i] = static_cast<std::uint16_t>(unit);
  }
  return BuildThroughUTF8(units, static_cast<std::int32_t>(count * 2), kRBEncodingUTF16);
}

bool IsASCII(const void* bytes, std::int64_t length) {
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  for (std::int64_t i = 0; i < length; ++i)
    if (p[i] >= 0x80) return false;
  return true;
}

}  // namespace

HostBytes::HostBytes(REALstring str) {
  if (!str) return;
  if (NewStringAPI()) {
    if (REALGetStringData(str, kRBEncodingUnknown, &record_)) {
      // Set only after a success, so the destructor never disposes of a record that was not
      // filled.
      recordFilled_ = true;
      data_ = static_cast<const std::uint8_t*>(record_.data);
      size_ = data_ ? static_cast<std::size_t>(record_.length) : 0;
    }
    return;
  }
  // The bytes on this path lie in the string's own memory, so the string is retained for as long
  // as the view points into it.
  lockedString_ = HostStringRef::retain(str);
  data_ = LegacyStringText(str, size_);
}

HostBytes HostBytes::ofMemoryBlock(REALmemoryBlock block) {
  HostBytes bytes;
  if (!block) return bytes;
  // Retained before the pointer is taken, so the block cannot go away while the view uses it.
  bytes.lockedBlock_ = HostObjectRef::retain(block);
  const std::int32_t size = REALMemoryBlockGetSize(block);
  bytes.data_ = static_cast<const std::uint8_t*>(REALMemoryBlockGetPtr(block));
  bytes.size_ = bytes.data_ && size > 0 ? static_cast<std::size_t>(size) : 0;
  return bytes;
}

// The record is copied, but the source's recordFilled_ becomes false, so only the new object
// disposes of it. data_ stays valid because the bytes themselves do not move.
HostBytes::HostBytes(HostBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      record_(other.record_),
      recordFilled_(std::exchange(other.recordFilled_, false)),
      lockedString_(std::move(other.lockedString_)),
      lockedBlock_(std::move(other.lockedBlock_)) {}

HostBytes::~HostBytes() {
  if (recordFilled_) REALDisposeStringData(&record_);
}

CFStringRef RBString2CFString(REALstring str) {
  if (!str) return nullptr;
  // The host's own conversion comes first; the code below runs only when it gives null.
  if (CFStringRef own = REALGetStringCFString(str, 0)) return own;
  RBEncoding encoding = REALGetStringEncoding(str);
  // MacRoman gives every byte value a character, so bytes of unknown origin do not make the
  // conversion fail, as they could with UTF-8.
  if (encoding == kRBEncodingUnknown) encoding = kRBEncodingMacRoman;
  const HostBytes bytes(str);
  if (bytes.empty()) return nullptr;
  if (encoding == kRBEncodingUTF16) {
    // The bytes need not be aligned for UTF-16 units.
    std::u16string units(bytes.size() / 2, u'\0');
    // Whole units only: 5 bytes give 2 units, and the odd last byte is left out.
    std::memcpy(units.data(), bytes.data(), units.size() * 2);
    return CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(units.data()),
                                        static_cast<CFIndex>(units.size()));
  }
  // The text ends at its first zero byte; never read past the bytes given.
  const void* zero = std::memchr(bytes.data(), 0, bytes.size());
  const std::size_t length =
      zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - bytes.data()) : bytes.size();
  // The copy supplies the closing zero that CFStringCreateWithCString needs and the host's bytes
  // may lack.
  const std::string text(reinterpret_cast<const char*>(bytes.data()), length);
  return CFStringCreateWithCString(nullptr, text.c_str(), encoding);
}

NSString* AutoreleasedNSString(REALstring str) {
  return objc_autorelease(RBString2CFString(str));
}

NSString* AutoreleasedPathString(REALstring str) {
  if (!str) return nullptr;
  const RBEncoding encoding = REALGetStringEncoding(str);
  // UTF-8 and ASCII bytes can be used as a path directly; other encodings are converted through a
  // CFString.
  if (encoding != kRBEncodingUTF8 && encoding != kRBEncodingASCII) return AutoreleasedNSString(str);
  const HostBytes bytes(str);
  if (bytes.empty()) return nullptr;
  // A name ends at its first zero byte, as the file system reads it.
  const void* zero = std::memchr(bytes.data(), 0, bytes.size());
  const std::size_t length =
      zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - bytes.data()) : bytes.size();
  return NSString::stringWithFileSystemRepresentation(reinterpret_cast<const char*>(bytes.data()), length);
}

REALstring CFString2RBString(CFStringRef str) {
  if (!str) return nullptr;
  const CFIndex units = CFStringGetLength(str);
  if (units == 0) return nullptr;
  if (units < kStackUTF16Units) {
    char buffer[kStackUTF8Bytes + 1] = {};
    if (!CFStringGetCString(str, buffer, kStackUTF8Bytes, kCFStringEncodingUTF8)) return nullptr;
    return REALBuildUnicodeString(buffer, static_cast<std::int64_t>(std::strlen(buffer)), kRBEncodingUTF8);
  }
  // From 100 units on, the size is worked out in 64 bits: 100 units ask for 600 bytes. A result
  // above the host's 31-bit limit is refused before anything is allocated.
  const std::uint64_t size = static_cast<std::uint64_t>(units) * 6;
  if (size > static_cast<std::uint64_t>(kMaxHostStringBytes)) return nullptr;
  std::unique_ptr<char, FreeDeleter> buffer(static_cast<char*>(std::calloc(1, size)));
  if (!buffer) return nullptr;
  if (!CFStringGetCString(str, buffer.get(), static_cast<CFIndex>(size), kCFStringEncodingUTF8))
    return nullptr;
  return REALBuildUnicodeString(buffer.get(), static_cast<std::int64_t>(std::strlen(buffer.get())),
                                kRBEncodingUTF8);
}

REALstring BuildUnicodeStringOrThrow(const void* bytes, std::int64_t length, RBEncoding encoding) {
  // Empty, negative and overlong lengths give null without an exception, so null alone does not
  // mean that memory ran out. The check also makes the narrowing to 32 bits below lossless.
  if (!bytes || length <= 0 || length > kMaxHostStringBytes) return nullptr;
  std::unique_ptr<void, FreeDeleter> heap;
  const auto count = static_cast<std::int32_t>(length);
  switch (encoding) {
    case kRBEncodingUTF16:
      return BuildThroughUTF8(bytes, count, kRBEncodingUTF16);
    case kRBEncodingUTF32:
      if (NewStringAPI()) return BuildThroughUTF8(bytes, count, kRBEncodingUTF32);
      return BuildLegacyUTF32(bytes, length, heap);
    case kRBEncodingMacRoman:
    case kRBEncodingWindowsLatin1:
    case kRBEncodingUnknown:
      // Bytes below 0x80 mean the same characters in MacRoman, Windows Latin-1 and ASCII, so text
      // made only of them can carry the plainer tag.
      if (IsASCII(bytes, length)) encoding = kRBEncodingASCII;
      break;
    default:
      break;
  }
  // Held in a reference while it is tagged, then released to the caller, who owns the result; a
  // failed build passes through as null.
  HostStringRef str = HostStringRef::adopt(originalREALBuildString(bytes, count));
  if (str) REALSetStringEncoding(str.get(), encoding);
  return str.release();
}

REALstring REALBuildUnicodeString(const void* bytes, std::int64_t length, RBEncoding encoding) {
  try {
    return BuildUnicodeStringOrThrow(bytes, length, encoding);
  } catch (const std::bad_alloc&) {
    // RaiseException builds its message without raising again, so a host
    // that cannot build even that raises once, with no message.
    RaiseException("OutOfMemoryException", "Failed to allocate memory for a string.");
    return nullptr;
  }
}
