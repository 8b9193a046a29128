// Chunked, threaded deflate of PNG scanlines (see the header). The filter
// of each row is chosen as libpng chooses it by default: the one whose
// bytes, read as signed, have the smallest sum of magnitudes; ties go to
// the earlier filter.
#include "codecs/png/ParallelDeflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "codecs/Parallel.h"

namespace codecs::png_deflate {

namespace {

// Input bytes per chunk: large enough that a flush and a fresh start cost
// nothing measurable, small enough to spread a few megabytes over threads.
constexpr size_t kChunkBytes = 256 * 1024;
constexpr size_t kWindow = 32 * 1024;  // deflate's history, primed from the previous chunk

// Smooth photographic rows (a reduced photo, say) filter to small noise in
// every byte: among them the 128 candidates level 6 looks at per match cost
// a third of the time and win nothing, where level 5's 32 do as well. Full
// size decodes of JPEGs filter to much the same magnitudes yet lose 2-3 %
// with the shorter search, and drawn images (mostly zeros) lose more. So a
// chunk at level 6 whose mean filtered magnitude per byte falls in this
// band deflates its first bytes both ways, and keeps to the shorter search
// only when that comes out no larger than a fraction over; other chunks pay
// nothing for the trial.
constexpr uint64_t kSmoothFrom = 2, kSmoothBelow = 4;  // mean magnitude per byte
constexpr size_t kTrialBytes = 8 * 1024;
constexpr double kTrialSlack = 1.002;
constexpr int kGood = 8, kLazy = 16, kNice = 128, kShortChain = 32;  // level 6's, but the chain

enum Filter : uint8_t { kNone, kSub, kUp, kAverage, kPaeth, kFilters };

inline uint32_t magnitude(uint8_t v) {
  return v < 128 ? v : 256u - v;
}

inline uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// One row with each filter, keeping the one libpng would keep.
class RowFilter {
 public:
  RowFilter(size_t rowBytes, unsigned bpp) : n_(rowBytes), bpp_(bpp), scratch_(kFilters * rowBytes) {}

  // Appends the filter byte and the filtered `row` (with `prior`, the row
  // above, all zeros for the first) to `out`; returns the kept filter's sum
  // of magnitudes (0 unfiltered).
  uint64_t filter(const uint8_t* row, const uint8_t* prior, bool choose, uint8_t* out) {
    if (!choose) {
      out[0] = kNone;
      std::memcpy(out + 1, row, n_);
      return 0;
    }
    uint8_t* f[kFilters];
    for (unsigned k = 0; k < kFilters; ++k)
      f[k] = scratch_.data() + k * n_;
    const size_t b = std::min<size_t>(bpp_, n_);
    for (size_t i = 0; i < b; ++i) {
      f[kNone][i] = row[i];
      f[kSub][i] = row[i];
      f[kUp][i] = uint8_t(row[i] - prior[i]);
      f[kAverage][i] = uint8_t(row[i] - (prior[i] >> 1));
      f[kPaeth][i] = uint8_t(row[i] - prior[i]);
    }
    for (size_t i = b; i < n_; ++i) {
      f[kNone][i] = row[i];
      f[kSub][i] = uint8_t(row[i] - row[i - b]);
      f[kUp][i] = uint8_t(row[i] - prior[i]);
      f[kAverage][i] = uint8_t(row[i] - ((unsigned(row[i - b]) + prior[i]) >> 1));
    }
    for (size_t i = b; i < n_; ++i)
      f[kPaeth][i] = uint8_t(row[i] - paeth(row[i - b], prior[i], prior[i - b]));
    unsigned best = 0;
    uint64_t bestSum = UINT64_MAX;
    for (unsigned k = 0; k < kFilters; ++k) {
      uint64_t sum = 0;
      for (size_t i = 0; i < n_; ++i)
        sum += magnitude(f[k][i]);
      if (sum < bestSum) {
        bestSum = sum;
        best = k;
      }
    }
    out[0] = uint8_t(best);
    std::memcpy(out + 1, f[best], n_);
    return bestSum;
  }

 private:
  size_t n_;
  unsigned bpp_;
  std::vector<uint8_t> scratch_;
};

// Row `y` as the PNG stores it (16-bit samples big-endian).
void pngRow(const Scanlines& s, uint32_t y, uint8_t* out) {
  const uint8_t* in = s.image->row(y);
  if (s.convertRow) {
    s.convertRow(in, out, s.image->width, nullptr);
    return;
  }
  if (s.dropLastSample) {
    const size_t keep = size_t(s.samples - 1) * s.bytesPerSample, step = keep + s.bytesPerSample;
    for (uint8_t* end = out + s.rowBytes; out < end; out += keep, in += step)
      if (s.swap16)
        for (size_t i = 0; i < keep; i += 2) {
          out[i] = in[i + 1];
          out[i + 1] = in[i];
        }
      else
        std::memcpy(out, in, keep);
    return;
  }
  if (!s.swap16) {
    std::memcpy(out, in, s.rowBytes);
    return;
  }
  for (size_t i = 0; i + 1 < s.rowBytes; i += 2) {
    out[i] = in[i + 1];
    out[i + 1] = in[i];
  }
}

struct Chunk {
  Bytes deflated;
  uLong adler = 0;
  size_t length = 0;  // filtered bytes in
  bool ok = false;
};

struct Deflater {
  z_stream z{};
  bool open = false;
  ~Deflater() {
    if (open) deflateEnd(&z);
  }
  // A raw deflate stream primed with the `dictionary` bytes.
  bool start(int level, bool filtered, const uint8_t* dictionary, size_t length) {
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, filtered ? Z_FILTERED : Z_DEFAULT_STRATEGY) != Z_OK)
      return false;
    open = true;
    return length == 0 || deflateSetDictionary(&z, dictionary, uInt(length)) == Z_OK;
  }
  // Deflates `length` bytes at `in` onto the end of `out` (grown as
  // needed) with `flush`.
  bool run(const uint8_t* in, size_t length, int flush, Bytes& out) {
    size_t used = out.size();
    out.resize(std::max(out.size() * 2, used + deflateBound(&z, uLong(length)) + 64));
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = uInt(length);
    for (;;) {
      z.next_out = out.data() + used;
      z.avail_out = uInt(out.size() - used);
      const int r = deflate(&z, flush);
      used = out.size() - z.avail_out;
      if (flush == Z_FINISH ? r == Z_STREAM_END : (r == Z_OK && z.avail_in == 0 && z.avail_out > 0)) break;
      if (r != Z_OK && r != Z_BUF_ERROR) return false;
      out.resize(out.size() * 2);
    }
    out.resize(used);
    return true;
  }
};

// Filters rows [first, last) after the `history` rows before them, and
// deflates the rows' bytes primed with the history's last 32 KiB.
void makeChunk(const Scanlines& s, int level, uint32_t first, uint32_t last, uint32_t history, bool final,
               Chunk& out) {
  try {
    const size_t line = s.rowBytes + 1;
    const uint32_t start = first - history;
    std::vector<uint8_t> filtered(size_t(last - start) * line);
    std::vector<uint8_t> prior(s.rowBytes, 0), row(s.rowBytes);
    RowFilter filter(s.rowBytes, s.bytesPerPixel);
    if (start > 0) pngRow(s, start - 1, prior.data());
    uint64_t magnitudes = 0;  // of this chunk's own rows
    for (uint32_t y = start; y < last; ++y) {
      pngRow(s, y, row.data());
      const uint64_t m =
          filter.filter(row.data(), prior.data(), s.filter, filtered.data() + size_t(y - start) * line);
      if (y >= first) magnitudes += m;
      std::swap(row, prior);
    }
    const uint8_t* data = filtered.data() + size_t(history) * line;
    out.length = size_t(last - first) * line;
    out.adler = adler32_z(adler32_z(0, nullptr, 0), data, out.length);

    const size_t take = std::min(size_t(history) * line, kWindow);
    Deflater d;
    if (!d.start(level, s.filter, data - take, take)) return;
    size_t from = 0;
    const bool levelSix = level == 6 || level == Z_DEFAULT_COMPRESSION;
    const uint64_t bytes = uint64_t(last - first) * s.rowBytes;
    if (levelSix && out.length >= 2 * kTrialBytes && magnitudes >= kSmoothFrom * bytes &&
        magnitudes < kSmoothBelow * bytes) {
      Deflater trial;
      Bytes trialOut;
      if (!trial.start(level, s.filter, data - take, take) ||
          deflateTune(&trial.z, kGood, kLazy, kNice, kShortChain) != Z_OK ||
          !trial.run(data, kTrialBytes, Z_BLOCK, trialOut) ||
          !d.run(data, kTrialBytes, Z_BLOCK, out.deflated))
        return;
      if (double(trialOut.size()) <= double(out.deflated.size()) * kTrialSlack &&
          deflateTune(&d.z, kGood, kLazy, kNice, kShortChain) != Z_OK)
        return;
      from = kTrialBytes;
    }
    if (!d.run(data + from, out.length - from, final ? Z_FINISH : Z_FULL_FLUSH, out.deflated)) return;
    out.ok = true;
  } catch (const std::bad_alloc&) {
    out.ok = false;
  }
}

// The two bytes that open a zlib stream with a 32 KiB window, its level
// class noted as zlib notes it.
void zlibHeader(int level, uint8_t out[2]) {
  const unsigned levelClass = level < 0 ? 2 : level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  const unsigned cmf = 0x78, flg = levelClass << 6;
  out[0] = uint8_t(cmf);
  out[1] = uint8_t(flg + (31 - (cmf * 256 + flg) % 31) % 31);
}

}  // namespace

Result deflateScanlines(const Scanlines& s, int level, unsigned threads, const Sink& sink) {
  const Bitmap& image = *s.image;
  if (image.height == 0 || s.rowBytes == 0) return Result::invalidArgument;
  const size_t line = s.rowBytes + 1;
  const uint32_t chunkRows = uint32_t(std::clamp<size_t>(kChunkBytes / line, 1, image.height));
  const uint32_t historyRows = uint32_t((kWindow + line - 1) / line);
  const size_t chunks = (size_t(image.height) + chunkRows - 1) / chunkRows;

  uint8_t header[2];
  zlibHeader(level, header);
  if (!sink({header, 2})) return Result::invalidArgument;
  uLong adler = adler32_z(0, nullptr, 0);
  // A few chunks per thread at a time, handed on in order, so that the
  // deflated data is not held all at once.
  const size_t batch = size_t(std::max(threads, 1u)) * 4;
  std::vector<Chunk> done;
  for (size_t begin = 0; begin < chunks; begin += batch) {
    const size_t count = std::min(batch, chunks - begin);
    try {
      done.assign(count, Chunk());
    } catch (const std::bad_alloc&) {
      return Result::outOfMemory;
    }
    parallelFor(count, threads, [&](size_t k) {
      const size_t i = begin + k;
      const uint32_t first = uint32_t(i * chunkRows);
      const uint32_t last = uint32_t(std::min<size_t>(image.height, first + size_t(chunkRows)));
      makeChunk(s, level, first, last, std::min(first, historyRows), i + 1 == chunks, done[k]);
    });
    for (Chunk& c : done) {
      if (!c.ok) return Result::outOfMemory;
      adler = adler32_combine(adler, c.adler, z_off_t(c.length));
      if (!sink(c.deflated)) return Result::invalidArgument;
      Bytes().swap(c.deflated);
    }
  }
  const uint8_t trailer[4] = {uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8),
                              uint8_t(adler)};
  return sink({trailer, 4}) ? Result::ok : Result::invalidArgument;
}

}  // namespace codecs::png_deflate
