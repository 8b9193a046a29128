// The transform cache and banded conversion.
#include "colour/Transform.h"

#include <lcms2_plugin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <list>
#include <mutex>
#include <thread>
#include <tuple>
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
// Below this many pixels a band is not worth a thread.
constexpr size_t kPixelsPerBand = 1 << 19;

std::atomic<uint64_t> gMade{0};

Cache& TheCache() {
  static Cache* const cache = new Cache();  // lives as long as the process
  return *cache;
}

bool HasAlpha(uint32_t format) {
  return T_EXTRA(format) != 0;
}

}  // namespace

// The general case: lcms2's own transform.
class LcmsTransform final : public Transform {
 public:
  explicit LcmsTransform(cmsHTRANSFORM handle) : handle_(handle) {}
  ~LcmsTransform() override { cmsDeleteTransform(handle_); }

 public:
  void rows(const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride, uint32_t width,
            uint32_t count) const override {
    cmsDoTransformLineStride(handle_, in, out, width, count, cmsUInt32Number(inStride),
                             cmsUInt32Number(outStride), 0, 0);
  }

 private:
  cmsHTRANSFORM handle_;
};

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
    t->in_ = in, t->out_ = out;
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
    return t;
  }

 public:
  void rows(const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride, uint32_t width,
            uint32_t count) const override {
    // Everything in locals: the stores through uint8_t pointers could
    // otherwise alias the members, and each pixel would reload them.
    const int ir = in_.r, ig = in_.g, ib = in_.b, ia = in_.a, inSize = in_.size;
    const int orr = out_.r, og = out_.g, ob = out_.b, oa = out_.a, outSize = out_.size;
    const bool alpha = ia >= 0 && oa >= 0;
    const Lanes *cr = contribution_[0], *cg = contribution_[1], *cb = contribution_[2];
    // Offset so that the lowest value the matrix gives is entry 0.
    const uint8_t* er = encoded_[0].data() + offset_[0];
    const uint8_t* eg = encoded_[1].data() + offset_[1];
    const uint8_t* eb = encoded_[2].data() + offset_[2];
    for (uint32_t y = 0; y < count; ++y) {
      const uint8_t* p = in + size_t(y) * inStride;
      uint8_t* q = out + size_t(y) * outStride;
      for (uint32_t x = 0; x < width; ++x, p += inSize, q += outSize) {
        // The matrix as three table rows added at once.
        const Lanes sum = (cr[p[ir]] + cg[p[ig]] + cb[p[ib]]) >> 14;
        const uint8_t a = alpha ? p[ia] : 0;
        const uint8_t R = er[sum[0]], G = eg[sum[1]], B = eb[sum[2]];
        q[orr] = R, q[og] = G, q[ob] = B;
        if (alpha) q[oa] = a;
      }
    }
  }

 private:
  MatrixShaper8() = default;
  static constexpr int kOne = 1 << 14;
  Order in_{}, out_{};
  // Four 32-bit lanes (the fourth unused): one vector add per sample.
  using Lanes = int32_t __attribute__((vector_size(16)));
  alignas(16) Lanes contribution_[3][256] = {};
  std::vector<uint8_t> encoded_[3];
  int32_t offset_[3] = {};
};

void forEachBand(uint32_t width, uint32_t height, const std::function<void(uint32_t, uint32_t)>& band) {
  if (width == 0 || height == 0) return;
  const size_t pixels = size_t(width) * height;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned bands = unsigned(std::min<size_t>({cores, 8, pixels / kPixelsPerBand, height}));
  if (bands <= 1) {
    band(0, height);
    return;
  }
  std::vector<std::thread> workers;
  const uint32_t step = (height + bands - 1) / bands;
  try {
    for (uint32_t y = step; y < height; y += step)
      workers.emplace_back(band, y, std::min(height, y + step));
  } catch (const std::system_error&) {
    // No more threads: this one does the rest.
    for (uint32_t y = step * uint32_t(workers.size() + 1); y < height; y += step)
      band(y, std::min(height, y + step));
  }
  band(0, std::min(height, step));
  for (std::thread& t : workers)
    t.join();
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
    made = std::make_shared<const LcmsTransform>(handle);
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
