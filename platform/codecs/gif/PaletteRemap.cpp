#include "codecs/gif/PaletteRemap.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "codecs/Parallel.h"

namespace codecs::gif_pvt {

namespace {

constexpr uint8_t kOpaqueEnough = 128;
constexpr unsigned kCells = 32 * 32 * 32;
constexpr int kCellSide = 8;
constexpr unsigned kCoarseCells = 16 * 16 * 16;
constexpr int kCoarseSide = 16;
// Error diffusion's fixed point: errors are kept in 1 / 2^kUnitBits of a
// level, and each of the 16 parts of the kernel carries kShare units per
// level of error.
constexpr int kUnitBits = 9;
constexpr int kHalfUnit = 1 << (kUnitBits - 1);
constexpr int kShare = 14;

// Writes to `into` those of the `count` entries at `from` that can be
// nearest to some colour of the cube of `side` levels from `low`, and
// gives how many.
unsigned keepPossible(const PaletteCells& p, const int low[3], int side, const uint8_t* from, size_t count,
                      uint8_t* into) {
  // The nearest entry to any point of the cell is no farther from that
  // point than the entry whose farthest corner is nearest; an entry whose
  // nearest point of the cell is farther than that can never win.
  int bound = INT32_MAX;
  int nearestPoint[256];
  for (size_t n = 0; n < count; ++n) {
    const uint8_t i = from[n];
    const int v[3] = {p.r[i], p.g[i], p.b[i]};
    int nearest = 0, farthest = 0;
    for (int k = 0; k < 3; ++k) {
      const int lo = low[k], hi = low[k] + side - 1;
      const int inside = v[k] < lo ? lo - v[k] : v[k] > hi ? v[k] - hi : 0;
      const int outside = std::max(std::abs(v[k] - lo), std::abs(v[k] - hi));
      nearest += inside * inside;
      farthest += outside * outside;
    }
    nearestPoint[n] = nearest;
    bound = std::min(bound, farthest);
  }
  unsigned kept = 0;
  for (size_t n = 0; n < count; ++n)
    if (nearestPoint[n] <= bound) into[kept++] = from[n];
  return kept;
}

uint8_t clampSample(int v) {
  return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

}  // namespace

PaletteCells::PaletteCells(const PaletteEntry* palette, unsigned count)
    : lists_(new uint8_t[size_t(kCoarseCells) * 256]), counts_(new std::atomic<uint16_t>[kCoarseCells]) {
  for (unsigned i = 0; i < count && i < 256; ++i) {
    r[i] = palette[i].r, g[i] = palette[i].g, b[i] = palette[i].b;
    if (palette[i].a >= kOpaqueEnough) opaque_.push_back(uint8_t(i));
  }
  if (opaque_.empty()) opaque_.push_back(0);
  for (unsigned c = 0; c < kCoarseCells; ++c)
    counts_[c].store(0, std::memory_order_relaxed);
}

const uint8_t* PaletteCells::candidates(unsigned cell, unsigned& count) const {
  uint8_t* list = &lists_[size_t(cell) * 256];
  count = counts_[cell].load(std::memory_order_acquire);
  if (count == 0) {
    std::lock_guard<std::mutex> hold(filling_);
    count = counts_[cell].load(std::memory_order_relaxed);
    if (count == 0) {
      const int low[3] = {int(cell >> 8) * kCoarseSide, int(cell >> 4 & 15) * kCoarseSide,
                          int(cell & 15) * kCoarseSide};
      count = keepPossible(*this, low, kCoarseSide, opaque_.data(), opaque_.size(), list);
      counts_[cell].store(uint16_t(count), std::memory_order_release);
    }
  }
  return list;
}

NearestEntry::NearestEntry(const PaletteCells& cells)
    : cells_(cells), cellStart_(kCells, 0), cellCount_(kCells, 0) {}

void NearestEntry::fill(unsigned cell) {
  // Whatever can be nearest somewhere in a cell can be nearest somewhere in
  // the coarse cell around it, so the cell looks only at the coarse cell's
  // few candidates.
  const unsigned r = cell >> 10, g = cell >> 5 & 31, b = cell & 31;
  unsigned coarseCount = 0;
  const uint8_t* coarse = cells_.candidates((r >> 1) << 8 | (g >> 1) << 4 | (b >> 1), coarseCount);
  const int low[3] = {int(r) * kCellSide, int(g) * kCellSide, int(b) * kCellSide};
  cellStart_[cell] = uint32_t(candidates_.size());
  candidates_.resize(candidates_.size() + coarseCount);
  const unsigned kept =
      keepPossible(cells_, low, kCellSide, coarse, coarseCount, &candidates_[cellStart_[cell]]);
  candidates_.resize(cellStart_[cell] + kept);
  cellCount_[cell] = uint16_t(kept);
}

void refinePalette(const uint8_t* pixels, size_t pixelCount, PaletteEntry* palette, unsigned count) {
  const PaletteCells cells(palette, count);
  NearestEntry nearest(cells);
  uint64_t sum[256][3] = {};
  uint64_t members[256] = {};
  for (const uint8_t* p = pixels; p != pixels + pixelCount * 4; p += 4) {
    if (p[3] < kOpaqueEnough) continue;
    const uint8_t i = nearest.find(p[0], p[1], p[2]);
    sum[i][0] += p[0], sum[i][1] += p[1], sum[i][2] += p[2];
    ++members[i];
  }
  for (unsigned i = 0; i < count && i < 256; ++i) {
    if (!members[i] || palette[i].a < kOpaqueEnough) continue;
    const uint64_t half = members[i] / 2;
    palette[i].r = uint8_t((sum[i][0] + half) / members[i]);
    palette[i].g = uint8_t((sum[i][1] + half) / members[i]);
    palette[i].b = uint8_t((sum[i][2] + half) / members[i]);
  }
}

namespace {

// Rows [begin, end) of remapToPalette, starting without error. `rows` is
// this thread's room for the errors.
void remapRows(const Bitmap& rgba, const PaletteEntry* palette, NearestEntry& nearest, uint8_t clear,
               bool dither, uint32_t begin, uint32_t end, uint8_t* indices, std::vector<int>& rows) {
  const uint32_t width = rgba.width;
  if (!dither) {
    for (uint32_t y = begin; y < end; ++y) {
      const uint8_t* p = rgba.row(y);
      uint8_t* out = indices + size_t(y) * width;
      for (uint32_t x = 0; x < width; ++x, p += 4)
        out[x] = p[3] < kOpaqueEnough ? clear : nearest.find(p[0], p[1], p[2]);
    }
    return;
  }
  // Errors in 1/512 of a level, for this row and the next, with a spare
  // pixel at either end so the kernel needs no edge tests. Weights 7, 3, 5
  // and 1 times kShare sum to 224 of 512: 7/16 of the error is passed on.
  const size_t rowLength = (size_t(width) + 2) * 3;
  rows.assign(2 * rowLength, 0);
  int* here = rows.data();
  int* below = here + rowLength;
  for (uint32_t y = begin; y < end; ++y) {
    const bool backwards = y & 1;
    const int step = backwards ? -1 : 1;
    std::fill(below, below + rowLength, 0);
    const uint8_t* src = rgba.row(y);
    uint8_t* out = indices + size_t(y) * width;
    for (uint32_t n = 0; n < width; ++n) {
      const uint32_t x = backwards ? width - 1 - n : n;
      const uint8_t* p = src + size_t(x) * 4;
      if (p[3] < kOpaqueEnough) {
        out[x] = clear;  // neither takes error nor passes any on
        continue;
      }
      int* e = here + (size_t(x) + 1) * 3;
      const int r = clampSample(p[0] + ((e[0] + kHalfUnit) >> kUnitBits));
      const int g = clampSample(p[1] + ((e[1] + kHalfUnit) >> kUnitBits));
      const int b = clampSample(p[2] + ((e[2] + kHalfUnit) >> kUnitBits));
      const uint8_t i = nearest.find(r, g, b);
      out[x] = i;
      const int error[3] = {r - palette[i].r, g - palette[i].g, b - palette[i].b};
      int* ahead = e + step * 3;
      int* under = below + (size_t(x) + 1) * 3;
      for (int k = 0; k < 3; ++k) {
        const int share = kShare * error[k];
        ahead[k] += 7 * share;
        under[k - step * 3] += 3 * share;
        under[k] += 5 * share;
        under[k + step * 3] += share;
      }
    }
    std::swap(here, below);
  }
}

}  // namespace

void remapToPalette(const Bitmap& rgba, const PaletteEntry* palette, unsigned count, int transparent,
                    bool dither, uint8_t* indices) {
  const PaletteCells cells(palette, count);
  const uint8_t clear = uint8_t(transparent < 0 ? 0 : transparent);
  const size_t bands = (size_t(rgba.height) + kRemapBand - 1) / kRemapBand;
  const unsigned threads = unsigned(std::min<size_t>(usableCpus(), bands));
  // Each thread keeps its own cell cache and error rows across the bands it
  // takes.
  std::atomic<size_t> nextBand{0};
  std::atomic<bool> failed{false};
  parallelFor(threads, threads, [&](size_t) {
    try {
      NearestEntry nearest(cells);
      std::vector<int> rows;
      for (size_t band; (band = nextBand.fetch_add(1, std::memory_order_relaxed)) < bands;) {
        const uint32_t begin = uint32_t(band * kRemapBand);
        const uint32_t end = std::min(rgba.height, begin + kRemapBand);
        remapRows(rgba, palette, nearest, clear, dither, begin, end, indices, rows);
      }
    } catch (const std::bad_alloc&) {
      failed = true;
    }
  });
  if (failed) throw std::bad_alloc();
}

}  // namespace codecs::gif_pvt
