// The resampler. Weights are computed once per destination column and row
// (14-bit fixed point, summing exactly to one); each destination row is the
// vertical combination of its source rows (into 16 bits with 6 fractional
// bits) followed by the horizontal one, so a row needs no more memory than
// one source row, and rows are independent: they run in bands on the
// drawing workers.
#include "coregraphics/Resample.h"

#include "coregraphics/Memory.h"
#include "support/Workers.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace cg {

namespace {

constexpr int kWeightBits = 14;
constexpr int kMidBits = 6;  // fractional bits of the intermediate row

double Sinc(double x) {
  if (x == 0) return 1;
  const double px = M_PI * x;
  return std::sin(px) / px;
}

double KernelAt(ResampleKernel kernel, double d) {
  d = std::fabs(d);
  if (kernel == ResampleKernel::Linear) return d < 1 ? 1 - d : 0;
  return d < 3 ? Sinc(d) * Sinc(d / 3) : 0;
}

double Support(ResampleKernel kernel) {
  return kernel == ResampleKernel::Linear ? 1 : 3;
}

// The taps of every destination pixel of one axis: `first` source index and
// `count` weights starting at `offsets[i]` in `weights`.
struct Taps {
  std::vector<int> first, count;
  std::vector<size_t> offsets;
  std::vector<int16_t> weights;
  int lo = 0, hi = 0;  // the source indices any tap reaches, [lo, hi)
};

Taps MakeTaps(int outCount, int inCount, AxisMap map, ResampleKernel kernel) {
  Taps t;
  t.first.resize(size_t(outCount));
  t.count.resize(size_t(outCount));
  t.offsets.resize(size_t(outCount));
  const double footprint = std::max(1.0, std::fabs(map.scale));
  const double support = Support(kernel) * footprint;
  t.lo = inCount, t.hi = 0;
  std::vector<double> w;
  for (int i = 0; i < outCount; ++i) {
    const double centre = map.scale * (i + 0.5) + map.offset;
    // Taps outside the source fold onto its edge pixels.
    const int k0 = int(std::floor(centre - support - 0.5)), k1 = int(std::ceil(centre + support - 0.5));
    const int first = std::clamp(k0, 0, inCount - 1), last = std::clamp(k1, 0, inCount - 1);
    w.assign(size_t(last - first + 1), 0.0);
    double sum = 0;
    for (int k = k0; k <= k1; ++k) {
      const double v = KernelAt(kernel, (k + 0.5 - centre) / footprint);
      w[size_t(std::clamp(k, 0, inCount - 1) - first)] += v;
      sum += v;
    }
    if (sum == 0) {  // only where the kernel has no weight at all: take the nearest
      std::fill(w.begin(), w.end(), 0.0);
      w[size_t(std::clamp(int(std::floor(centre)), first, last) - first)] = 1, sum = 1;
    }
    t.first[size_t(i)] = first;
    t.count[size_t(i)] = last - first + 1;
    t.offsets[size_t(i)] = t.weights.size();
    // Rounded weights, the rounding error given to the largest so that a
    // flat area stays exactly flat.
    int total = 0;
    size_t largest = 0;
    for (size_t k = 0; k < w.size(); ++k) {
      const int q = int(std::lround(w[k] / sum * (1 << kWeightBits)));
      t.weights.push_back(int16_t(q));
      total += q;
      if (std::fabs(w[k]) > std::fabs(w[largest])) largest = k;
    }
    t.weights[t.offsets[size_t(i)] + largest] += int16_t((1 << kWeightBits) - total);
    t.lo = std::min(t.lo, first), t.hi = std::max(t.hi, last + 1);
  }
  return t;
}

uint8_t Clamp8(int v) {
  return uint8_t(std::clamp(v, 0, 255));
}

// One destination row: the vertical pass over the source rows the row's
// taps name, for the columns [lo, hi) that the horizontal taps reach, then
// the horizontal pass.
template <int Channels>
void ResampleRow(const uint8_t* bits, size_t stride, const Taps& tx, const Taps& ty, int j, int alphaIndex,
                 bool opaque, int32_t* acc, int16_t* mid, uint8_t* out) {
  const size_t lo = size_t(tx.lo) * Channels, hi = size_t(tx.hi) * Channels;
  std::fill(acc + lo, acc + hi, 0);
  const int16_t* wy = &ty.weights[ty.offsets[size_t(j)]];
  const uint8_t* first = bits + size_t(ty.first[size_t(j)]) * stride;
  const int count = ty.count[size_t(j)];
  int k = 0;
  // Four source rows per sweep of the accumulator: it is the memory
  // traffic, not the multiplications, that costs.
  for (; k + 4 <= count; k += 4) {
    const uint8_t *r0 = first + size_t(k) * stride, *r1 = r0 + stride, *r2 = r1 + stride, *r3 = r2 + stride;
    const int32_t w0 = wy[k], w1 = wy[k + 1], w2 = wy[k + 2], w3 = wy[k + 3];
    for (size_t i = lo; i < hi; ++i)
      acc[i] += w0 * int32_t(r0[i]) + w1 * int32_t(r1[i]) + w2 * int32_t(r2[i]) + w3 * int32_t(r3[i]);
  }
  for (; k < count; ++k) {
    const uint8_t* row = first + size_t(k) * stride;
    const int32_t w = wy[k];
    for (size_t i = lo; i < hi; ++i)
      acc[i] += w * int32_t(row[i]);
  }
  constexpr int shift = kWeightBits - kMidBits;
  for (size_t i = lo; i < hi; ++i)
    mid[i] = int16_t(std::clamp((acc[i] + (1 << (shift - 1))) >> shift, -32768, 32767));

  const int outCount = int(tx.first.size());
  constexpr int outShift = kWeightBits + kMidBits;
  constexpr int32_t half = 1 << (outShift - 1);
  for (int i = 0; i < outCount; ++i) {
    const int16_t* wx = &tx.weights[tx.offsets[size_t(i)]];
    const int16_t* src = mid + size_t(tx.first[size_t(i)]) * Channels;
    int32_t sum[Channels] = {};
    for (int k = 0; k < tx.count[size_t(i)]; ++k)
      for (int c = 0; c < Channels; ++c)
        sum[c] += int32_t(wx[k]) * src[size_t(k) * Channels + size_t(c)];
    uint8_t* p = out + size_t(i) * Channels;
    if constexpr (Channels == 1) {
      p[0] = Clamp8((sum[0] + half) >> outShift);
    } else {
      const int a = opaque ? 255 : Clamp8((sum[alphaIndex] + half) >> outShift);
      for (int c = 0; c < Channels; ++c)
        p[c] = c == alphaIndex ? uint8_t(a) : uint8_t(std::clamp((sum[c] + half) >> outShift, 0, a));
    }
  }
}

}  // namespace

PixmanImage Resample(pixman_image_t* source, int w, int h, AxisMap x, AxisMap y, ResampleKernel kernel) {
  if (!source || w <= 0 || h <= 0) return nullptr;
  if (!std::isfinite(x.scale) || !std::isfinite(x.offset) || !std::isfinite(y.scale) ||
      !std::isfinite(y.offset) || x.scale == 0 || y.scale == 0)
    return nullptr;
  const int sw = pixman_image_get_width(source), sh = pixman_image_get_height(source);
  if (sw <= 0 || sh <= 0) return nullptr;

  // The formats read as they are; any other is converted first. Filtering
  // treats every channel alike, so the order of the colours plays no part.
  const pixman_format_code_t format = pixman_image_get_format(source);
  pixman_format_code_t outFormat = PIXMAN_a8r8g8b8;
  int alphaIndex = 3;  // the byte of a 32-bit pixel (little-endian) that holds alpha
  bool opaque = false;
  PixmanImage converted;
  switch (format) {
    case PIXMAN_a8:
    case PIXMAN_a8r8g8b8:
    case PIXMAN_a8b8g8r8:
      outFormat = format;
      break;
    case PIXMAN_b8g8r8a8:
    case PIXMAN_r8g8b8a8:
      outFormat = format, alphaIndex = 0;
      break;
    case PIXMAN_x8r8g8b8:
    case PIXMAN_x8b8g8r8:
      outFormat = format == PIXMAN_x8r8g8b8 ? PIXMAN_a8r8g8b8 : PIXMAN_a8b8g8r8;
      opaque = true;
      break;
    case PIXMAN_b8g8r8x8:
    case PIXMAN_r8g8b8x8:
      outFormat = format == PIXMAN_b8g8r8x8 ? PIXMAN_b8g8r8a8 : PIXMAN_r8g8b8a8;
      alphaIndex = 0, opaque = true;
      break;
    default:
      converted = NewImage(PIXMAN_a8r8g8b8, sw, sh);
      if (!converted) return nullptr;
      pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, converted.get(), 0, 0, 0, 0, 0, 0, sw, sh);
      source = converted.get();
      break;
  }
  const int channels = outFormat == PIXMAN_a8 ? 1 : 4;
  const auto* bits = reinterpret_cast<const uint8_t*>(pixman_image_get_data(source));
  const size_t stride = size_t(pixman_image_get_stride(source));
  if (!bits) return nullptr;

  const Taps tx = MakeTaps(w, sw, x, kernel), ty = MakeTaps(h, sh, y, kernel);
  PixmanImage out = NewImage(outFormat, w, h);
  if (!out) return nullptr;
  auto* outBits = reinterpret_cast<uint8_t*>(pixman_image_get_data(out.get()));
  const size_t outStride = size_t(pixman_image_get_stride(out.get()));

  // Bands of rows sized so that each carries a fair share of work.
  const size_t rowWork = size_t(tx.hi - tx.lo) * size_t(ty.count[0]) + size_t(w) * size_t(tx.count[0]);
  const size_t grain = std::max<size_t>(1, (size_t(1) << 18) / std::max<size_t>(rowWork, 1));
  std::atomic<bool> failed{false};
  support::parallelFor(size_t(h), grain, [&](size_t begin, size_t end) {
    const size_t n = size_t(sw) * size_t(channels);
    std::unique_ptr<int32_t[]> acc(new (std::nothrow) int32_t[n]);
    std::unique_ptr<int16_t[]> mid(new (std::nothrow) int16_t[n]);
    if (!acc || !mid) {
      failed = true;
      return;
    }
    for (size_t j = begin; j < end; ++j) {
      uint8_t* row = outBits + j * outStride;
      if (channels == 1)
        ResampleRow<1>(bits, stride, tx, ty, int(j), 0, false, acc.get(), mid.get(), row);
      else
        ResampleRow<4>(bits, stride, tx, ty, int(j), alphaIndex, opaque, acc.get(), mid.get(), row);
    }
  });
  if (failed) return nullptr;
  return out;
}

}  // namespace cg
