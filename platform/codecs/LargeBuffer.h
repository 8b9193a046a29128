// Whole-image buffers. The kernel hands a fresh buffer out one 4 KiB page
// fault at a time, which for a decoded photograph costs more than the
// codec; a buffer reserved here asks for transparent huge pages first.
//
// A large buffer given back with keepLarge() is kept, already faulted in,
// for the next reserveLarge() of about its size. Without that, a job's
// buffers on a worker thread go back to the kernel when the job ends: the
// worker's malloc arena holds nothing else, so its free top grows past the
// trim threshold and is returned, and the next job faults it in again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace codecs {

// Reserves `bytes` in `buffer` (which must be empty) and, for a large one,
// asks the kernel to back it with huge pages, or hands it a kept buffer
// of about that capacity. Throws what reserve throws.
void reserveLarge(std::vector<uint8_t>& buffer, size_t bytes);

// Takes `buffer` over when it is large, to keep for a later reserveLarge
// (a few at most, the oldest given up first; all of them when a large
// reservation finds none of its size); a small one is freed.
void keepLarge(std::vector<uint8_t>&& buffer) noexcept;

}  // namespace codecs
