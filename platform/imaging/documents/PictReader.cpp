/*
 * Walks the opcodes of a version 2 QuickDraw picture and paints the bitmaps it holds onto one RGBA
 * canvas. readPict finds the start, reads the frame and loops: state opcodes are stepped over,
 * bitmap opcodes go to Picture, and an unknown one ends the read. Picture reads a bitmap's header,
 * expands its pixels to RGB, makes the canvas if there is none yet and scales the pixels onto it.
 * The loop and Picture share one Cursor, so an opcode must consume exactly its own data or the
 * next one is read from the wrong place.
 */
#include "imaging/documents/PictReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "codecs/Bitmap.h"

namespace imaging::documents {

const char* toString(PictResult r) {
  switch (r) {
    case PictResult::ok:
      return "ok";
    case PictResult::notPict:
      return "not a version 2 picture";
    case PictResult::truncated:
      return "truncated";
    case PictResult::unsupportedOpcode:
      return "unsupported opcode";
    case PictResult::badBitmap:
      return "bad bitmap";
    case PictResult::tooLarge:
      return "too large";
  }
  // Reached only by a value that matches no case; with no default above, compilers can warn about
  // an enumerator that has no text.
  return "?";
}

namespace {

// Picture files begin with 512 bytes that belong to the application; picture data held elsewhere
// usually starts without them.
constexpr size_t kFileHeader = 512;

// The version opcode 0x0011 and its operand 0x02FF follow the two-byte size and eight-byte frame,
// hence the 10. The length test comes first so that memcmp stays inside the data: at 512 it needs
// 526 bytes.
bool versionTwoAt(std::string_view b, size_t at) {
  static constexpr unsigned char v2[] = {0x00, 0x11, 0x02, 0xFF};
  return b.size() >= at + 10 + sizeof v2 && std::memcmp(b.data() + at + 10, v2, sizeof v2) == 0;
}

// Opcodes that only set state or carry comments, with their data length;
// none of them changes where bitmaps land.
struct SkippedOpcode {
  uint16_t opcode;
  uint8_t length;
};
// A wrong length here would make readPict take operand bytes for opcodes. The version opcode is
// listed too, since the loop meets it first, and odd lengths are evened out by align().
constexpr SkippedOpcode kSkipped[] = {
    {0x0000, 0}, {0x0002, 8}, {0x0003, 2}, {0x0004, 1}, {0x0005, 2}, {0x0006, 4}, {0x0007, 4}, {0x0008, 2},
    {0x0009, 8}, {0x000A, 8}, {0x000B, 4}, {0x000D, 2}, {0x000E, 4}, {0x000F, 4}, {0x0010, 8}, {0x0011, 2},
    {0x001A, 6}, {0x001B, 6}, {0x001D, 6}, {0x001E, 0}, {0x001F, 6}, {0x00A0, 2},
};

// The fields stand in stream order. Sizes are computed as int because they can exceed 16 bits:
// -32768 to 32767 is 65535 wide. They can also be zero or negative, which callers must check.
struct Rect {
  int16_t top = 0, left = 0, bottom = 0, right = 0;
  int width() const { return int(right) - int(left); }
  int height() const { return int(bottom) - int(top); }
};

// Bounds-checked reader of big-endian values. A composite read that fails may already have moved
// the position, so callers give up on false instead of trying again.
class Cursor {
 public:
  Cursor(std::string_view bytes, size_t at) : b_(bytes), pos_(at), start_(at) {}
  bool u8(uint8_t& v) {
    if (pos_ + 1 > b_.size()) return false;
    v = uint8_t(b_[pos_++]);
    return true;
  }
  bool u16(uint16_t& v) {
    if (pos_ + 2 > b_.size()) return false;
    v = uint16_t(uint8_t(b_[pos_]) << 8 | uint8_t(b_[pos_ + 1]));
    pos_ += 2;
    return true;
  }
  bool s16(int16_t& v) {
    uint16_t u;
    if (!u16(u)) return false;
    v = int16_t(u);
    return true;
  }
  bool u32(uint32_t& v) {
    uint16_t hi, lo;
    if (!u16(hi) || !u16(lo)) return false;
    v = uint32_t(hi) << 16 | lo;
    return true;
  }
  bool rect(Rect& r) { return s16(r.top) && s16(r.left) && s16(r.bottom) && s16(r.right); }
  bool skip(size_t n) {
    // Comparing with what is left, rather than adding to pos_, keeps a huge n from wrapping; it
    // relies on pos_ not being past the end.
    if (n > b_.size() - pos_) return false;
    pos_ += n;
    return true;
  }
  size_t remaining() const { return b_.size() - pos_; }
  bool take(size_t n, const uint8_t*& p) {
    // Points into the caller's bytes without copying. It is set even when the skip fails, so p may
    // be used only after true.
    p = reinterpret_cast<const uint8_t*>(b_.data() + pos_);
    return skip(n);
  }
  // Version 2 opcodes start at even offsets from the picture's start.
  void align() {
    // After an odd operand at the very end this steps one past the data. readPict follows it
    // directly with u16, which then fails; remaining() and skip() must not be called in between.
    if ((pos_ - start_) & 1) ++pos_;
  }

 private:
  std::string_view b_;
  size_t pos_, start_;
};

// PackBits: a count byte n, then n+1 literal units (n >= 0) or one unit
// repeated 1-n times (n < 0; -128 is nothing). Units are bytes or 16-bit
// words. False when the data runs out or overfills the row.
bool unpackBits(const uint8_t* in, size_t inLen, size_t unit, uint8_t* out, size_t outLen) {
  // With one-byte units, FE AA 02 80 00 2A unpacks to AA AA AA 80 00 2A: FE is -2, so three
  // copies, and 02 announces three literals.
  size_t i = 0, o = 0;
  while (i < inLen && o < outLen) {
    const int n = int8_t(in[i++]);
    if (n == -128) continue;
    if (n >= 0) {
      const size_t len = size_t(n + 1) * unit;
      if (i + len > inLen || o + len > outLen) return false;
      std::memcpy(out + o, in + i, len);
      i += len;
      o += len;
    } else {
      const size_t count = size_t(1 - n);
      if (i + unit > inLen || o + count * unit > outLen) return false;
      for (size_t k = 0; k < count; ++k, o += unit)
        std::memcpy(out + o, in + i, unit);
      i += unit;
    }
  }
  // A short row is an error, while input left over once the row is full is ignored.
  return o == outLen;
}

// The defaults describe a plain one-bit bitmap, so readPixels needs no separate path for it.
// Palette entries the color table does not set stay black.
struct PixMap {
  uint16_t rowBytes = 0;
  bool isPixMap = false;
  Rect bounds;
  uint16_t packType = 0, pixelSize = 1, cmpCount = 1;
  std::array<std::array<uint8_t, 3>, 256> palette{};
};

// The canvas is made once the first bitmap's pixels are read, so that a
// picture whose data cannot fill its bitmaps takes no canvas. Painting is
// budgeted: nearest-pixel scaling paints the destination whole, so a few
// bytes of bitmap can ask for any number of pixels; no picture paints more
// than a few times its own area.
class Picture {
 public:
  // A 100 by 100 canvas allows 40,000 painted pixels: four full-size bitmaps pass and a fifth is
  // refused.
  static constexpr uint64_t kPaintedAreas = 4;

  // Keeps a reference to `out`, which must outlive this object, but a copy of `space`, so later
  // changes to the caller's rectangle have no effect.
  Picture(PictImage& out, Rect space) : out_(out), space_(space) {}

  PictResult bitmapOpcode(Cursor& c, uint16_t opcode) {
    // 0x9A and 0x9B hold direct colors instead of palette indexes; the odd opcode of each pair has
    // a mask region after the transfer mode.
    const bool direct = opcode == 0x009A || opcode == 0x009B;
    const bool region = opcode & 1;
    PixMap pm;
    if (direct && !c.skip(4)) return PictResult::truncated;  // baseAddr
    if (!c.u16(pm.rowBytes) || !c.rect(pm.bounds)) return PictResult::truncated;
    // The top bit of rowBytes marks a pixel map and is not part of the length: 0x8040 means a
    // pixel map with 64-byte rows.
    pm.isPixMap = pm.rowBytes & 0x8000;
    pm.rowBytes &= 0x3FFF;
    if (direct && !pm.isPixMap) return PictResult::badBitmap;
    if (pm.isPixMap) {
      uint16_t version, pixelType, cmpSize;
      uint32_t packSize, hRes, vRes, planeBytes, table, reserved;
      if (!c.u16(version) || !c.u16(pm.packType) || !c.u32(packSize) || !c.u32(hRes) || !c.u32(vRes) ||
          !c.u16(pixelType) || !c.u16(pm.pixelSize) || !c.u16(pm.cmpCount) || !c.u16(cmpSize) ||
          !c.u32(planeBytes) || !c.u32(table) || !c.u32(reserved))
        return PictResult::truncated;
      if (!direct) {
        uint32_t seed;
        uint16_t flags, last;
        if (!c.u32(seed) || !c.u16(flags) || !c.u16(last)) return PictResult::truncated;
        // The table stores its entry count minus one, so 255 is the largest value that fits the
        // palette.
        if (last > 255) return PictResult::badBitmap;
        for (uint16_t i = 0; i <= last; ++i) {
          uint16_t value, r, g, b;
          if (!c.u16(value) || !c.u16(r) || !c.u16(g) || !c.u16(b)) return PictResult::truncated;
          // With the flag set, entries are taken in order and their value is ignored; otherwise
          // the value is the index, and one of 256 or more is dropped.
          const uint16_t index = (flags & 0x8000) ? i : value;
          if (index < 256) pm.palette[index] = {uint8_t(r >> 8), uint8_t(g >> 8), uint8_t(b >> 8)};
        }
      }
    } else {
      pm.palette[0] = {255, 255, 255};  // a one-bit bitmap: white and black
      pm.palette[1] = {0, 0, 0};
    }
    Rect src, dst;
    uint16_t mode;
    if (!c.rect(src) || !c.rect(dst) || !c.u16(mode)) return PictResult::truncated;
    if (region) {
      uint16_t size;
      if (!c.u16(size)) return PictResult::truncated;
      // The region's size includes its own two bytes and its eight-byte bounds, so 10 is the
      // minimum; the test also keeps size - 2u from wrapping.
      if (size < 10 || !c.skip(size - 2u)) return PictResult::truncated;
    }
    std::vector<uint8_t> rgb;
    // Only 0x90 and 0x91, the opcodes below 0x98, store their rows unpacked whatever the row
    // length.
    if (PictResult r = readPixels(c, pm, opcode < 0x0098, rgb); r != PictResult::ok) return r;
    if (PictResult r = makeCanvas(); r != PictResult::ok) return r;
    return place(pm.bounds, rgb, src, dst);
  }

  bool painted() const { return painted_; }

 private:
  // Expands the bitmap into rows of three bytes a pixel without padding, the layout place()
  // indexes. Format and size are checked before any memory is taken, then rows are read one at a
  // time.
  PictResult readPixels(Cursor& c, const PixMap& pm, bool unpacked, std::vector<uint8_t>& rgb) {
    const int w = pm.bounds.width(), h = pm.bounds.height();
    if (w <= 0 || h <= 0) return PictResult::badBitmap;
    if (!codecs::withinLimit(uint64_t(w), uint64_t(h))) return PictResult::tooLarge;
    const unsigned bits = pm.pixelSize;
    const bool indexed = bits == 1 || bits == 2 || bits == 4 || bits == 8;
    if (!indexed && bits != 16 && bits != 32) return PictResult::badBitmap;
    if (bits == 32 && pm.cmpCount != 3 && pm.cmpCount != 4) return PictResult::badBitmap;
    uint16_t packType = pm.packType;
    // Zero means the default packing, which is by component planes for 32 bits and by 16-bit words
    // for 16 bits.
    if (bits == 32 && packType == 0) packType = 4;
    if (bits == 16 && packType == 0) packType = 3;
    const size_t rowBytes = pm.rowBytes;
    // What one row holds once unpacked.
    size_t rowLen;
    if (bits == 32 && packType == 4)
      rowLen = size_t(w) * pm.cmpCount;
    else if (bits == 32 && packType == 2)
      rowLen = size_t(w) * 3;
    else
      rowLen = rowBytes;
    // Guards the unpacking below against reading past the row: 10 one-bit pixels need at least 2
    // bytes. Planar rows are exempt because their length was derived from the width.
    if (!(bits == 32 && packType == 4) && rowLen < (size_t(w) * (packType == 2 ? 24 : bits) + 7) / 8)
      return PictResult::badBitmap;
    // Rows shorter than 8 bytes are stored unpacked, without a count in front.
    const bool raw = unpacked || rowBytes < 8 || packType == 1 || packType == 2;
    // The least the rows can take in the input: all of each when raw; when
    // packed, the count and two bytes for every 128 units of a row. A
    // bitmap that declares more than the rest of the data could hold is
    // refused before its pixels take memory.
    const size_t unit = bits == 16 ? 2 : 1;
    // For a packed row of 300 single bytes this gives 2 + 2 * 3 = 8 bytes.
    const size_t leastPerRow = raw ? rowLen : (rowBytes > 250 ? 2 : 1) + 2 * ((rowLen / unit + 127) / 128);
    // Dividing what is left by the height avoids a product that could overflow; h is known to be
    // positive here.
    if (leastPerRow > c.remaining() / size_t(h)) return PictResult::badBitmap;
    const uint64_t rgbBytes = uint64_t(w) * uint64_t(h) * 3;
    if (!support::reserveDecodedBytes(rgbBytes)) return PictResult::tooLarge;
    rgb.assign(size_t(rgbBytes), 0);
    std::vector<uint8_t> row(rowLen);
    for (int y = 0; y < h; ++y) {
      const uint8_t* in;
      if (raw) {
        if (!c.take(rowLen, in)) return PictResult::truncated;
        std::memcpy(row.data(), in, rowLen);
      } else {
        size_t count;
        // The packed length is a 16-bit word for rows over 250 bytes and a single byte otherwise;
        // leastPerRow counts it the same way.
        if (rowBytes > 250) {
          uint16_t n;
          if (!c.u16(n)) return PictResult::truncated;
          count = n;
        } else {
          uint8_t n;
          if (!c.u8(n)) return PictResult::truncated;
          count = n;
        }
        if (!c.take(count, in)) return PictResult::truncated;
        if (!unpackBits(in, count, bits == 16 ? 2 : 1, row.data(), rowLen)) return PictResult::badBitmap;
      }
      uint8_t* o = rgb.data() + size_t(y) * size_t(w) * 3;
      for (int x = 0; x < w; ++x, o += 3) {
        if (indexed) {
          const size_t bit = size_t(x) * bits;
          // The leftmost pixel is in the high bits. With 4 bits and x = 3, bit is 12, so byte 1 is
          // shifted by 0 and its low half is the index. Depths divide 8, so no index spans two
          // bytes.
          const unsigned index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
          std::memcpy(o, pm.palette[index].data(), 3);
        } else if (bits == 16) {
          const unsigned v = unsigned(row[2 * size_t(x)]) << 8 | row[2 * size_t(x) + 1];
          const unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
          // Repeating the top bits below makes the five-bit range reach both ends: 31 becomes 248
          // | 7 = 255 and 16 becomes 132.
          o[0] = uint8_t(r << 3 | r >> 2);
          o[1] = uint8_t(g << 3 | g >> 2);
          o[2] = uint8_t(b << 3 | b >> 2);
        } else if (packType == 4) {
          // Planes within the row: (alpha,) red, green, blue.
          const size_t first = pm.cmpCount == 4 ? 1 : 0;
          // For a width of 10 with four components, pixel 2 takes red from row[12], green from
          // row[22] and blue from row[32].
          for (size_t k = 0; k < 3; ++k)
            o[k] = row[(first + k) * size_t(w) + size_t(x)];
        } else if (packType == 2) {
          std::memcpy(o, &row[3 * size_t(x)], 3);
        } else {
          std::memcpy(o, &row[4 * size_t(x) + 1], 3);  // x R G B
        }
      }
    }
    return PictResult::ok;
  }

  // Copies the part `src` of the bitmap (in its bounds' space) to `dst` of
  // the picture, scaled to the nearest pixel, clipped to the picture.
  PictResult makeCanvas() {
    // Later bitmaps paint over the same canvas and draw on the same remaining budget.
    if (canvas_) return PictResult::ok;
    const uint64_t bytes = uint64_t(space_.width()) * uint64_t(space_.height()) * 4;
    if (!codecs::withinLimit(uint64_t(space_.width()), uint64_t(space_.height())) ||
        !support::reserveDecodedBytes(bytes))
      return PictResult::tooLarge;
    out_.width = uint32_t(space_.width());
    out_.height = uint32_t(space_.height());
    // Zeroed means transparent; place() sets alpha to 255 on the pixels it paints, so alpha is
    // either 0 or 255.
    out_.rgba.assign(size_t(bytes), 0);
    budget_ = uint64_t(out_.width) * out_.height * kPaintedAreas;
    canvas_ = true;
    return PictResult::ok;
  }

  PictResult place(const Rect& bounds, const std::vector<uint8_t>& rgb, const Rect& src, const Rect& dst) {
    // An empty rectangle is no error but leaves painted_ unset, so a picture with nothing else
    // ends as badBitmap.
    if (src.width() <= 0 || src.height() <= 0 || dst.width() <= 0 || dst.height() <= 0) return PictResult::ok;
    const int x0 = std::max(int(dst.left), int(space_.left)),
              x1 = std::min(int(dst.right), int(space_.right));
    const int y0 = std::max(int(dst.top), int(space_.top)),
              y1 = std::min(int(dst.bottom), int(space_.bottom));
    if (x1 > x0 && y1 > y0) {
      const uint64_t area = uint64_t(x1 - x0) * uint64_t(y1 - y0);
      // Tested before subtracting, since budget_ is unsigned and would wrap. The charge is for the
      // clipped destination, including pixels whose source turns out to lie outside the bitmap.
      if (area > budget_) return PictResult::tooLarge;
      budget_ -= area;
    }
    const int bw = bounds.width(), bh = bounds.height();
    for (int y = std::max(int(dst.top), int(space_.top)); y < std::min(int(dst.bottom), int(space_.bottom));
         ++y) {
      // Maps a destination row to a source row, rounding down, then to an index from the top of
      // the bitmap: 2 source rows over 4 destination rows give 0, 0, 1, 1. The product is 64-bit
      // because both factors can be near 65535.
      const int sy = int(src.top) + int(int64_t(y - dst.top) * src.height() / dst.height()) - bounds.top;
      if (sy < 0 || sy >= bh) continue;
      for (int x = std::max(int(dst.left), int(space_.left)); x < std::min(int(dst.right), int(space_.right));
           ++x) {
        const int sx = int(src.left) + int(int64_t(x - dst.left) * src.width() / dst.width()) - bounds.left;
        if (sx < 0 || sx >= bw) continue;
        const uint8_t* s = &rgb[(size_t(sy) * size_t(bw) + size_t(sx)) * 3];
        // The canvas starts at the top left of space_, which need not be (0, 0), so both offsets
        // are taken off first.
        uint8_t* d = &out_.rgba[(size_t(y - space_.top) * out_.width + size_t(x - space_.left)) * 4];
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = 255;
      }
    }
    // Set even when clipping left no pixel to paint, so a bitmap wholly outside the picture still
    // counts.
    painted_ = true;
    return PictResult::ok;
  }

  PictImage& out_;
  Rect space_;
  bool canvas_ = false;
  uint64_t budget_ = 0;  // pixels that may still be painted
  bool painted_ = false;
};

}  // namespace

bool looksLikePict2(std::string_view bytes) {
  return versionTwoAt(bytes, kFileHeader) || versionTwoAt(bytes, 0);
}

PictResult readPict(std::string_view bytes, PictImage& out) {
  // The position after the file header is tried first, then the very start; SIZE_MAX stands for
  // neither.
  const size_t start = versionTwoAt(bytes, kFileHeader) ? kFileHeader : versionTwoAt(bytes, 0) ? 0 : SIZE_MAX;
  if (start == SIZE_MAX) return PictResult::notPict;
  const support::DecodeScope scope;  // the canvas and every bitmap count together
  Cursor c(bytes, start);
  uint16_t picSize;
  Rect frame;
  // The stored size is read only to get past it; the end is found by the end opcode.
  if (!c.u16(picSize) || !c.rect(frame)) return PictResult::truncated;
  if (frame.width() <= 0 || frame.height() <= 0) return PictResult::notPict;
  // These keep the frame even if the header opcode later changes `space`, from which the canvas
  // takes its pixel size.
  out.top = frame.top;
  out.left = frame.left;
  out.bottom = frame.bottom;
  out.right = frame.right;

  Rect space = frame;  // where opcodes place things; the header may give another resolution
  std::optional<Picture> picture;
  // Creates the Picture at the first bitmap opcode, which fixes `space` from then on. An oversized
  // canvas is refused here, before the bitmap is read.
  const auto begin = [&]() -> PictResult {
    if (picture) return PictResult::ok;
    if (!codecs::withinLimit(uint64_t(space.width()), uint64_t(space.height()))) return PictResult::tooLarge;
    picture.emplace(out, space);
    return PictResult::ok;
  };

  for (;;) {
    c.align();
    uint16_t opcode;
    // Data that stops before the end opcode fails here, even if its bitmaps were already painted.
    if (!c.u16(opcode)) return PictResult::truncated;
    if (opcode == 0x00FF) break;  // OpEndPic
    if (const auto* s = std::find_if(std::begin(kSkipped), std::end(kSkipped),
                                     [&](const SkippedOpcode& k) { return k.opcode == opcode; });
        s != std::end(kSkipped)) {
      if (!c.skip(s->length)) return PictResult::truncated;
      continue;
    }
    switch (opcode) {
      case 0x0001: {  // Clip: a region
        uint16_t size;
        // The size word counts itself, so two bytes fewer remain to be skipped.
        if (!c.u16(size) || size < 10 || !c.skip(size - 2u)) return PictResult::truncated;
        break;
      }
      case 0x00A1: {  // LongComment
        uint16_t kind, size;
        if (!c.u16(kind) || !c.u16(size) || !c.skip(size)) return PictResult::truncated;
        break;
      }
      case 0x0C00: {  // HeaderOp
        int16_t version;
        if (!c.s16(version)) return PictResult::truncated;
        // Both branches consume the 24 bytes of this opcode: here 2 + 2 + 4 + 4 + 8 + 4, otherwise
        // 2 + 22. The source rectangle is ignored once a Picture exists, because its canvas space
        // is already set.
        if (version == -2 && !picture) {
          uint32_t hRes, vRes;
          Rect source;
          if (!c.skip(2) || !c.u32(hRes) || !c.u32(vRes) || !c.rect(source) || !c.skip(4))
            return PictResult::truncated;
          if (source.width() > 0 && source.height() > 0) space = source;
        } else if (!c.skip(22)) {
          return PictResult::truncated;
        }
        break;
      }
      case 0x0090:
      case 0x0091:
      case 0x0098:
      case 0x0099:
      case 0x009A:
      case 0x009B: {
        if (PictResult r = begin(); r != PictResult::ok) return r;
        if (PictResult r = picture->bitmapOpcode(c, opcode); r != PictResult::ok) return r;
        break;
      }
      default:
        // The length of an unknown opcode's data is not known, so there is no way to find the next
        // one and the whole read fails.
        return PictResult::unsupportedOpcode;
    }
  }
  // A picture that only sets state or has no usable bitmap is not ok. `out` may be partly filled
  // after a failure, so callers must use it only on ok.
  return picture && picture->painted() ? PictResult::ok : PictResult::badBitmap;
}

}  // namespace imaging::documents
