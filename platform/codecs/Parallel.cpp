#include "codecs/Parallel.h"

#include <support/Cpus.h>

#include <system_error>

#include "support/Workers.h"

namespace codecs {

unsigned usableCpus() {
  return support::usableCpus();
}

void onThreads(unsigned threads, const std::function<void()>& work) {
  try {
    // One band per thread; each copy of `work` drains the caller's counter.
    support::parallelFor(threads, 1, [&](size_t begin, size_t end) {
      for (; begin < end; ++begin)
        work();
    });
  } catch (const std::system_error&) {
    // The workers could not be started (nothing was handed to them): this
    // thread does it all.
    work();
  }
}

}  // namespace codecs
