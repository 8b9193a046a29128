// Memory the drawing code takes with malloc: an owning buffer, and data
// providers that own a buffer of their own.
#pragma once

#include <CoreGraphics/CGDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace cg {

struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<uint8_t, FreeDeleter>;

// Null when the memory cannot be had (or the size is 0).
inline Buffer AllocateBuffer(size_t size) {
  return Buffer(size ? static_cast<uint8_t*>(std::malloc(size)) : nullptr);
}

// A provider owning `size` zeroed bytes, which `*bytes` points at; null when
// the memory cannot be had.
CGDataProviderRef NewOwnedProvider(size_t size, uint8_t** bytes);

}  // namespace cg
