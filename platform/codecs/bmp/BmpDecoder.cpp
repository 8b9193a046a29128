// BMP reading. Every offset and length is checked against the data before
// it is read; sizes are computed in 64 bits and checked.
#include <algorithm>
#include <cstring>

#include "codecs/ByteOrder.h"
#include "codecs/bmp/Bmp.h"
#include "codecs/jpeg/Jpeg.h"
#include "codecs/png/Png.h"

namespace codecs {

namespace {

// Values of the header's compression field. A 12-byte header has no such field, so its images stay
// kRgb.
enum : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kJpeg = 4, kPng = 5, kAlphaBitFields = 6 };

// One channel's bit field inside a pixel: the lowest set bit gives the shift, the run of ones
// above it the width. 0x7C00 gives shift 10 and 5 bits; a zero mask keeps 0 bits.
struct Mask {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  explicit Mask(uint32_t m = 0) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1))
      ++shift;
    // The bound of 32 comes first because shifting a 32-bit value by 32 is undefined; a mask of
    // all ones gets there.
    while (shift + bits < 32 && ((m >> (shift + bits)) & 1))
      ++bits;
  }
  uint8_t level(uint32_t px) const {
    if (!bits) return 0;
    uint64_t v = (px & mask) >> shift;
    // Taken in 64 bits so that a 32-bit field does not overflow. Adding half of max rounds to
    // nearest: for 5 bits, 16 becomes (4080 + 15) / 31 = 132, and 31 becomes 255.
    uint64_t max = (uint64_t(1) << bits) - 1;
    return uint8_t((v * 255 + max / 2) / max);
  }
};

struct Header {
  uint32_t offBits = 0, headerSize = 0;
  int64_t width = 0, height = 0;
  bool topDown = false;
  uint16_t bitCount = 0;
  uint32_t compression = kRgb;
  uint32_t colorsUsed = 0;
  int32_t ppmX = 0, ppmY = 0;
  Mask r, g, b, a;
  bool masksGiven = false;
  // Points into the caller's data, not a copy, so a Header must not outlive it.
  const uint8_t* palette = nullptr;
  uint32_t paletteEntries = 0;
  uint32_t entrySize = 4;
};

// Reads by header length: a field is taken only when the header is long enough to hold it, and
// otherwise keeps its default. On success width and height are positive and fit 32 bits.
Result readHeader(ByteView d, Header& h) {
  // 14 bytes of file header and the 4-byte length of the info header after it.
  if (d.size() < 18) return Result::truncated;
  h.offBits = le32(&d[10]);
  h.headerSize = le32(&d[14]);
  const size_t infoEnd = 14 + size_t(h.headerSize);
  if (h.headerSize < 12 || h.headerSize > 1024) return Result::corrupt;
  if (d.size() < infoEnd) return Result::truncated;
  const uint8_t* info = &d[14];
  // The core header has 16-bit sizes and palette entries of three bytes, without the fourth byte
  // later headers add.
  if (h.headerSize == 12) {
    h.width = le16(info + 4);
    h.height = int16_t(le16(info + 6));
    h.bitCount = le16(info + 10);
    h.entrySize = 3;
  } else {
    if (h.headerSize < 16) return Result::corrupt;
    h.width = int32_t(le32(info + 4));
    h.height = int32_t(le32(info + 8));
    h.bitCount = le16(info + 14);
    if (h.headerSize >= 20) h.compression = le32(info + 16);
    if (h.headerSize >= 32) {
      h.ppmX = int32_t(le32(info + 24));
      h.ppmY = int32_t(le32(info + 28));
    }
    if (h.headerSize >= 36) h.colorsUsed = le32(info + 32);
    // The OS/2 2.x header reuses compression numbers for its own schemes.
    if (h.headerSize == 64 && (h.compression == 3 || h.compression == 4)) return Result::unsupported;
  }
  // Where the palette may start; masks stored after the header move it on.
  size_t cursor = infoEnd;
  if (h.compression == kBitFields || h.compression == kAlphaBitFields) {
    const uint8_t* masks = info + 40;
    if (h.headerSize < 52) {  // the masks follow a 40-byte header
      size_t count = h.compression == kAlphaBitFields ? 16 : 12;
      if (d.size() < cursor + count) return Result::truncated;
      masks = &d[cursor];
      cursor += count;
      h.a = Mask(count == 16 ? le32(masks + 12) : 0);
    } else if (h.headerSize >= 56) {
      h.a = Mask(le32(info + 52));
    }
    h.r = Mask(le32(masks));
    h.g = Mask(le32(masks + 4));
    h.b = Mask(le32(masks + 8));
    h.masksGiven = true;
  } else if (h.headerSize >= 56 && (h.bitCount == 16 || h.bitCount == 32)) {
    h.a = Mask(le32(info + 52));  // version 4 and 5 headers carry an alpha mask even for BI_RGB
  }
  if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN) return Result::corrupt;
  // A negative height means the rows are stored top first: -480 becomes topDown with 480 rows.
  if (h.height < 0) {
    h.topDown = true;
    h.height = -h.height;
  }
  if (h.bitCount <= 8 && h.compression != kJpeg && h.compression != kPng) {
    if (h.bitCount != 1 && h.bitCount != 4 && h.bitCount != 8) return Result::corrupt;
    // Zero colours used means the full table for the depth, such as 16 for 4 bits.
    uint32_t entries = h.colorsUsed ? h.colorsUsed : 1u << h.bitCount;
    entries = std::min<uint32_t>(entries, 256);
    size_t available = cursor < d.size() ? (d.size() - cursor) / h.entrySize : 0;
    // The table must also end before the pixels. With the table at 54 and pixels at 118, (118 -
    // 54) / 4 leaves 16 entries, whatever the header claims.
    if (h.offBits > cursor) available = std::min<size_t>(available, (h.offBits - cursor) / h.entrySize);
    h.paletteEntries = uint32_t(std::min<size_t>(entries, available));
    h.palette = h.paletteEntries ? &d[cursor] : nullptr;
    // Painter::index falls back to entry 0, so at least one entry has to exist.
    if (!h.paletteEntries) return Result::corrupt;
  }
  return Result::ok;
}

struct Painter {
  const Header& h;
  Bitmap& image;
  uint8_t* pixel(int64_t x, int64_t row) {
    int64_t y = h.topDown ? row : int64_t(image.height) - 1 - row;
    return image.row(uint32_t(y)) + size_t(x) * image.samplesPerPixel;
  }
  void index(int64_t x, int64_t row, uint32_t i) {
    // RLE runs and moves can pass the right edge or the last row; those pixels are dropped, not
    // wrapped to the next row.
    if (x >= int64_t(image.width) || row >= int64_t(image.height)) return;
    if (i >= h.paletteEntries) i = 0;
    const uint8_t* e = h.palette + size_t(i) * h.entrySize;
    uint8_t* p = pixel(x, row);
    // Palette entries are stored blue, green, red.
    p[0] = e[2];
    p[1] = e[1];
    p[2] = e[0];
  }
};

// Plays the run codes from offBits until an end-of-bitmap code or until the rows are used up, so a
// missing end code is accepted. Pixels that a move or early end skips are not painted.
Result readRle(ByteView d, const Header& h, Bitmap& image) {
  if (h.topDown) return Result::corrupt;
  Painter paint{h, image};
  const bool four = h.compression == kRle4;
  size_t pos = h.offBits;
  int64_t x = 0, row = 0;
  while (row < int64_t(image.height)) {
    if (pos + 2 > d.size()) return Result::truncated;
    uint8_t count = d[pos], value = d[pos + 1];
    pos += 2;
    if (count) {
      // In RLE4 the two halves of the byte alternate, high one first: count 3 with 0x4A paints 4,
      // 10, 4.
      for (int i = 0; i < count; ++i, ++x)
        paint.index(x, row, four ? (i & 1 ? value & 15 : value >> 4) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++row;
    } else if (value == 1) {  // end of bitmap
      return Result::ok;
    } else if (value == 2) {  // move
      if (pos + 2 > d.size()) return Result::truncated;
      // Offsets are unsigned, so a move goes only right and onward in file order.
      x += d[pos];
      row += d[pos + 1];
      pos += 2;
    } else {  // a literal run, padded to a whole 16-bit word
      size_t bytes = four ? (value + 1) / 2 : value;
      if (pos + bytes > d.size()) return Result::truncated;
      for (int i = 0; i < value; ++i, ++x) {
        uint8_t b = d[pos + (four ? size_t(i) / 2 : size_t(i))];
        paint.index(x, row, four ? (i & 1 ? b & 15 : b >> 4) : b);
      }
      // Five RLE4 pixels take 3 bytes and one of padding. If the padding passes the end of the
      // data, the next length check catches it.
      pos += bytes + (bytes & 1);
    }
  }
  return Result::ok;
}

Result readRows(ByteView d, const Header& h, Bitmap& image) {
  size_t stride = 0, total = 0;
  if (!rowBytes(uint64_t(h.width), h.bitCount, stride) || !checkedAdd(stride, 3, stride))
    return Result::tooLarge;
  // Rows are padded to four bytes: 5 pixels of 24 bits are 15 bytes, 18 after adding 3, then 16.
  stride &= ~size_t(3);
  if (!checkedMul(stride, size_t(h.height), total)) return Result::tooLarge;
  // Must precede the subtractions below, which are unsigned and would wrap.
  if (h.offBits > d.size()) return Result::truncated;
  const bool complete = d.size() - h.offBits >= total;
  const size_t rowsPresent = std::min<size_t>(size_t(h.height), (d.size() - h.offBits) / stride);
  Painter paint{h, image};
  Mask r = h.r, g = h.g, b = h.b;
  // Without masks in the file, 16-bit pixels are 5-5-5 and deeper ones have a byte per channel,
  // blue lowest.
  if (!h.masksGiven) {
    if (h.bitCount == 16) {
      r = Mask(0x7C00), g = Mask(0x03E0), b = Mask(0x001F);
    } else {
      r = Mask(0xFF0000), g = Mask(0xFF00), b = Mask(0xFF);
    }
  }
  for (size_t row = 0; row < rowsPresent; ++row) {
    const uint8_t* src = &d[h.offBits + row * stride];
    for (int64_t x = 0; x < h.width; ++x) {
      switch (h.bitCount) {
        case 1:
          // The leftmost pixel is the highest bit of its byte.
          paint.index(x, row, (src[x / 8] >> (7 - x % 8)) & 1);
          break;
        case 4:
          paint.index(x, row, x & 1 ? src[x / 2] & 15 : src[x / 2] >> 4);
          break;
        case 8:
          paint.index(x, row, src[x]);
          break;
        case 16:
        case 24:
        case 32: {
          uint32_t px = h.bitCount == 16   ? le16(src + 2 * x)
                        : h.bitCount == 24 ? uint32_t(src[3 * x]) | uint32_t(src[3 * x + 1]) << 8 |
                                                 uint32_t(src[3 * x + 2]) << 16
                                           : le32(src + 4 * x);
          uint8_t* p = paint.pixel(x, int64_t(row));
          p[0] = r.level(px);
          p[1] = g.level(px);
          p[2] = b.level(px);
          if (image.hasAlpha) p[3] = h.a.level(px);
          break;
        }
        default:
          return Result::unsupported;
      }
    }
  }
  return complete ? Result::ok : Result::truncated;
}

// A file whose alpha mask is set but whose every alpha is 0 meant no alpha.
void dropUnusedAlpha(Bitmap& image) {
  // Steps by whole R G B A pixels, so it suits only four-sample images. One nonzero alpha keeps
  // them all as they are.
  for (size_t i = 3; i < image.pixels.size(); i += 4)
    if (image.pixels[i]) return;
  for (size_t i = 3; i < image.pixels.size(); i += 4)
    image.pixels[i] = 255;
}

}  // namespace

Result decodeBmp(ByteView data, Bitmap& out, const DecodeOptions& options) {
  out = Bitmap();
  if (data.size() < 2 || data[0] != 'B' || data[1] != 'M') return Result::corrupt;
  Header h;
  if (Result r = readHeader(data, h); r != Result::ok) return r;
  // Handed on before the depth and size checks below, since the embedded image has its own header;
  // the same options, pixel limit included, go with it.
  if (h.compression == kJpeg || h.compression == kPng) {
    if (h.offBits >= data.size()) return Result::truncated;
    ByteView inner = data.subspan(h.offBits);
    return h.compression == kJpeg ? decodeJpeg(inner, out, options) : decodePng(inner, out, options);
  }
  const bool rle = h.compression == kRle8 || h.compression == kRle4;
  if (rle && h.bitCount != (h.compression == kRle8 ? 8 : 4)) return Result::corrupt;
  if (!rle && h.compression != kRgb && h.compression != kBitFields && h.compression != kAlphaBitFields)
    return Result::unsupported;
  if (h.bitCount != 1 && h.bitCount != 4 && h.bitCount != 8 && h.bitCount != 16 && h.bitCount != 24 &&
      h.bitCount != 32)
    return Result::corrupt;
  if (!withinLimit(uint64_t(h.width), uint64_t(h.height), options.maxPixels)) return Result::tooLarge;

  // Paletted and 24-bit images get three samples, which is what Painter::index writes.
  const bool alpha = h.a.bits > 0 && (h.bitCount == 16 || h.bitCount == 32);
  Layout layout{
      uint32_t(h.width), uint32_t(h.height), 8, uint8_t(alpha ? 4 : 3), alpha, ColorModel::rgb, false};
  // Built apart from `out`, which stays empty if reading fails.
  Bitmap image;
  if (Result r = allocate(image, layout, options.maxPixels); r != Result::ok) return r;
  Result r = rle ? readRle(data, h, image) : readRows(data, h, image);
  if (r != Result::ok) return r;
  if (alpha) dropUnusedAlpha(image);
  // Pixels per metre to pixels per inch: 3780 * 0.0254 is about 96. Unless both are positive, the
  // resolution is left unset.
  if (h.ppmX > 0 && h.ppmY > 0) {
    image.dpiX = h.ppmX * 0.0254;
    image.dpiY = h.ppmY * 0.0254;
  }
  image.meta.fromPalette = h.bitCount <= 8;
  out = std::move(image);
  return Result::ok;
}

}  // namespace codecs
