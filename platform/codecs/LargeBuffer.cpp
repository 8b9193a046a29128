#include "codecs/LargeBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <mutex>

namespace codecs {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kLarge = 4 * kHugePage;  // below this the advice saves little
// Kept buffers: enough for a job that holds two copies of an image (an
// encoding read back, say) and its result; the byte cap bounds the idle
// memory they hold.
constexpr size_t kKeptBuffers = 3;
constexpr size_t kKeptBytes = size_t(96) << 20;
// A kept buffer adds to the peak of a job that cannot use it, so the
// buffers of large images are not kept: their jobs are long enough that
// faulting the pages in again costs them little.
constexpr size_t kKeptLargest = size_t(32) << 20;

// Advice for the whole pages inside `bytes` bytes at `data`; refused advice
// (a kernel without it) changes nothing that matters.
void adviseInside(const uint8_t* data, size_t bytes, size_t page, int advice) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(data);
  const uintptr_t first = (start + page - 1) & ~(page - 1);
  const uintptr_t end = (start + bytes) & ~(page - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, advice);
}

class Kept {
 public:
  // Room for one over the count, so that keeping never allocates (it runs
  // in deallocators, which must not throw).
  Kept() { buffers_.reserve(kKeptBuffers + 1); }

  // A kept buffer of at least `bytes` and at most a quarter more, or none.
  // A fork's child may find the lock held by a thread it does not have:
  // the lock is only ever tried, and the cache is passed over when busy.
  std::vector<uint8_t> take(size_t bytes) {
    std::vector<uint8_t> found;
    std::array<std::vector<uint8_t>, kKeptBuffers + 1> dropped;
    std::unique_lock<std::mutex> hold(lock_, std::try_to_lock);
    if (!hold) return found;
    const auto fits = [bytes](const std::vector<uint8_t>& b) {
      return b.capacity() >= bytes && b.capacity() - bytes <= bytes / 4;
    };
    if (auto it = std::find_if(buffers_.rbegin(), buffers_.rend(), fits); it != buffers_.rend()) {
      found.swap(*it);
      buffers_.erase(std::next(it).base());
      total_ -= found.capacity();
      return found;
    }
    // A job of another size: what is kept would only add to its peak, so
    // it all goes (freed outside the lock).
    for (size_t i = 0; i < buffers_.size(); ++i)
      dropped[i].swap(buffers_[i]);
    buffers_.clear();
    total_ = 0;
    hold.unlock();
    return found;
  }

  void keep(std::vector<uint8_t>&& buffer) noexcept {
    std::array<std::vector<uint8_t>, kKeptBuffers + 1> dropped;
    std::unique_lock<std::mutex> hold(lock_, std::try_to_lock);
    if (!hold || buffer.capacity() > kKeptLargest) return;
    buffer.clear();
    // Idle, its pages are the kernel's to take back under pressure (they
    // then come back zeroed); those it leaves cost no fault when reused.
    adviseInside(buffer.data(), buffer.capacity(), size_t(sysconf(_SC_PAGESIZE)), MADV_FREE);
    total_ += buffer.capacity();
    buffers_.push_back(std::move(buffer));
    for (size_t n = 0; buffers_.size() > kKeptBuffers || total_ > kKeptBytes; ++n) {
      total_ -= buffers_.front().capacity();
      dropped[n].swap(buffers_.front());
      buffers_.erase(buffers_.begin());
    }
  }

 private:
  std::mutex lock_;
  std::vector<std::vector<uint8_t>> buffers_;  // the most recently kept last
  size_t total_ = 0;
};

Kept& TheKept() {
  static Kept* kept = new Kept;  // never freed: buffers may come back while statics end
  return *kept;
}

}  // namespace

void reserveLarge(std::vector<uint8_t>& buffer, size_t bytes) {
  if (bytes >= kLarge) {
    std::vector<uint8_t> kept = TheKept().take(bytes);
    if (kept.capacity() >= bytes) {
      buffer.swap(kept);
      return;
    }
  }
  buffer.reserve(bytes);
  if (bytes < kLarge) return;
  // Only whole huge pages inside the buffer; without THP the pages are
  // ordinary ones, which work the same.
  adviseInside(buffer.data(), bytes, kHugePage, MADV_HUGEPAGE);
}

void keepLarge(std::vector<uint8_t>&& buffer) noexcept {
  if (buffer.capacity() < kLarge) {
    std::vector<uint8_t>().swap(buffer);
    return;
  }
  TheKept().keep(std::move(buffer));
}

}  // namespace codecs
