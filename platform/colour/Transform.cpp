// The transform cache and banded conversion.
#include "colour/Transform.h"

#include "colour/Alpha.h"

#include <emmintrin.h>
#include <lcms2_plugin.h>
#include <support/Workers.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <list>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

namespace colour {

namespace {

struct Key {
  Profile::Id from, to;
  uint32_t inFormat, outFormat;
  bool operator==(const Key&) const = default;
};

struct Cache {
  std::mutex mutex;
  std::list<std::pair<Key, TransformRef>> entries;  // most recently used first
};

// Enough for every pair a process draws between at once; a transform is a
// few hundred KiB at most.
constexpr size_t kCacheEntries = 32;
// Below twice this many pixels a second thread is not worth waking.
constexpr size_t kPixelsPerThread = 1 << 19;
// The work is handed out in bands of about this many pixels.
constexpr size_t kPixelsPerBand = 1 << 17;

std::atomic<uint64_t> gMade{0};

Cache& TheCache() {
  static Cache* const cache = new Cache();  // lives as long as the process
  return *cache;
}

bool HasAlpha(uint32_t format) {
  return T_EXTRA(format) != 0;
}

}  // namespace

// A curve's value made safe: a profile's curve may give anything, NaN too.
float Unit(float v) {
  return v > 0 ? std::min(v, 1.0f) : 0.0f;
}

// Where R, G, B (and alpha, -1 for none) sit in an 8-bit RGB pixel of an
// lcms2 format, and its size; null for other formats.
struct Order {
  uint32_t format;
  int8_t r, g, b, a;
  uint8_t size;
};
constexpr Order kOrders[] = {
    {TYPE_RGB_8, 0, 1, 2, -1, 3}, {TYPE_BGR_8, 2, 1, 0, -1, 3}, {TYPE_RGBA_8, 0, 1, 2, 3, 4},
    {TYPE_BGRA_8, 2, 1, 0, 3, 4}, {TYPE_ARGB_8, 1, 2, 3, 0, 4}, {TYPE_ABGR_8, 3, 2, 1, 0, 4},
};
const Order* OrderOf(uint32_t format) {
  for (const Order& o : kOrders)
    if (o.format == format) return &o;
  return nullptr;
}

// The general case: lcms2's own transform.
class LcmsTransform final : public Transform {
 public:
  LcmsTransform(cmsHTRANSFORM handle, const Order* in, const Order* out)
      : handle_(handle), in_(in), out_(out) {}
  ~LcmsTransform() override { cmsDeleteTransform(handle_); }

 public:
  void rows(const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride, uint32_t width,
            uint32_t count) const override {
    cmsDoTransformLineStride(handle_, in, out, width, count, cmsUInt32Number(inStride),
                             cmsUInt32Number(outStride), 0, 0);
  }

  // lcms2's own premultiplied formats are not exact: each row is divided
  // out into a scratch row, converted, and multiplied again.
  void premultipliedRows(const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride, uint32_t width,
                         uint32_t count, Input input) const override {
    if (!in_ || !out_ || in_->a < 0 || out_->a < 0) return;
    const Order i = *in_, o = *out_;
    std::vector<uint8_t> scratch(size_t(width) * i.size);
    for (uint32_t y = 0; y < count; ++y) {
      const uint8_t* p = in + size_t(y) * inStride;
      uint8_t* q = out + size_t(y) * outStride;
      const uint8_t* from = p;
      if (input == Input::premultiplied) {
        uint8_t* s = scratch.data();
        for (uint32_t x = 0; x < width; ++x, p += i.size, s += i.size) {
          const uint8_t* un = &kUnpremultiply[size_t(p[i.a]) * 256];
          s[i.r] = un[p[i.r]], s[i.g] = un[p[i.g]], s[i.b] = un[p[i.b]], s[i.a] = p[i.a];
        }
        from = scratch.data();
      }
      cmsDoTransform(handle_, from, q, width);
      for (uint32_t x = 0; x < width; ++x, q += o.size) {
        const unsigned a = q[o.a];
        if (a == 255) continue;
        q[o.r] = MulDiv255(q[o.r], a), q[o.g] = MulDiv255(q[o.g], a), q[o.b] = MulDiv255(q[o.b], a);
      }
    }
  }

 private:
  cmsHTRANSFORM handle_;
  const Order* in_;
  const Order* out_;
};

// Matrix-shaper to matrix-shaper in 8 bits: each sample through its source
// curve into linear light (1.14 fixed point, as lcms2's own 8-bit
// matrix-shaper path) and its column of the 3 x 3 matrix between the two
// profiles' colorants (x 2^14), both in one table per sample; then the
// inverse of the destination's curve from a table of every value the
// matrix can give.
class MatrixShaper8 final : public Transform {
 public:
  static std::unique_ptr<MatrixShaper8> make(const Profile& from, const Profile& to, const Order& in,
                                             const Order& out) {
    cmsHPROFILE src = from.handle(), dst = to.handle();
    if (from.model() != Model::rgb || to.model() != Model::rgb || !cmsIsMatrixShaper(src) ||
        !cmsIsMatrixShaper(dst))
      return nullptr;
    const cmsTagSignature colorants[] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    const cmsTagSignature curves[] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    cmsMAT3 a, b;  // rows X, Y, Z; columns R, G, B
    for (int c = 0; c < 3; ++c) {
      auto* ca = static_cast<const cmsCIEXYZ*>(cmsReadTag(src, colorants[c]));
      auto* cb = static_cast<const cmsCIEXYZ*>(cmsReadTag(dst, colorants[c]));
      if (!ca || !cb) return nullptr;
      a.v[0].n[c] = ca->X, a.v[1].n[c] = ca->Y, a.v[2].n[c] = ca->Z;
      b.v[0].n[c] = cb->X, b.v[1].n[c] = cb->Y, b.v[2].n[c] = cb->Z;
    }
    cmsMAT3 inverse, m;
    if (!_cmsMAT3inverse(&b, &inverse)) return nullptr;
    _cmsMAT3per(&m, &inverse, &a);

    auto t = std::unique_ptr<MatrixShaper8>(new MatrixShaper8());
    t->straight_ = KernelFor(in, out, Alpha::straight);
    t->premultiplied_ = KernelFor(in, out, Alpha::premultiplied);
    t->premultiplying_ = KernelFor(in, out, Alpha::premultiplying);
    int32_t matrix[3][3];
    for (int r = 0; r < 3; ++r) {
      // |row| x 2^14 x 2^14 must stay within 31 bits.
      double sum = 0;
      for (int c = 0; c < 3; ++c)
        sum += std::abs(m.v[r].n[c]);
      if (!(sum < 7.5)) return nullptr;
      for (int c = 0; c < 3; ++c)
        matrix[r][c] = int32_t(std::lround(m.v[r].n[c] * (1 << 14)));
    }
    for (int c = 0; c < 3; ++c) {
      auto* curve = static_cast<cmsToneCurve*>(cmsReadTag(src, curves[c]));
      if (!curve) return nullptr;
      for (int v = 0; v < 256; ++v) {
        const int32_t linear =
            int32_t(std::lround(Unit(cmsEvalToneCurveFloat(curve, float(v / 255.0))) * kOne));
        // What this sample adds to each output channel; the first carries
        // the rounding.
        for (int r = 0; r < 3; ++r)
          t->contribution_[c][v][r] = matrix[r][c] * linear + (c == 0 ? 1 << 13 : 0);
        t->contribution_[c][v][3] = 0;
      }
      auto* forward = static_cast<cmsToneCurve*>(cmsReadTag(dst, curves[c]));
      if (!forward) return nullptr;
      std::unique_ptr<cmsToneCurve, void (*)(cmsToneCurve*)> reverse(cmsReverseToneCurve(forward),
                                                                     cmsFreeToneCurve);
      if (!reverse) return nullptr;
      // Every value the row of the matrix can give has an entry (out of
      // gamut ones clip), so the pixel loop needs no clamping.
      int32_t low = 0, high = 0;
      for (int k = 0; k < 3; ++k)
        (matrix[c][k] < 0 ? low : high) += matrix[c][k];
      const int32_t lo = (low * kOne + (1 << 13)) >> 14, hi = (high * kOne + (1 << 13)) >> 14;
      t->offset_[c] = -std::min(lo, 0);
      t->encoded_[c].resize(size_t(std::max(hi, kOne) + t->offset_[c] + 1));
      for (int32_t v = -t->offset_[c]; v <= std::max(hi, kOne); ++v) {
        const float x = float(std::clamp(v, 0, kOne)) / float(kOne);
        t->encoded_[c][size_t(v + t->offset_[c])] =
            uint8_t(std::lround(Unit(cmsEvalToneCurveFloat(reverse.get(), x)) * 255));
      }
    }
    // The first sample also carries each channel's offset, so that a sum
    // is its table entry at once and never negative (it stays below 2^31:
    // the rows' absolute sums are below 7.5).
    for (auto& lanes : t->contribution_[0])
      for (int r = 0; r < 3; ++r)
        lanes[r] += t->offset_[r] * kOne;
    return t;
  }

 public:
  void rows(const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride, uint32_t width,
            uint32_t count) const override {
    straight_(*this, in, inStride, out, outStride, width, count);
  }
  void premultipliedRows(const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride, uint32_t width,
                         uint32_t count, Input input) const override {
    (input == Input::straight ? premultiplying_ : premultiplied_)(*this, in, inStride, out, outStride, width,
                                                                  count);
  }

 private:
  MatrixShaper8() = default;
  static constexpr int kOne = 1 << 14;
  // Four 32-bit lanes (the fourth unused): one vector add per sample.
  using Lanes = int32_t __attribute__((vector_size(16)));
  using Unsigned = uint32_t __attribute__((vector_size(16)));

  // What the kernel does with alpha (both formats having it): carries it
  // through, or makes premultiplied output from premultiplied or straight
  // input.
  enum class Alpha : uint8_t { straight, premultiplied, premultiplying };

  // The tables as plain pointers, for the pixel loop to keep in
  // registers: its stores through byte pointers could otherwise alias the
  // members, and each pixel would reload them.
  struct Tables {
    const Lanes* contribution[3];
    const uint8_t* encoded[3];

    // One pixel's straight colour through the matrix, in its places in a
    // 32-bit pixel with alpha `a`. The matrix is three table rows added
    // at once; the sums are never negative (see make), so they index
    // without sign extension.
    template <Order Out>
    [[gnu::always_inline]] uint32_t word(uint32_t r, uint32_t g, uint32_t b, uint32_t a) const {
      const Unsigned sum = Unsigned(contribution[0][r] + contribution[1][g] + contribution[2][b]) >> 14;
      return uint32_t(encoded[0][sum[0]]) << (8 * Out.r) | uint32_t(encoded[1][sum[1]]) << (8 * Out.g) |
             uint32_t(encoded[2][sum[2]]) << (8 * Out.b) | a << (8 * Out.a);
    }
    // Output channel `C` alone, for pixels written byte by byte.
    template <int C>
    uint32_t encode(uint32_t r, uint32_t g, uint32_t b) const {
      const Unsigned sum = Unsigned(contribution[0][r] + contribution[1][g] + contribution[2][b]) >> 14;
      return encoded[C][sum[C]];
    }
    // A pixel of alpha below 255 into premultiplied output: divided out
    // first when `Divide`, converted, multiplied by alpha; alpha 0 gives
    // zeros. For the pixels one by one at the end of a row (fewer than
    // four), kept out of line so as not to crowd the loop.
    template <Order Out, bool Divide>
    [[gnu::noinline]] uint32_t partialWord(uint32_t r, uint32_t g, uint32_t b, uint32_t a) const {
      if (a == 0) return 0;
      if constexpr (Divide) {
        const uint8_t* un = &kUnpremultiply[a * 256];
        r = un[r], g = un[g], b = un[b];
      }
      const uint32_t w = word<Out>(r, g, b, a);
      const auto times = [&](int place) {
        return uint32_t(MulDiv255((w >> (8 * place)) & 0xFF, a)) << (8 * place);
      };
      return times(Out.r) | times(Out.g) | times(Out.b) | a << (8 * Out.a);
    }
    // One pixel through the matrix, its straight colour divided out first
    // when `Divide`.
    template <Order In, Order Out, bool Divide>
    [[gnu::always_inline]] uint64_t converted(const uint8_t* s) const {
      uint32_t r = s[In.r], g = s[In.g], b = s[In.b];
      const uint32_t a = s[In.a];
      if constexpr (Divide) {
        const uint8_t* un = &kUnpremultiply[a * 256];
        r = un[r], g = un[g], b = un[b];
      }
      return word<Out>(r, g, b, a);
    }
    // Four of them as four 32-bit words.
    template <Order In, Order Out, bool Divide>
    [[gnu::always_inline]] __m128i fourConverted(const uint8_t* p) const {
      // Put together in general registers, each word written out: four
      // stores read back as one vector would stall. Four calls, not a
      // lambda, which GCC keeps out of line here.
      const uint64_t w0 = converted<In, Out, Divide>(p), w1 = converted<In, Out, Divide>(p + In.size),
                     w2 = converted<In, Out, Divide>(p + 2 * In.size),
                     w3 = converted<In, Out, Divide>(p + 3 * In.size);
      const __m128i low = _mm_cvtsi64_si128(int64_t(w0 | w1 << 32));
      const __m128i high = _mm_cvtsi64_si128(int64_t(w2 | w3 << 32));
      return _mm_unpacklo_epi64(low, high);
    }
    // The same with alpha as `Mode` says. Images with alpha have every
    // pixel multiplied: a branch per pixel on whether it is opaque costs
    // more at a soft edge than the multiply. Four opaque pixels (most of
    // an image) go as they are, four clear ones (a cut-out's background)
    // are zeros without converting; premultiplied input is divided out by
    // table first.
    template <Order In, Order Out, Alpha Mode>
    [[gnu::always_inline]] __m128i fourWords(const uint8_t* p) const {
      if constexpr (Mode == Alpha::straight) {
        return fourConverted<In, Out, false>(p);
      } else {
        static_assert(In.size == 4);
        constexpr int kAlphaBits = 0x1111 << In.a;
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if ((_mm_movemask_epi8(_mm_cmpeq_epi8(in, _mm_set1_epi8(-1))) & kAlphaBits) == kAlphaBits)
          return fourConverted<In, Out, false>(p);
        if ((_mm_movemask_epi8(_mm_cmpeq_epi8(in, _mm_setzero_si128())) & kAlphaBits) == kAlphaBits)
          return _mm_setzero_si128();
        return Premultiply<Out>(fourConverted<In, Out, Mode == Alpha::premultiplied>(p));
      }
    }
  };

  // Each colour byte of four 32-bit pixels times the pixel's alpha, as
  // MulDiv255 rounds; alpha itself is kept (times 255), so alpha 0 gives
  // zeros and alpha 255 the pixel as it was.
  template <Order Out>
  [[gnu::always_inline]] static __m128i Premultiply(__m128i v) {
    const __m128i zero = _mm_setzero_si128();
    // In 16-bit lanes, two pixels to a half: alpha into each lane of its
    // pixel, and 255 in the alpha lane itself.
    constexpr int kAlphaEverywhere = Out.a * 0x55;
    const __m128i alphaLane = _mm_slli_epi64(_mm_set1_epi64x(0x00FF), 16 * Out.a);
    const auto times = [&](__m128i c) {
      const __m128i by = _mm_or_si128(
          _mm_shufflehi_epi16(_mm_shufflelo_epi16(c, kAlphaEverywhere), kAlphaEverywhere), alphaLane);
      // round(c * a / 255) = (t + (t >> 8)) >> 8 for t = c * a + 128,
      // which is t * 257 >> 16.
      const __m128i t = _mm_add_epi16(_mm_mullo_epi16(c, by), _mm_set1_epi16(128));
      return _mm_mulhi_epu16(t, _mm_set1_epi16(257));
    };
    return _mm_packus_epi16(times(_mm_unpacklo_epi8(v, zero)), times(_mm_unpackhi_epi8(v, zero)));
  }

  using Kernel = void (*)(const MatrixShaper8&, const uint8_t*, size_t, uint8_t*, size_t, uint32_t, uint32_t);
  // Output is stored, not streamed around the cache: into memory reused
  // from an earlier copy plain stores measured faster, and into fresh
  // pages as fast.
  template <Order In, Order Out, Alpha Mode>
  static void Rows(const MatrixShaper8& t, const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride,
                   uint32_t width, uint32_t count);
  // One loop per pair of byte orders, each with its sample places as
  // constants: no per-pixel branch on the format, and a whole 32-bit
  // pixel written at once.
  // Formats without alpha on either side have only the straight loop.
  template <Order In, Order Out>
  static constexpr std::array<Kernel, 3> KernelsOf() {
    if constexpr (In.a >= 0 && Out.a >= 0)
      return {&Rows<In, Out, Alpha::straight>, &Rows<In, Out, Alpha::premultiplied>,
              &Rows<In, Out, Alpha::premultiplying>};
    else
      return {&Rows<In, Out, Alpha::straight>, &Rows<In, Out, Alpha::straight>,
              &Rows<In, Out, Alpha::straight>};
  }
  template <size_t... K>
  static constexpr auto KernelTable(std::index_sequence<K...>) {
    constexpr size_t n = std::size(kOrders);
    return std::array<std::array<Kernel, 3>, sizeof...(K)>{KernelsOf<kOrders[K / n], kOrders[K % n]>()...};
  }
  static Kernel KernelFor(const Order& in, const Order& out, Alpha mode) {
    static constexpr auto kTable =
        KernelTable(std::make_index_sequence<std::size(kOrders) * std::size(kOrders)>());
    return kTable[size_t(&in - kOrders) * std::size(kOrders) + size_t(&out - kOrders)][size_t(mode)];
  }

  Kernel straight_ = nullptr, premultiplied_ = nullptr, premultiplying_ = nullptr;
  alignas(16) Lanes contribution_[3][256] = {};
  std::vector<uint8_t> encoded_[3];
  int32_t offset_[3] = {};  // where in encoded_ the value 0 sits
};

template <Order In, Order Out, MatrixShaper8::Alpha Mode>
void MatrixShaper8::Rows(const MatrixShaper8& t, const uint8_t* in, size_t inStride, uint8_t* out,
                         size_t outStride, uint32_t width, uint32_t count) {
  static_assert(std::endian::native == std::endian::little, "pixels are assembled as little-endian words");
  const Tables tables{{t.contribution_[0], t.contribution_[1], t.contribution_[2]},
                      {t.encoded_[0].data(), t.encoded_[1].data(), t.encoded_[2].data()}};
  constexpr bool kCopyAlpha = In.a >= 0 && Out.a >= 0;
  for (uint32_t y = 0; y < count; ++y) {
    const uint8_t* p = in + size_t(y) * inStride;
    uint8_t* q = out + size_t(y) * outStride;
    uint32_t x = 0;
    const auto pixel = [&] {
      const uint32_t r = p[In.r], g = p[In.g], b = p[In.b];
      [[maybe_unused]] uint32_t a = 0;
      if constexpr (kCopyAlpha) a = p[In.a];
      if constexpr (Out.size == 4 && kCopyAlpha) {
        uint32_t word;
        // Opaque pixels, most of them, take the straight path.
        if (Mode != Alpha::straight && a != 255) [[unlikely]]
          word = tables.partialWord<Out, Mode == Alpha::premultiplied>(r, g, b, a);
        else
          word = tables.word<Out>(r, g, b, a);
        std::memcpy(q, &word, 4);
      } else {
        const uint32_t R = tables.encode<0>(r, g, b), G = tables.encode<1>(r, g, b),
                       B = tables.encode<2>(r, g, b);
        // Without alpha in the input an output alpha byte is left as it is.
        q[Out.r] = uint8_t(R), q[Out.g] = uint8_t(G), q[Out.b] = uint8_t(B);
        if constexpr (kCopyAlpha) q[Out.a] = uint8_t(a);
      }
      p += In.size, q += Out.size;
    };
    if constexpr (Out.size == 4 && kCopyAlpha) {
      for (; x + 4 <= width; x += 4, p += 4 * In.size, q += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(q), tables.fourWords<In, Out, Mode>(p));
    }
    for (; x < width; ++x)
      pixel();
  }
}

void forEachBand(uint32_t width, uint32_t height, const std::function<void(uint32_t, uint32_t)>& band) {
  if (width == 0 || height == 0) return;
  if (size_t(width) * height < 2 * kPixelsPerThread) {
    band(0, height);
    return;
  }
  const size_t step = std::clamp<size_t>(kPixelsPerBand / width, 1, height);
  support::parallelFor(height, step, [&](size_t y0, size_t y1) { band(uint32_t(y0), uint32_t(y1)); });
}

void Transform::apply(const void* in, size_t inStride, void* out, size_t outStride, uint32_t width,
                      uint32_t height) const {
  const auto* src = static_cast<const uint8_t*>(in);
  auto* dst = static_cast<uint8_t*>(out);
  forEachBand(width, height, [&](uint32_t y0, uint32_t y1) {
    rows(src + size_t(y0) * inStride, inStride, dst + size_t(y0) * outStride, outStride, width, y1 - y0);
  });
}

TransformRef transformFor(const Profile& from, const Profile& to, uint32_t inFormat, uint32_t outFormat) {
  const Key key{from.id(), to.id(), inFormat, outFormat};
  Cache& cache = TheCache();
  std::lock_guard lock(cache.mutex);
  for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
    if (it->first == key) {
      cache.entries.splice(cache.entries.begin(), cache.entries, it);
      return it->second;
    }
  }
  // Made under the lock: lcms2 reads a profile's tags on first use.
  TransformRef made;
  const Order* in = OrderOf(inFormat);
  const Order* out = OrderOf(outFormat);
  if (in && out) made = MatrixShaper8::make(from, to, *in, *out);
  if (!made) {
    cmsUInt32Number flags = HasAlpha(inFormat) && HasAlpha(outFormat) ? cmsFLAGS_COPY_ALPHA : 0;
    cmsHTRANSFORM handle =
        cmsCreateTransform(from.handle(), inFormat, to.handle(), outFormat, INTENT_PERCEPTUAL, flags);
    if (!handle) return nullptr;
    made = std::make_shared<const LcmsTransform>(handle, in, out);
  }
  ++gMade;
  cache.entries.emplace_front(key, made);
  if (cache.entries.size() > kCacheEntries) cache.entries.pop_back();
  return made;
}

uint64_t transformsMade() {
  return gMade.load();
}

}  // namespace colour
