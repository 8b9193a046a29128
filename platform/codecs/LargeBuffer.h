// Whole-image buffers. The kernel hands a fresh buffer out one 4 KiB page
// fault at a time, which for a decoded photograph costs more than the
// codec; a buffer reserved here asks for transparent huge pages first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace codecs {

// Reserves `bytes` in `buffer` (which must be empty) and, for a large one,
// asks the kernel to back it with huge pages. Throws what reserve throws.
void reserveLarge(std::vector<uint8_t>& buffer, size_t bytes);

}  // namespace codecs
