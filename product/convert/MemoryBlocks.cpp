// Memory blocks and NSData.
#include <convert/HostValues.h>

#include <plugin/Glue.h>
#include <plugin/Guard.h>
#include <plugin/HostRef.h>
#include <plugin/Strings.h>

#include <Foundation/NSData.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The largest block the host can be asked for: its sizes are signed 32-bit
// counts, and 0x7FFFFFFF itself is never asked for.
constexpr std::uint64_t kLargestBlock = 0x7FFFFFFE;

REALmemoryBlock RaiseBlockFailure(std::uint64_t length) {
  char message[200];
  std::snprintf(message, sizeof message, "Failed to allocate a memoryblock with %lld bytes in size.",
                static_cast<long long>(length));
  RaiseException("OutOfMemoryException", message);
  return nullptr;
}

}  // namespace

NSData* NewNSData(REALmemoryBlock block) {
  const HostBytes bytes = HostBytes::ofMemoryBlock(block);
  if (bytes.empty() || bytes.size() == 0) return nullptr;
  return NSData::dataWithBytes(bytes.data(), bytes.size());
}

REALmemoryBlock NSDataRB(NSData* data) {
  if (!data) return nullptr;
  const void* bytes = data->bytes();
  const std::uint64_t length = data->length();
  if (!bytes || length == 0) return nullptr;
  // A longer NSData than a block can hold is reported, not cut to its low
  // 32 bits.
  if (length > kLargestBlock) return RaiseBlockFailure(length);
  try {
    HostObjectRef block = HostObjectRef::adopt(REALNewMemoryBlockOriginal(static_cast<std::int32_t>(length)));
    if (!block) return RaiseBlockFailure(length);
    void* target = REALMemoryBlockGetPtr(block.get());
    if (!target) return RaiseBlockFailure(length);
    std::memcpy(target, bytes, length);
    return block.release();
  } catch (const std::bad_alloc&) {
    return RaiseBlockFailure(length);
  }
}
