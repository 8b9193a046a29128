// Mapping 8-bit RGBA pixels to a palette of at most 256 colours: the
// nearest entry by squared RGB distance, with or without error diffusion.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "codecs/Bitmap.h"

namespace codecs::gif_pvt {

struct PaletteEntry {
  uint8_t r, g, b, a;
};

// The nearest opaque entry of a palette to an RGB colour, exactly. The
// colour cube is cut into 32 x 32 x 32 cells; the first lookup in a cell
// keeps the entries that can be nearest to some colour in it (those no
// farther from the cell than the farthest point of the cell is from the
// best entry), so later lookups compare a handful of entries, not all.
// Not to be shared between threads: lookups fill the cells.
class NearestEntry {
 public:
  // Entries with alpha below half are never chosen; with none opaque,
  // every lookup gives entry 0.
  NearestEntry(const PaletteEntry* palette, unsigned count);
  uint8_t find(int r, int g, int b) {
    const unsigned cell = unsigned(r >> 3) << 10 | unsigned(g >> 3) << 5 | unsigned(b >> 3);
    if (cellCount_[cell] == 0) fill(cell);
    const uint8_t* c = &candidates_[cellStart_[cell]];
    const uint8_t* const end = c + cellCount_[cell];
    // Distance and index in one key: the smallest key is the nearest entry
    // (the lowest index on a tie), found without a branch to mispredict.
    uint32_t best = UINT32_MAX;
    for (; c != end; ++c) {
      const int dr = r - r_[*c], dg = g - g_[*c], db = b - b_[*c];
      best = std::min(best, uint32_t(dr * dr + dg * dg + db * db) << 8 | *c);
    }
    return uint8_t(best);
  }

 private:
  void fill(unsigned cell);
  // Appends to `into` those of the `count` entries at `from` that can be
  // nearest to some colour of the cube of `side` levels from `low`.
  void keepPossible(const int low[3], int side, const uint8_t* from, size_t count,
                    std::vector<uint8_t>& into) const;
  std::vector<uint8_t> opaque_;  // the entries that may be chosen
  int r_[256] = {}, g_[256] = {}, b_[256] = {};
  std::vector<uint32_t> cellStart_;
  std::vector<uint16_t> cellCount_;  // 0: not filled yet
  std::vector<uint8_t> candidates_;
  // The same for 16 x 16 x 16 coarse cells, from which the cells are filled.
  std::vector<uint32_t> coarseStart_;
  std::vector<uint16_t> coarseCount_;
  std::vector<uint8_t> coarseCandidates_;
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
// adding much less noise to detail than full diffusion.
void remapToPalette(const Bitmap& rgba, const PaletteEntry* palette, unsigned count, int transparent,
                    bool dither, uint8_t* indices);

}  // namespace codecs::gif_pvt
