// The transform cache and banded conversion.
#include "colour/Transform.h"

#include <algorithm>
#include <atomic>
#include <list>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

namespace colour {

namespace {

struct Key {
  Profile::Id from, to;
  uint32_t inFormat, outFormat;
  bool operator==(const Key&) const = default;
};

struct Cache {
  std::mutex mutex;
  std::list<std::pair<Key, TransformRef>> entries;  // most recently used first
};

// Enough for every pair a process draws between at once; a transform is a
// few hundred KiB at most.
constexpr size_t kCacheEntries = 32;
// Below this many pixels a band is not worth a thread.
constexpr size_t kPixelsPerBand = 1 << 19;

std::atomic<uint64_t> gMade{0};

Cache& TheCache() {
  static Cache* const cache = new Cache();  // lives as long as the process
  return *cache;
}

bool HasAlpha(uint32_t format) {
  return T_EXTRA(format) != 0;
}

}  // namespace

Transform::~Transform() {
  cmsDeleteTransform(handle_);
}

void Transform::apply(const void* in, size_t inStride, void* out, size_t outStride, uint32_t width,
                      uint32_t height) const {
  if (width == 0 || height == 0) return;
  const auto* src = static_cast<const uint8_t*>(in);
  auto* dst = static_cast<uint8_t*>(out);
  auto band = [&](uint32_t y0, uint32_t y1) {
    cmsDoTransformLineStride(handle_, src + size_t(y0) * inStride, dst + size_t(y0) * outStride, width,
                             y1 - y0, cmsUInt32Number(inStride), cmsUInt32Number(outStride), 0, 0);
  };
  const size_t pixels = size_t(width) * height;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned bands = unsigned(std::min<size_t>({cores, 8, pixels / kPixelsPerBand, height}));
  if (bands <= 1) {
    band(0, height);
    return;
  }
  std::vector<std::thread> workers;
  const uint32_t step = (height + bands - 1) / bands;
  try {
    for (uint32_t y = step; y < height; y += step)
      workers.emplace_back(band, y, std::min(height, y + step));
  } catch (const std::system_error&) {
    // No more threads: this one does the rest.
    for (uint32_t y = step * uint32_t(workers.size() + 1); y < height; y += step)
      band(y, std::min(height, y + step));
  }
  band(0, std::min(height, step));
  for (std::thread& t : workers)
    t.join();
}

TransformRef transformFor(const Profile& from, const Profile& to, uint32_t inFormat, uint32_t outFormat) {
  const Key key{from.id(), to.id(), inFormat, outFormat};
  Cache& cache = TheCache();
  std::lock_guard lock(cache.mutex);
  for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
    if (it->first == key) {
      cache.entries.splice(cache.entries.begin(), cache.entries, it);
      return it->second;
    }
  }
  // Made under the lock: lcms2 reads a profile's tags on first use.
  cmsUInt32Number flags = HasAlpha(inFormat) && HasAlpha(outFormat) ? cmsFLAGS_COPY_ALPHA : 0;
  cmsHTRANSFORM handle =
      cmsCreateTransform(from.handle(), inFormat, to.handle(), outFormat, INTENT_PERCEPTUAL, flags);
  if (!handle) return nullptr;
  ++gMade;
  auto made = std::make_shared<const Transform>(handle);
  cache.entries.emplace_front(key, made);
  if (cache.entries.size() > kCacheEntries) cache.entries.pop_back();
  return made;
}

uint64_t transformsMade() {
  return gMade.load();
}

}  // namespace colour
