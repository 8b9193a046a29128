// Pixel layouts and the conversions into pixman's premultiplied form.
#include "coregraphics/PixelLayout.h"

#include <array>
#include <climits>
#include <cmath>

namespace cg {

namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the pixman formats below assume a little-endian CPU");

// The premultiplied (or skipped-alpha) 32-bit layouts pixman stores with
// the same bytes, by the memory position of R, G, B and A. On a
// little-endian processor pixman's a8r8g8b8 word sits in memory as B, G, R, A.
struct Format32 {
  int8_t r, g, b, a;
  pixman_format_code_t withAlpha, skipped;
};
constexpr Format32 kFormats32[] = {
    {0, 1, 2, 3, PIXMAN_a8b8g8r8, PIXMAN_x8b8g8r8},
    {1, 2, 3, 0, PIXMAN_b8g8r8a8, PIXMAN_b8g8r8x8},
    {2, 1, 0, 3, PIXMAN_a8r8g8b8, PIXMAN_x8r8g8b8},
    {3, 2, 1, 0, PIXMAN_r8g8b8a8, PIXMAN_r8g8b8x8},
};

// Leans on the order of the enum: the premultiplied and plain alpha kinds are 1 to 4, while none
// is 0 and the skipped kinds are 5 and 6.
bool HasAlpha(uint32_t alphaInfo) {
  return alphaInfo >= kCGImageAlphaPremultipliedLast && alphaInfo <= kCGImageAlphaFirst;
}
bool AlphaFirst(uint32_t alphaInfo) {
  return alphaInfo == kCGImageAlphaPremultipliedFirst || alphaInfo == kCGImageAlphaFirst ||
         alphaInfo == kCGImageAlphaNoneSkipFirst;
}

// RGB with 4 samples of 8 bits in a 32-bit word.
std::optional<PixelLayout> Rgb32(uint32_t alphaInfo, uint32_t byteOrder) {
  // Refuses both ends of the enum: kCGImageAlphaNone says nothing about the fourth byte, and alpha
  // only has no colours.
  if (alphaInfo < kCGImageAlphaPremultipliedLast || alphaInfo > kCGImageAlphaNoneSkipFirst)
    return std::nullopt;
  if (byteOrder != kCGBitmapByteOrderDefault && byteOrder != kCGBitmapByteOrder32Big &&
      byteOrder != kCGBitmapByteOrder32Little)
    return std::nullopt;
  PixelLayout l;
  l.model = PixelLayout::Model::rgb;
  l.bitsPerComponent = 8;
  l.bitsPerPixel = 32;
  int8_t pos[4];  // r, g, b, alpha-or-skip in big-endian memory order
  if (AlphaFirst(alphaInfo)) {
    pos[3] = 0, pos[0] = 1, pos[1] = 2, pos[2] = 3;
  } else {
    pos[0] = 0, pos[1] = 1, pos[2] = 2, pos[3] = 3;
  }
  // A little-endian word lies in memory back to front. Alpha first gives r, g, b, a at 1, 2, 3, 0,
  // and 3 - p turns that into 2, 1, 0, 3, the a8r8g8b8 row of the table.
  if (byteOrder == kCGBitmapByteOrder32Little)
    for (int8_t& p : pos)
      p = int8_t(3 - p);
  l.r = pos[0], l.g = pos[1], l.b = pos[2];
  l.a = HasAlpha(alphaInfo) ? pos[3] : int8_t(-1);
  l.premultiplied =
      alphaInfo == kCGImageAlphaPremultipliedLast || alphaInfo == kCGImageAlphaPremultipliedFirst;
  // Plain alpha is not looked up and keeps pixman at 0, which marks the pixels as needing
  // conversion. The search compares pos[3], since l.a is already -1 for a skipped byte.
  if (l.premultiplied || l.a < 0)
    for (const Format32& f : kFormats32)
      if (f.r == l.r && f.g == l.g && f.b == l.b && f.a == pos[3])
        l.pixman = l.a < 0 ? f.skipped : f.withAlpha;
  return l;
}

}  // namespace

// The order of the tests matters: masks and alpha-only layouts return before the demand for a
// colour space, which alpha-only data must not have. What remains is decided by colour model, and
// a combination that no branch takes ends as unsupported.
std::optional<PixelLayout> DescribeLayout(CGColorSpaceModel model, bool hasSpace, size_t bpc, size_t bpp,
                                          CGBitmapInfo info, bool isMask, bool forContext) {
  const uint32_t alphaInfo = info & kCGBitmapAlphaInfoMask;
  const uint32_t byteOrder = info & kCGBitmapByteOrderMask;
  if (info & kCGBitmapFloatComponents) return std::nullopt;
  PixelLayout l;
  l.bitsPerComponent = int(bpc);
  l.bitsPerPixel = int(bpp);

  if (isMask) {
    if ((bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8) || bpp != bpc) return std::nullopt;
    // No pixman format is set even at 8 bits, as mask samples run opposite to alpha and
    // ConvertRows has to invert them.
    l.model = PixelLayout::Model::mask;
    l.r = 0;
    return l;
  }
  if (alphaInfo == kCGImageAlphaOnly) {
    if (hasSpace || bpc != 8 || bpp != 8) return std::nullopt;
    l.model = PixelLayout::Model::alphaOnly;
    l.a = 0;
    l.pixman = PIXMAN_a8;
    return l;
  }
  if (!hasSpace) return std::nullopt;

  if (model == kCGColorSpaceModelRGB) {
    if (bpc == 8 && bpp == 32) return Rgb32(alphaInfo, byteOrder);
    if (forContext) return std::nullopt;
    if (bpc == 8 && bpp == 24 && alphaInfo == kCGImageAlphaNone &&
        (byteOrder == kCGBitmapByteOrderDefault || byteOrder == kCGBitmapByteOrder32Big)) {
      l.r = 0, l.g = 1, l.b = 2;
      l.pixman = PIXMAN_b8g8r8;  // memory R, G, B on a little-endian CPU
      return l;
    }
    if (bpc == 16 && (byteOrder == kCGBitmapByteOrderDefault || byteOrder == kCGBitmapByteOrder16Big ||
                      byteOrder == kCGBitmapByteOrder16Little)) {
      l.bigEndian16 = byteOrder != kCGBitmapByteOrder16Little;
      if (bpp == 48 && alphaInfo == kCGImageAlphaNone) {
        l.r = 0, l.g = 1, l.b = 2;
        return l;
      }
      if (bpp == 64 && alphaInfo != kCGImageAlphaNone && alphaInfo <= kCGImageAlphaNoneSkipFirst) {
        // Counted in components, not bytes: with alpha or padding first the colours are 1, 2, 3,
        // otherwise 0, 1, 2. SampleReader doubles the index for 16-bit samples.
        int8_t first = AlphaFirst(alphaInfo) ? 1 : 0;
        l.r = first, l.g = int8_t(first + 1), l.b = int8_t(first + 2);
        l.a = HasAlpha(alphaInfo) ? int8_t(first ? 0 : 3) : int8_t(-1);
        l.premultiplied = alphaInfo <= kCGImageAlphaPremultipliedFirst;
        return l;
      }
    }
    return std::nullopt;
  }

  if (model == kCGColorSpaceModelMonochrome) {
    l.model = PixelLayout::Model::grey;
    if (alphaInfo == kCGImageAlphaNone && bpp == bpc &&
        (bpc == 1 || bpc == 2 || bpc == 4 || bpc == 8 || bpc == 16)) {
      // Images may have any of these depths, a context 8-bit grey alone.
      if (forContext && bpc != 8) return std::nullopt;
      l.r = 0;
      if (bpc == 8) l.pixman = PIXMAN_g8;
      if (bpc == 16) l.bigEndian16 = byteOrder != kCGBitmapByteOrder16Little;
      return l;
    }
    if (forContext) return std::nullopt;
    if ((bpc == 8 || bpc == 16) && bpp == 2 * bpc && alphaInfo != kCGImageAlphaNone &&
        alphaInfo <= kCGImageAlphaNoneSkipFirst) {
      bool first = AlphaFirst(alphaInfo);
      l.r = first ? 1 : 0;
      l.a = HasAlpha(alphaInfo) ? int8_t(first ? 0 : 1) : int8_t(-1);
      l.premultiplied = alphaInfo <= kCGImageAlphaPremultipliedFirst;
      l.bigEndian16 = byteOrder != kCGBitmapByteOrder16Little;
      return l;
    }
  }
  return std::nullopt;
}

size_t MinimumBytesPerRow(size_t width, size_t bitsPerPixel) {
  // Dividing first keeps the product and the rounding term 7 within size_t. As an example, 10
  // pixels of 1 bit need (10 + 7) / 8 = 2 bytes. A width of 0 gives 0 too, so that result alone
  // does not prove an overflow.
  if (bitsPerPixel && width > (SIZE_MAX - 7) / bitsPerPixel) return 0;
  return (width * bitsPerPixel + 7) / 8;
}

const pixman_indexed_t* GreyPalette() {
  // pixman reads grey through rgba[] and writes it through ent[], indexed
  // by a 15-bit luminance (0.299 R + 0.587 G + 0.114 B, scaled by 128).
  static const pixman_indexed_t* const palette = [] {
    // Static, since a pixman image keeps the bare pointer that WrapBits gives it and reads the
    // palette at every later use.
    static pixman_indexed_t p{};
    p.color = 0;
    for (int i = 0; i < 256; ++i)
      p.rgba[i] = 0xFF000000u | uint32_t(i) * 0x010101u;
    for (int i = 0; i < 32768; ++i) {
      // Rounds to the nearest grey: 32767 gives 32831 >> 7 = 256, which is why the clamp to 255 is
      // needed.
      int v = (i + 64) >> 7;
      p.ent[i] = pixman_index_type(v > 255 ? 255 : v);
    }
    return &p;
  }();
  return palette;
}

PixmanImage WrapBits(pixman_format_code_t format, int width, int height, const void* bits, size_t stride) {
  // Tested before pixman sees the memory, because it addresses rows in 32-bit words and takes the
  // stride as an int.
  if (reinterpret_cast<uintptr_t>(bits) % 4 || stride % 4 || stride > size_t(INT_MAX)) return nullptr;
  PixmanImage image = PixmanImage::adopt(pixman_image_create_bits(
      format, width, height, static_cast<uint32_t*>(const_cast<void*>(bits)), int(stride)));
  if (image && format == PIXMAN_g8) pixman_image_set_indexed(image.get(), GreyPalette());
  return image;
}

namespace {

using Lut = std::array<uint8_t, 256>;

// Tabulates a decode pair, which maps sample 0 to pair[0] and 255 to pair[1], linearly between.
// The pair {1, 0} inverts: 0 becomes 255 and 51 becomes 204. Results outside 0 to 1 are clamped
// before the cast to a byte.
Lut MakeLut(const CGFloat* pair) {
  Lut lut;
  for (int v = 0; v < 256; ++v) {
    double x = (pair[0] + (pair[1] - pair[0]) * (v / 255.0)) * 255.0;
    lut[v] = uint8_t(x <= 0 ? 0 : x >= 255 ? 255 : std::lround(x));
  }
  return lut;
}

// Reads the samples of one layout, scaled to 8 bits.
class SampleReader {
 public:
  explicit SampleReader(const PixelLayout& l) : l_(l) {}
  // Component `k` of pixel `x` of the row.
  unsigned get(const uint8_t* row, int x, int k) const {
    const int bpc = l_.bitsPerComponent;
    if (bpc == 8) return row[size_t(x) * size_t(l_.bitsPerPixel / 8) + size_t(k)];
    if (bpc == 16) {
      const uint8_t* p = row + size_t(x) * size_t(l_.bitsPerPixel / 8) + size_t(k) * 2;
      unsigned v = l_.bigEndian16 ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
      // Adding half the divisor rounds to nearest: 128 still gives 0, 129 gives 1 and 65535 gives
      // 255.
      return (v * 255 + 32767) / 65535;
    }
    // 1, 2 or 4 bits, one component, most significant bits first.
    size_t bit = size_t(x) * size_t(bpc);
    unsigned max = (1u << bpc) - 1;
    // At 2 bits a sample, pixel 1 starts at bit 2 and is shifted down by 8 - 2 - 2 = 4. The
    // scaling below is exact, 255 being a multiple of 1, 3 and 15: a sample of 2 becomes 170.
    unsigned v = (row[bit / 8] >> (8 - bpc - bit % 8)) & max;
    return v * 255 / max;
  }

 private:
  // Held by reference, so the layout must outlive the reader.
  const PixelLayout& l_;
};

uint32_t PackedWord(unsigned r, unsigned g, unsigned b, unsigned a) {
  return a << 24 | r << 16 | g << 8 | b;
}
// From unpremultiplied samples.
uint32_t PremultipliedWord(unsigned r, unsigned g, unsigned b, unsigned a) {
  return PackedWord(MulDiv255(r, a), MulDiv255(g, a), MulDiv255(b, a), a);
}

// 8-bit RGB, 3 or 4 bytes a pixel in any order, with or without alpha:
// the layouts nearly every image has, in one straight loop (the same
// arithmetic as the general loop below).
template <size_t Step, bool Premultiplied>
void ConvertRgb8Rows(const PixelLayout& l, const uint8_t* src, size_t srcStride, int width, int height,
                     uint8_t* dst, size_t dstStride) {
  const size_t r = size_t(l.r), g = size_t(l.g), b = size_t(l.b);
  const bool alpha = l.a >= 0;
  const size_t a = alpha ? size_t(l.a) : 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* p = src + size_t(y) * srcStride;
    // Writing whole words needs dst and dstStride to be multiples of 4.
    uint32_t* words = reinterpret_cast<uint32_t*>(dst + size_t(y) * dstStride);
    for (int x = 0; x < width; ++x, p += Step) {
      const unsigned av = alpha ? p[a] : 255u;
      words[x] = Premultiplied ? PackedWord(p[r], p[g], p[b], av)
                               : PremultipliedWord(p[r], p[g], p[b], av);  // exact for 255 as well
    }
  }
}

bool ConvertCommonRows(const PixelLayout& l, const uint8_t* src, size_t srcStride, int width, int height,
                       const CGFloat* decode, uint8_t* dst, size_t dstStride) {
  if (decode || l.model != PixelLayout::Model::rgb || l.bitsPerComponent != 8) return false;
  // Pixels without alpha count as premultiplied: at 255 the multiplication changes nothing and can
  // be skipped.
  const bool premultiplied = l.premultiplied || l.a < 0;
  if (l.bitsPerPixel == 32)
    premultiplied ? ConvertRgb8Rows<4, true>(l, src, srcStride, width, height, dst, dstStride)
                  : ConvertRgb8Rows<4, false>(l, src, srcStride, width, height, dst, dstStride);
  else if (l.bitsPerPixel == 24)
    premultiplied ? ConvertRgb8Rows<3, true>(l, src, srcStride, width, height, dst, dstStride)
                  : ConvertRgb8Rows<3, false>(l, src, srcStride, width, height, dst, dstStride);
  else
    return false;
  return true;
}

}  // namespace

void ConvertRows(const PixelLayout& l, const uint8_t* src, size_t srcStride, int width, int height,
                 const CGFloat* decode, uint8_t* dst, size_t dstStride) {
  // False means that nothing was written yet, and the general loop takes over: for decode arrays,
  // grey, masks, alpha-only data and 16-bit samples.
  if (ConvertCommonRows(l, src, srcStride, width, height, decode, dst, dstStride)) return;
  const SampleReader in(l);
  const bool toAlpha = l.model == PixelLayout::Model::mask || l.model == PixelLayout::Model::alphaOnly;
  const int colours = l.model == PixelLayout::Model::rgb ? 3 : 1;
  std::array<Lut, 3> luts;
  // Alpha-only data ignores decode. A mask or grey image uses one pair and RGB three, so decode
  // must hold 2 or 6 values.
  bool useLut = decode && !toAlpha;
  if (decode && l.model == PixelLayout::Model::mask) {
    luts[0] = MakeLut(decode);
    useLut = true;
  } else if (useLut) {
    for (int c = 0; c < colours; ++c)
      luts[size_t(c)] = MakeLut(decode + 2 * c);
  }
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = src + size_t(y) * srcStride;
    uint8_t* out = dst + size_t(y) * dstStride;
    if (toAlpha) {
      for (int x = 0; x < width; ++x) {
        if (l.model == PixelLayout::Model::alphaOnly) {
          out[x] = uint8_t(in.get(row, x, l.a));
        } else {
          unsigned s = in.get(row, x, 0);
          // Decode comes before the inversion: with the pair {1, 0} a sample of 255 turns to 0 and
          // then to an alpha of 255.
          if (useLut) s = luts[0][s];
          out[x] = uint8_t(255 - s);  // a mask sample of 1 masks out
        }
      }
      continue;
    }
    uint32_t* words = reinterpret_cast<uint32_t*>(out);
    for (int x = 0; x < width; ++x) {
      unsigned r, g, b;
      r = in.get(row, x, l.r);
      if (colours == 3) {
        g = in.get(row, x, l.g);
        b = in.get(row, x, l.b);
      } else {
        g = b = r;
      }
      if (useLut) {
        // The tables act on the colours before PremultipliedWord scales them; alpha bypasses them,
        // as decode has no pair for it.
        r = luts[0][r];
        g = colours == 3 ? luts[1][g] : luts[0][g];
        b = colours == 3 ? luts[2][b] : luts[0][b];
      }
      unsigned a = l.a >= 0 ? in.get(row, x, l.a) : 255;
      words[x] = l.premultiplied ? PackedWord(r, g, b, a) : PremultipliedWord(r, g, b, a);
    }
  }
}

// Bright grey covers and black hides, the opposite of a mask in ConvertRows, so the sample is
// stored without inversion. An alpha component would be ignored, and one decode pair is used.
void GreyRowsAsAlpha(const PixelLayout& l, const uint8_t* src, size_t srcStride, int width, int height,
                     const CGFloat* decode, uint8_t* dst, size_t dstStride) {
  const SampleReader in(l);
  Lut lut;
  if (decode) lut = MakeLut(decode);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = src + size_t(y) * srcStride;
    uint8_t* out = dst + size_t(y) * dstStride;
    for (int x = 0; x < width; ++x) {
      unsigned s = in.get(row, x, l.r);
      out[x] = decode ? lut[s] : uint8_t(s);
    }
  }
}

}  // namespace cg
