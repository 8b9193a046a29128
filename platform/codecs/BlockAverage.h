// Averages over whole blocks of pixels, taken row by row as a decoder reads
// them: a thumbnail of a large image then needs neither the full image in
// memory nor a wide filter over all of it, and the caller's own filter
// finishes the reduction from a few times the size it draws.
#pragma once

#include <cstdint>
#include <vector>

#include "codecs/Bitmap.h"

namespace codecs {

// How many times the pixels drawn a block reduction leaves the caller's
// filter: blocks of 5 before a Lanczos-3 stage of 2 already lose a dB
// against the exact reduction.
inline constexpr double kBlockRoom = 2.5;

// The block side for an image of `width` x `height` that is to be drawn
// with `maxPixelSize` pixels on its longer side: the largest that still
// leaves the caller kBlockRoom times that many (a side dividing both
// extents when one is near), or 1 when no block reduction helps.
uint32_t blockFactor(uint32_t width, uint32_t height, uint32_t maxPixelSize);

// Folds 8-bit source rows, top to bottom, into a bitmap of
// ceil(width / k) x ceil(height / k) pixels, each the mean of its k x k
// block; blocks cut by the right or bottom edge average what they hold.
// Colour under alpha (the last sample) is weighted by it, so transparent
// pixels lend no colour.
class BlockAverager {
 public:
  // Sets `out` up (8-bit, the layout's samples, alpha and model) for an
  // image of layout.width x layout.height; what allocate() returns.
  Result start(Bitmap& out, const Layout& layout, uint32_t k, uint64_t maxPixels = kAnyPixelCount);
  // The next source row, layout.width pixels of packed samples.
  void addRow(const uint8_t* row);

 private:
  void emit();

  Bitmap* out_ = nullptr;
  uint32_t width_ = 0, height_ = 0, channels_ = 0, k_ = 1;
  bool alpha_ = false;
  uint32_t rowsIn_ = 0;  // source rows summed into the pending block row
  uint32_t outRow_ = 0;
  // Column sums of the pending block row: 16-bit while they cannot
  // overflow (opaque, k <= 257), else 32-bit; colour weighted by alpha.
  std::vector<uint16_t> narrow_;
  std::vector<uint32_t> wide_;
};

}  // namespace codecs
