// Linked into every fuzzer that decodes images: each decode is held to
// 1 GiB instead of the default quarter of physical memory, so that a
// legitimately large image and the copies made of it stay well under
// libFuzzer's memory limit, and an out-of-memory report is a finding rather
// than the size of the machine.
#include <cstdint>

#include "support/DecodedBytes.h"

namespace {

const bool kLimited = (support::setDecodedByteLimit(std::uint64_t(1) << 30), true);

}  // namespace
