#include "coregraphics/ReusedBuffer.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <utility>

#include <sys/mman.h>

namespace cg {

namespace {

constexpr size_t kHuge = size_t(2) << 20;
// Smaller buffers cost little to fault in and are left to malloc.
constexpr size_t kKeptFrom = 8 * kHuge;
// How many released buffers are kept, the most recent ones.
constexpr size_t kKept = 2;

struct Kept {
  std::mutex mutex;
  struct Entry {
    uint8_t* bytes = nullptr;
    size_t capacity = 0;
    uint64_t released = 0;  // when, as a count of releases
  };
  std::array<Entry, kKept> entries;
  uint64_t releases = 0;
};

Kept& TheKept() {
  static Kept* const kept = new Kept();  // lives as long as the process
  return *kept;
}

std::atomic<uint64_t> gReuses{0};

// `capacity` bytes at a huge-page boundary, straight from the kernel (so
// that nothing but this code touches the pages); null when refused.
uint8_t* Map(size_t capacity) {
  void* m = mmap(nullptr, capacity + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(m);
  const uintptr_t aligned = (start + kHuge - 1) & ~(kHuge - 1);
  if (aligned > start) munmap(m, aligned - start);
  if (const size_t tail = start + capacity + kHuge - (aligned + capacity))
    munmap(reinterpret_cast<void*>(aligned + capacity), tail);
  auto* p = reinterpret_cast<uint8_t*>(aligned);
  madvise(p, capacity, MADV_HUGEPAGE);  // a hint: no huge pages is no error
  return p;
}

}  // namespace

ReusedBuffer ReusedBuffer::take(size_t size) {
  if (size == 0) return {};
  if (size < kKeptFrom || size > SIZE_MAX / 2) return {static_cast<uint8_t*>(std::malloc(size)), 0};
  const size_t rounded = (size + kHuge - 1) & ~(kHuge - 1);
  {
    Kept& kept = TheKept();
    std::lock_guard lock(kept.mutex);
    // A kept buffer serves a request an eighth smaller at most, so that a
    // small image does not hold a large one.
    for (Kept::Entry& e : kept.entries) {
      if (e.bytes && e.capacity >= rounded && e.capacity - rounded <= rounded / 8) {
        gReuses.fetch_add(1, std::memory_order_relaxed);
        return {std::exchange(e.bytes, nullptr), e.capacity};
      }
    }
  }
  uint8_t* p = Map(rounded);
  return p ? ReusedBuffer(p, rounded) : ReusedBuffer();
}

void ReusedBuffer::release() {
  if (!bytes_) return;
  uint8_t* bytes = std::exchange(bytes_, nullptr);
  if (capacity_ == 0) {
    std::free(bytes);
    return;
  }
  // Until it is taken again the kernel may reclaim the pages (they then
  // come back zeroed, which is no matter: a taker writes what it reads).
  // Pages it has not reclaimed cost no fault on the next write.
  madvise(bytes, capacity_, MADV_FREE);
  Kept::Entry evicted{bytes, capacity_};
  {
    Kept& kept = TheKept();
    std::lock_guard lock(kept.mutex);
    Kept::Entry* slot = &kept.entries[0];
    for (Kept::Entry& e : kept.entries)
      if (!e.bytes || (slot->bytes && e.released < slot->released)) slot = &e;
    evicted.released = ++kept.releases;
    std::swap(*slot, evicted);  // an empty slot, or the oldest
  }
  if (evicted.bytes) munmap(evicted.bytes, evicted.capacity);
}

ReusedBuffer::ReusedBuffer(ReusedBuffer&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)), capacity_(other.capacity_) {}

ReusedBuffer& ReusedBuffer::operator=(ReusedBuffer&& other) noexcept {
  if (this != &other) {
    release();
    bytes_ = std::exchange(other.bytes_, nullptr);
    capacity_ = other.capacity_;
  }
  return *this;
}

ReusedBuffer::~ReusedBuffer() {
  release();
}

uint64_t ReusedBuffer::reuses() {
  return gReuses.load(std::memory_order_relaxed);
}

}  // namespace cg
