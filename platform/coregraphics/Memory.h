// Memory the drawing code takes with malloc: an owning buffer, and data
// providers that own a buffer of their own.
#pragma once

#include <CoreGraphics/CGDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include <sys/mman.h>

namespace cg {

struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<uint8_t, FreeDeleter>;

// Null when the memory cannot be had (or the size is 0).
inline Buffer AllocateBuffer(size_t size) {
  return Buffer(size ? static_cast<uint8_t*>(std::malloc(size)) : nullptr);
}

// The same for a whole image's worth of pixels: tens of megabytes are
// taken in huge pages where the system has them, so that touching them the
// first time costs a fault per 2 MiB rather than per 4 KiB.
inline Buffer AllocateLargeBuffer(size_t size) {
  constexpr size_t kHuge = size_t(2) << 20;
  if (size < 8 * kHuge || size > SIZE_MAX - kHuge) return AllocateBuffer(size);
  const size_t rounded = (size + kHuge - 1) & ~(kHuge - 1);
  auto* p = static_cast<uint8_t*>(std::aligned_alloc(kHuge, rounded));
  if (p) madvise(p, rounded, MADV_HUGEPAGE);  // a hint: no huge pages is no error
  return Buffer(p);
}

// A provider owning `size` zeroed bytes, which `*bytes` points at; null when
// the memory cannot be had.
CGDataProviderRef NewOwnedProvider(size_t size, uint8_t** bytes);

}  // namespace cg
