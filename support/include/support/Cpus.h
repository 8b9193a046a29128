// How many CPUs this process may use: its affinity, not the machine's size,
// so that a process held to two CPUs splits work in two.
#pragma once

#include <sched.h>

namespace support {

// At least 1.
inline unsigned usableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? unsigned(count) : 1;
}

}  // namespace support
