// Failures a test can ask for: a call that would work fails as it does when
// memory runs out, so that its caller's handling of the failure is tested
// through the real code. Switched off (always, outside such tests) a call
// pays one relaxed atomic load.
#pragma once

#include <cstdint>

namespace cg {

enum class Failing : uint8_t {
  imageWithMask,  // CGImageCreateWithMask gives null
};

// From now on `call` fails while `fail` is true. Process-wide.
void SetFailing(Failing call, bool fail);

// How many times `call` has failed so, since the process started.
uint64_t TimesFailed(Failing call);

// For the calls themselves: whether to fail now (counting it when so).
bool FailsNow(Failing call);

}  // namespace cg
