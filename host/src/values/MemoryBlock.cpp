// The host class "MemoryBlock": a fixed-size, zero-filled byte buffer.
#include "objects/HostClasses.h"
#include "runtime/EntryPoints.h"
#include "runtime/State.h"
#include "values/Strings.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace host {

namespace {

// The buffer comes from calloc, so it must go back through free; the default deleter would use
// delete.
struct FreeBytes {
  void operator()(std::uint8_t* p) const { std::free(p); }
};

struct MemoryBlockState {
  std::unique_ptr<std::uint8_t, FreeBytes> bytes;
  std::size_t size = 0;
};
using Block = HostState<MemoryBlockState>;

std::intptr_t GetSize(REALobject o, std::intptr_t) {
  MemoryBlockState* b = Block::Of(o);
  return b ? static_cast<std::intptr_t>(b->size) : 0;
}

abi::REALproperty gProperties[] = {
    PropertyRecord("Size", "Integer", Proc(&GetSize), nullptr),
};

abi::REALclassDefinition gMemoryBlock =
    ClassRecord("MemoryBlock", nullptr, Block::kDataSize, &Block::Construct, &Block::Destruct, gProperties);

// A new block; null when the allocation fails or exceeds the configured limit
// (which may throw std::bad_alloc instead).
REALobject NewBlock(std::size_t size) {
  // Asked before anything is allocated; depending on the configuration, a refusal returns false
  // here or leaves by exception.
  if (!AllocationAllowed(size)) return nullptr;
  // A block of size 0 still has an address, as the host's blocks do.
  auto* bytes = static_cast<std::uint8_t*>(std::calloc(size ? size : 1, 1));
  if (!bytes) {
    if (TheState().config.allocationFailure == AllocationFailure::ThrowBadAlloc) throw std::bad_alloc();
    return nullptr;
  }
  // The object is made only once the bytes exist, so a failed allocation leaves no half-built
  // block behind.
  REALobject o = NewObject(Block::cls);
  MemoryBlockState* b = Block::Of(o);
  // Ownership passes to the state here; from now on the bytes are freed along with it.
  b->bytes.reset(bytes);
  b->size = size;
  return o;
}

MemoryBlockState* Checked(REALobject o, const char* who) {
  return Usable(o, who) ? Block::Of(o) : nullptr;
}

}  // namespace

void RegisterMemoryBlockClass() {
  Block::cls = RegisterHostClass(gMemoryBlock);
}

REALobject NewMemoryBlockObject(std::span<const std::uint8_t> bytes) {
  REALobject o = NewBlock(bytes.size());
  // A failed NewBlock is passed on as null. Empty input skips the copy, since an empty span may
  // have a null data pointer.
  if (o && !bytes.empty()) std::memcpy(Block::Of(o)->bytes.get(), bytes.data(), bytes.size());
  return o;
}

// A writable view of the block's own bytes, not a copy, so it must not outlive the block. An
// object without block state gives an empty span.
std::span<std::uint8_t> MemoryBlockBytes(REALobject o) {
  MemoryBlockState* b = Block::Of(o);
  return b ? std::span<std::uint8_t>(b->bytes.get(), b->size) : std::span<std::uint8_t>();
}

namespace entry {

REALobject NewMemoryBlock(std::int32_t size) {
  // The sign is tested before the cast, which would turn -1 into a huge size.
  return size < 0 ? nullptr : NewBlock(static_cast<std::size_t>(size));
}

// The block keeps ownership: the caller must not free the pointer or use it after the block is
// gone. A block of size 0 still gives a non-null address.
void* MemoryBlockGetPtr(REALobject block) {
  MemoryBlockState* b = Checked(block, "memoryBlockGetPtr");
  return b ? b->bytes.get() : nullptr;
}

std::int32_t MemoryBlockGetSize(REALobject block) {
  MemoryBlockState* b = Checked(block, "memoryBlockGetSize");
  return b ? static_cast<std::int32_t>(b->size) : 0;
}

}  // namespace entry

}  // namespace host
