// Host strings and native text: conversions both ways, host strings built
// from bytes in an encoding, and scoped access to the raw bytes of a host
// string or memory block.
#pragma once

#include <plugin/HostRef.h>

#include <cstddef>
#include <cstdint>

// A new CFString of the host string's text, owned by the caller; null for
// null or when the text cannot be read.
CFStringRef RBString2CFString(REALstring str);
// The same text autoreleased, for code that runs inside a pool; nil for null
// or when the text cannot be read.
NSString* AutoreleasedNSString(REALstring str);
// A host string that names a file, autoreleased: a UTF-8 (or ASCII) string's
// bytes pass through as they are, so that names that are not valid UTF-8
// still open; other encodings convert as AutoreleasedNSString does.
NSString* AutoreleasedPathString(REALstring str);
// A new host string (UTF-8) of the text, one reference for the caller; null
// for null, for an empty string and when the text cannot be converted. The
// host string ends at the first U+0000.
REALstring CFString2RBString(CFStringRef str);
// A new host string of `length` bytes in `encoding`, one reference for the
// caller. UTF-16 and UTF-32 are converted to UTF-8 on the way; pure ASCII in
// Mac Roman, Windows Latin 1 or an unknown encoding is tagged ASCII. Null for
// no bytes or more than 0x7FFFFFFF; a host that runs out of memory raises
// OutOfMemoryException and gives null.
REALstring REALBuildUnicodeString(const void* bytes, std::int64_t length, RBEncoding encoding);
// The same, but a host that runs out of memory throws std::bad_alloc through
// it instead: for code that raises on its own (the host exceptions).
REALstring BuildUnicodeStringOrThrow(const void* bytes, std::int64_t length, RBEncoding encoding);

// The bytes of a host string as stored, or of a host memory block, for the
// life of the reader; everything taken is given back when it goes. A null
// value, or one whose bytes cannot be had, gives no bytes (null, 0).
class HostBytes {
 public:
  explicit HostBytes(REALstring str);
  // Memory blocks are host objects.
  static HostBytes ofMemoryBlock(REALmemoryBlock block);

  HostBytes(HostBytes&& other) noexcept;
  HostBytes(const HostBytes&) = delete;
  HostBytes& operator=(const HostBytes&) = delete;
  HostBytes& operator=(HostBytes&&) = delete;
  ~HostBytes();

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return data_ == nullptr; }

 private:
  HostBytes() = default;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  REALstringData record_{};
  bool recordFilled_ = false;
  HostStringRef lockedString_;
  HostObjectRef lockedBlock_;
};
