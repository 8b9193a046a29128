#include "codecs/LargeBuffer.h"

#include <sys/mman.h>

namespace codecs {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kLarge = 4 * kHugePage;  // below this the advice saves little

}  // namespace

void reserveLarge(std::vector<uint8_t>& buffer, size_t bytes) {
  buffer.reserve(bytes);
  if (bytes < kLarge) return;
  // Only whole huge pages inside the buffer; an advice refused (no THP on
  // this kernel) leaves ordinary pages, which work the same.
  const uintptr_t start = reinterpret_cast<uintptr_t>(buffer.data());
  const uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = (start + bytes) & ~(kHugePage - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

}  // namespace codecs
