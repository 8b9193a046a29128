// The process's workers: long per-row work (resampling a large image,
// converting its colour, the codecs' jobs through codecs/Parallel.h) is
// split into bands that run at once on a small pool of long-lived threads,
// the calling thread taking bands too; no job starts threads of its own.
#pragma once

#include <cstddef>
#include <functional>

namespace support {

// Calls band(begin, end) over [0, count) in bands of at least `grain`
// items, on the pool's threads and the caller's, and returns when every band
// is done. Small jobs run on the calling thread alone. `band` must not
// throw.
void parallelFor(size_t count, size_t grain, const std::function<void(size_t, size_t)>& band);

}  // namespace support
