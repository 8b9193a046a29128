// Block averaging. The column sums of the pending block row are the only
// state; a block row is written out once its k source rows (or the last
// rows of the image) are in.
#include "codecs/BlockAverage.h"
#include "support/DecodedBytes.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace codecs {

namespace {

// 32-bit colour sums weighted by 8-bit alpha stay exact up to this side.
constexpr uint32_t kLargestBlock = 4096;
// 16-bit sums of opaque samples stay exact up to 257 rows.
constexpr uint32_t kLargestNarrowBlock = 257;

// sums[i] += row[i], sixteen samples at a time.
void addNarrow(uint16_t* sums, const uint8_t* row, size_t n) {
  size_t i = 0;
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    auto* s = reinterpret_cast<__m128i*>(sums + i);
    _mm_storeu_si128(s, _mm_add_epi16(_mm_loadu_si128(s), _mm_unpacklo_epi8(v, zero)));
    _mm_storeu_si128(s + 1, _mm_add_epi16(_mm_loadu_si128(s + 1), _mm_unpackhi_epi8(v, zero)));
  }
  for (; i < n; ++i)
    sums[i] = uint16_t(sums[i] + row[i]);
}

}  // namespace

uint32_t blockFactor(uint32_t width, uint32_t height, uint32_t maxPixelSize) {
  if (maxPixelSize == 0) return 1;
  const double longer = std::max(width, height);
  const uint64_t largest =
      std::min<uint64_t>(uint64_t(std::floor(longer / (kBlockRoom * maxPixelSize))), kLargestBlock);
  if (largest < 2) return 1;
  // A side that divides both extents keeps the reduced image's pixels
  // exactly on the source's grid; a little more room is cheap.
  for (uint64_t k = largest; k >= std::max<uint64_t>(2, (largest * 3 + 3) / 4); --k)
    if (width % k == 0 && height % k == 0) return uint32_t(k);
  return uint32_t(largest);
}

Result BlockAverager::start(Bitmap& out, const Layout& layout, uint32_t k, uint64_t maxPixels) {
  if (k < 1 || k > kLargestBlock || layout.bitsPerSample != 8 || layout.planar ||
      layout.samplesPerPixel < 1 || layout.samplesPerPixel > 5 || layout.width == 0 || layout.height == 0)
    return Result::invalidArgument;
  Layout reduced = layout;
  reduced.width = (layout.width + k - 1) / k;
  reduced.height = (layout.height + k - 1) / k;
  const size_t n = size_t(layout.width) * layout.samplesPerPixel;
  const bool narrow = !layout.hasAlpha && k <= kLargestNarrowBlock;
  // The column sums count against the decode as the pixels do.
  if (!support::reserveDecodedBytes(uint64_t(n) * (narrow ? sizeof(uint16_t) : sizeof(uint32_t))))
    return Result::tooLarge;
  if (Result r = allocate(out, reduced, maxPixels); r != Result::ok) return r;
  out_ = &out;
  width_ = layout.width, height_ = layout.height, channels_ = layout.samplesPerPixel, k_ = k;
  alpha_ = layout.hasAlpha;
  rowsIn_ = 0, outRow_ = 0;
  narrow_.clear(), wide_.clear();
  if (narrow)
    narrow_.assign(n, 0);
  else
    wide_.assign(n, 0);
  return Result::ok;
}

void BlockAverager::addRow(const uint8_t* row) {
  if (!out_ || outRow_ >= out_->height) return;
  const size_t n = size_t(width_) * channels_;
  if (!narrow_.empty()) {
    addNarrow(narrow_.data(), row, n);
  } else if (!alpha_) {
    for (size_t i = 0; i < n; ++i)
      wide_[i] += row[i];
  } else {
    const uint32_t a = channels_ - 1;
    for (size_t p = 0; p < n; p += channels_) {
      const uint32_t alpha = row[p + a];
      for (uint32_t c = 0; c < a; ++c)
        wide_[p + c] += row[p + c] * alpha;
      wide_[p + a] += alpha;
    }
  }
  const uint32_t y = outRow_ * k_ + ++rowsIn_;
  if (rowsIn_ == k_ || y == height_) emit();
}

namespace {

// One block row from its column sums: `channels` samples a pixel, blocks of
// k columns, each summed over `rows` source rows. Alpha-weighted colour
// when `alpha`.
template <class Sum, uint32_t Channels>
void averageBlocks(const Sum* sums, uint32_t width, uint32_t k, uint32_t rows, bool alpha, uint8_t* to) {
  constexpr uint32_t a = Channels - 1;
  const uint32_t outWidth = (width + k - 1) / k;
  for (uint32_t ox = 0, x = 0; ox < outWidth; ++ox) {
    const uint32_t end = std::min(x + k, width);
    const uint64_t count = uint64_t(end - x) * rows;
    uint64_t total[Channels] = {};
    for (; x < end; ++x)
      for (uint32_t c = 0; c < Channels; ++c)
        total[c] += sums[size_t(x) * Channels + c];
    uint8_t* p = to + size_t(ox) * Channels;
    if (!alpha) {
      for (uint32_t c = 0; c < Channels; ++c)
        p[c] = uint8_t((total[c] + count / 2) / count);
      continue;
    }
    // Colour sums are alpha-weighted: dividing by the alpha sum gives the
    // colour of the visible part.
    const uint64_t weight = total[a];
    for (uint32_t c = 0; c < a; ++c)
      p[c] = weight ? uint8_t(std::min<uint64_t>(255, (total[c] + weight / 2) / weight)) : 0;
    p[a] = uint8_t((weight + count / 2) / count);
  }
}

template <class Sum>
void averageBlocks(const Sum* sums, uint32_t channels, uint32_t width, uint32_t k, uint32_t rows, bool alpha,
                   uint8_t* to) {
  switch (channels) {
    case 1:
      return averageBlocks<Sum, 1>(sums, width, k, rows, alpha, to);
    case 2:
      return averageBlocks<Sum, 2>(sums, width, k, rows, alpha, to);
    case 3:
      return averageBlocks<Sum, 3>(sums, width, k, rows, alpha, to);
    case 4:
      return averageBlocks<Sum, 4>(sums, width, k, rows, alpha, to);
    default:
      return averageBlocks<Sum, 5>(sums, width, k, rows, alpha, to);
  }
}

}  // namespace

void BlockAverager::emit() {
  uint8_t* to = out_->row(outRow_);
  if (!narrow_.empty()) {
    averageBlocks(narrow_.data(), channels_, width_, k_, rowsIn_, alpha_, to);
    std::fill(narrow_.begin(), narrow_.end(), uint16_t(0));
  } else {
    averageBlocks(wide_.data(), channels_, width_, k_, rowsIn_, alpha_, to);
    std::fill(wide_.begin(), wide_.end(), 0u);
  }
  rowsIn_ = 0;
  ++outRow_;
}

}  // namespace codecs
