/*
 * Forwards the CPU count to the support library, whose header stays out of Parallel.h.
 */
#include "codecs/Parallel.h"

#include <support/Cpus.h>

namespace codecs {

unsigned usableCpus() {
  return support::usableCpus();
}

}  // namespace codecs
