// Mapping 8-bit RGBA pixels to a palette of at most 256 colours: the
// nearest entry by squared RGB distance, with or without error diffusion.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "codecs/Bitmap.h"

namespace codecs::gif_pvt {

struct PaletteEntry {
  uint8_t r, g, b, a;
};

// What every lookup in one palette shares: its entries, and for each of
// 16 x 16 x 16 coarse cells of the colour cube the entries that can be
// nearest to some colour in it (those no farther from the cell than the
// farthest point of the cell is from the best entry). A coarse cell is
// filled on first use; lookups may run on several threads at once.
class PaletteCells {
 public:
  // Entries with alpha below half are never chosen; with none opaque,
  // every lookup gives entry 0.
  PaletteCells(const PaletteEntry* palette, unsigned count);
  // The candidates of coarse cell `cell` (r, g and b over 16, 4 bits each).
  const uint8_t* candidates(unsigned cell, unsigned& count) const;
  int r[256] = {}, g[256] = {}, b[256] = {};

 private:
  std::vector<uint8_t> opaque_;                      // the entries that may be chosen
  std::unique_ptr<uint8_t[]> lists_;                 // 256 places for each coarse cell
  std::unique_ptr<std::atomic<uint16_t>[]> counts_;  // 0 until the cell is filled
  mutable std::mutex filling_;
};

// The nearest opaque entry of a palette to an RGB colour, exactly. The
// first lookup in one of 32 x 32 x 32 cells keeps those of its coarse
// cell's candidates that can be nearest in it, so later lookups compare a
// handful of entries, not all. One per thread: lookups fill its cells.
class NearestEntry {
 public:
  explicit NearestEntry(const PaletteCells& cells);
  uint8_t find(int r, int g, int b) {
    const unsigned cell = unsigned(r >> 3) << 10 | unsigned(g >> 3) << 5 | unsigned(b >> 3);
    if (cellCount_[cell] == 0) fill(cell);
    const uint8_t* c = &candidates_[cellStart_[cell]];
    const uint8_t* const end = c + cellCount_[cell];
    // Distance and index in one key: the smallest key is the nearest entry
    // (the lowest index on a tie), found without a branch to mispredict.
    uint32_t best = UINT32_MAX;
    for (; c != end; ++c) {
      const int dr = r - cells_.r[*c], dg = g - cells_.g[*c], db = b - cells_.b[*c];
      best = std::min(best, uint32_t(dr * dr + dg * dg + db * db) << 8 | *c);
    }
    return uint8_t(best);
  }

 private:
  void fill(unsigned cell);
  const PaletteCells& cells_;
  std::vector<uint32_t> cellStart_;
  std::vector<uint16_t> cellCount_;  // 0: not filled yet
  std::vector<uint8_t> candidates_;
};

// Moves every opaque entry to the mean of the opaque pixels among `pixels`
// (packed 8-bit RGBA) nearest to it: one k-means step, which fits a palette
// to the pixels it is used on. Entries no pixel is nearest to stay.
void refinePalette(const uint8_t* pixels, size_t pixelCount, PaletteEntry* palette, unsigned count);

// The index of the palette entry for every pixel of `rgba` (8-bit RGBA,
// alpha 0 or 255), rows packed into `indices`. Transparent pixels take
// `transparent`; opaque ones the nearest opaque entry, after adding 7/16 of
// the error of their neighbours (serpentine Floyd-Steinberg) when `dither`
// is set. This part of the error still keeps gradients free of bands while
// adding much less noise to detail than full diffusion. The rows are mapped
// in bands of kRemapBand rows, each starting without error, on as many
// threads as the process has CPUs; the result does not depend on how many.
// Throws std::bad_alloc when out of memory, as refinePalette does.
constexpr uint32_t kRemapBand = 128;
void remapToPalette(const Bitmap& rgba, const PaletteEntry* palette, unsigned count, int transparent,
                    bool dither, uint8_t* indices);

}  // namespace codecs::gif_pvt
