// The process's workers: long per-row work (resampling a large image, and
// the codecs' jobs through codecs/Parallel.h) is split into bands that run
// at once on a small pool of threads, the calling thread taking bands too.
#pragma once

#include <cstddef>
#include <functional>

namespace cg {

// Calls band(begin, end) over [0, count) in bands of at least `grain`
// items, on the pool's threads and the caller's, and returns when every band
// is done. Small jobs run on the calling thread alone. `band` must not
// throw.
void ParallelFor(size_t count, size_t grain, const std::function<void(size_t, size_t)>& band);

}  // namespace cg
