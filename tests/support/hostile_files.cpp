// The hostile files, each written byte by byte (deflate from zlib).
#include "hostile_files.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace hostile {

namespace {

void le16(Bytes& b, std::uint32_t v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}
void le32(Bytes& b, std::uint32_t v) {
  le16(b, v & 0xFFFF);
  le16(b, v >> 16);
}
void be16(Bytes& b, std::uint32_t v) {
  b.push_back(std::uint8_t(v >> 8));
  b.push_back(std::uint8_t(v));
}
void be32(Bytes& b, std::uint32_t v) {
  be16(b, v >> 16);
  be16(b, v & 0xFFFF);
}
void append(Bytes& b, const std::string& text) {
  b.insert(b.end(), text.begin(), text.end());
}

// Deflates `length` zero bytes in the zlib format, a block at a time.
Bytes deflateZeros(std::uint64_t length) {
  z_stream z{};
  deflateInit(&z, Z_BEST_SPEED);
  // One 64 KiB block is fed again and again, so the input is not held in memory at full length.
  static const std::uint8_t zeros[1 << 16] = {};
  Bytes out;
  std::uint8_t buf[1 << 16];
  int flush = Z_NO_FLUSH;
  do {
    // Refills once deflate has taken the whole block. The refill that brings length to 0 switches
    // to Z_FINISH. The loop then runs until a finishing call leaves room in buf, which shows that
    // nothing is pending.
    if (z.avail_in == 0) {
      const std::uint64_t n = std::min<std::uint64_t>(length, sizeof zeros);
      z.next_in = const_cast<std::uint8_t*>(zeros);
      z.avail_in = unsigned(n);
      length -= n;
      flush = length ? Z_NO_FLUSH : Z_FINISH;
    }
    z.next_out = buf;
    z.avail_out = sizeof buf;
    deflate(&z, flush);
    out.insert(out.end(), buf, buf + (sizeof buf - z.avail_out));
  } while (!(flush == Z_FINISH && z.avail_out != 0));
  deflateEnd(&z);
  return out;
}

// A little-endian TIFF directory. Values that do not fit the entry go to
// the data area after the directory.
struct TiffEntry {
  std::uint16_t tag, type;  // 3 SHORT, 4 LONG
  std::vector<std::uint32_t> values;
};

constexpr std::uint16_t kShort = 3, kLong = 4;

// Appends a directory at the end of `b` (word aligned) followed by its
// values; gives the offset of its next-directory field.
std::size_t writeIfd(Bytes& b, std::vector<TiffEntry> entries) {
  // TIFF wants the tags in ascending order, so callers may list them freely.
  std::sort(entries.begin(), entries.end(),
            [](const TiffEntry& x, const TiffEntry& y) { return x.tag < y.tag; });
  // Directories start on even offsets. A caller that has to know the start beforehand must allow
  // for this byte, as tiffFloatRgba and tiffManyPages do.
  if (b.size() & 1) b.push_back(0);
  const std::size_t start = b.size();
  // Where the out-of-line values will begin: a 2-byte count, 12 bytes an entry and the 4-byte link
  // come first. Ten entries at offset 24 put it at 150.
  std::size_t extra = start + 2 + entries.size() * 12 + 4;
  Bytes values;
  le16(b, std::uint32_t(entries.size()));
  for (const TiffEntry& e : entries) {
    const std::size_t unit = e.type == kShort ? 2 : 4;
    le16(b, e.tag);
    le16(b, e.type);
    le32(b, std::uint32_t(e.values.size()));
    Bytes packed;
    for (std::uint32_t v : e.values)
      e.type == kShort ? le16(packed, v) : le32(packed, v);
    // Up to 4 bytes sit in the entry itself, padded at the end: one SHORT of 16 is stored as 16,
    // 0, 0, 0. Four SHORTs take 8 bytes and go to the data area, with their offset in the entry.
    if (packed.size() <= 4) {
      packed.resize(4, 0);
      b.insert(b.end(), packed.begin(), packed.end());
    } else {
      le32(b, std::uint32_t(extra + values.size()));
      values.insert(values.end(), packed.begin(), packed.end());
    }
    (void)unit;
  }
  // The link stays 0, which ends the chain, unless the caller patches this offset with another
  // directory's start.
  const std::size_t next = b.size();
  le32(b, 0);
  b.insert(b.end(), values.begin(), values.end());
  return next;
}

void patch32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

Bytes tiffHeader() {
  Bytes b = {'I', 'I', 42, 0};
  le32(b, 0);  // the first directory, patched
  return b;
}

Bytes pngChunk(const char* type, const Bytes& data) {
  Bytes c;
  be32(c, std::uint32_t(data.size()));
  c.insert(c.end(), type, type + 4);
  c.insert(c.end(), data.begin(), data.end());
  // The checksum covers the type and the data but not the length, hence the 4 bytes skipped.
  be32(c, std::uint32_t(crc32(crc32(0, nullptr, 0), c.data() + 4, unsigned(c.size() - 4))));
  return c;
}

Bytes pngStart(std::uint32_t width, std::uint32_t height, std::uint8_t colourType) {
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  be32(ihdr, width);
  be32(ihdr, height);
  ihdr.insert(ihdr.end(), {8, colourType, 0, 0, 0});
  const Bytes c = pngChunk("IHDR", ihdr);
  b.insert(b.end(), c.begin(), c.end());
  return b;
}

// A version 2 picture's start: size, frame, version, extended header.
Bytes pictStart(int side) {
  Bytes b;
  be16(b, 0);
  for (int v : {0, 0, side, side})
    be16(b, std::uint32_t(v));
  be16(b, 0x0011);
  be16(b, 0x02FF);
  be16(b, 0x0C00);
  be16(b, 0xFFFF);  // version -1: the frame is the picture's space
  b.resize(b.size() + 22, 0);
  return b;
}

void rect(Bytes& b, int top, int left, int bottom, int right) {
  for (int v : {top, left, bottom, right})
    be16(b, std::uint32_t(v));
}

Bytes pdf(const std::string& mediaBox, const Bytes& content, bool deflated) {
  Bytes b;
  std::vector<std::size_t> offsets;
  append(b, "%PDF-1.4\n");
  // Records the offset before writing, so the object's number is the count of offsets so far;
  // objects must be written in number order.
  auto object = [&](const std::string& text) {
    offsets.push_back(b.size());
    append(b, std::to_string(offsets.size()) + " 0 obj\n" + text + "\nendobj\n");
  };
  object("<< /Type /Catalog /Pages 2 0 R >>");
  object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  object("<< /Type /Page /Parent 2 0 R /MediaBox [" + mediaBox + "] /Contents 4 0 R >>");
  offsets.push_back(b.size());
  append(b, "4 0 obj\n<< /Length " + std::to_string(content.size()) +
                (deflated ? " /Filter /FlateDecode" : "") + " >>\nstream\n");
  b.insert(b.end(), content.begin(), content.end());
  append(b, "\nendstream\nendobj\n");
  const std::size_t xref = b.size();
  append(b, "xref\n0 5\n0000000000 65535 f \n");
  for (std::size_t at : offsets) {
    // A cross-reference line is exactly 20 bytes, with its space and newline, and snprintf needs
    // one more for the terminator.
    char line[21];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
    append(b, line);
  }
  append(b, "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
  return b;
}

Bytes eps(int points, const std::string& program) {
  Bytes b;
  append(b, "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 " + std::to_string(points) + " " +
                std::to_string(points) + "\n" + program + "\n");
  return b;
}

}  // namespace

Bytes tiffHugeTile() {
  Bytes b = tiffHeader();
  const std::uint32_t data = std::uint32_t(b.size());
  b.resize(b.size() + 16, 0x80);
  patch32(b, 4, std::uint32_t(b.size()));
  // Tags 322 and 323 are the tile's width and length: 65536 x 65536 at 8 bits is 4 GiB, against
  // the 16 bytes counted in tag 325.
  writeIfd(b, {{256, kShort, {16}},
               {257, kShort, {16}},
               {258, kShort, {8}},
               {259, kShort, {1}},
               {262, kShort, {1}},
               {277, kShort, {1}},
               {322, kLong, {65536}},
               {323, kLong, {65536}},
               {324, kLong, {data}},
               {325, kLong, {16}}});
  return b;
}

Bytes tiffManyPages(std::uint32_t pages) {
  Bytes b = tiffHeader();
  const std::uint32_t data = std::uint32_t(b.size());
  b.push_back(0x80);
  std::size_t link = 4;
  for (std::uint32_t i = 0; i < pages; ++i) {
    // Pads before patching, so the link holds the offset writeIfd will really use. The first link
    // is the header's, at 4, and later ones are the previous directory's; the first directory
    // lands at 10 and each takes 102 bytes.
    if (b.size() & 1) b.push_back(0);
    patch32(b, link, std::uint32_t(b.size()));
    link = writeIfd(b, {{256, kShort, {1}},
                        {257, kShort, {1}},
                        {258, kShort, {8}},
                        {259, kShort, {1}},
                        {262, kShort, {1}},
                        {273, kLong, {data}},
                        {278, kShort, {1}},
                        {279, kLong, {1}}});
  }
  return b;
}

Bytes tiffFloatRgba(std::uint32_t side) {
  const std::uint32_t rowBytes = side * 16;
  // Strips hold about 1 MiB of pixels, but at least one row. A side of 1000 has 16000-byte rows,
  // so 65 rows a strip and 16 strips; side must not be 0.
  const std::uint32_t rowsPerStrip = std::max<std::uint32_t>(1, (1u << 20) / rowBytes);
  const std::uint32_t strips = (side + rowsPerStrip - 1) / rowsPerStrip;
  Bytes b = tiffHeader();
  const std::uint32_t data = std::uint32_t(b.size());
  // One full strip is deflated once, and tags 273 and 279 repeat its offset and size for each
  // strip, so a further strip costs 8 bytes.
  const Bytes strip = deflateZeros(std::uint64_t(rowsPerStrip) * rowBytes);
  b.insert(b.end(), strip.begin(), strip.end());
  patch32(b, 4, std::uint32_t(b.size() + (b.size() & 1)));
  writeIfd(b, {{256, kLong, {side}},
               {257, kLong, {side}},
               {258, kShort, {32, 32, 32, 32}},
               {259, kShort, {8}},
               {262, kShort, {2}},
               {273, kLong, std::vector<std::uint32_t>(strips, data)},
               {277, kShort, {4}},
               {278, kLong, {rowsPerStrip}},
               {279, kLong, std::vector<std::uint32_t>(strips, std::uint32_t(strip.size()))},
               {284, kShort, {1}},
               {338, kShort, {2}},
               {339, kShort, {3, 3, 3, 3}}});
  return b;
}

Bytes pngHugeChunk() {
  Bytes b = pngStart(1, 1, 0);
  // The declared length is far beyond the 16 bytes that follow the type, and the file ends there,
  // with no checksum and no IEND chunk.
  be32(b, 0x7FFFFFFF);
  append(b, "tEXt");
  append(b, "Comment");
  b.resize(b.size() + 9, 0);
  return b;
}

Bytes pngBlack(std::uint32_t side) {
  // Each row is a filter byte and 3 bytes a pixel: side 2 needs 2 * 7 = 14 bytes. The product is
  // taken in 64 bits because large sides pass 32.
  Bytes b = pngStart(side, side, 2);
  // Filter byte 0 and black samples are all zeros.
  const Bytes idat = pngChunk("IDAT", deflateZeros(std::uint64_t(side) * (3 * std::uint64_t(side) + 1)));
  b.insert(b.end(), idat.begin(), idat.end());
  const Bytes end = pngChunk("IEND", {});
  b.insert(b.end(), end.begin(), end.end());
  return b;
}

Bytes pictStretched(int side, int bitmaps) {
  Bytes b = pictStart(side);
  for (int i = 0; i < bitmaps; ++i) {
    be16(b, 0x0090);  // BitsRect: a one-bit bitmap, rows stored as they are
    be16(b, 2);       // row bytes
    // Bounds, source and destination in turn: one pixel is scaled to the full frame at a cost of
    // 32 bytes a bitmap.
    rect(b, 0, 0, 1, 1);
    rect(b, 0, 0, 1, 1);
    rect(b, 0, 0, side, side);
    be16(b, 0);       // copy
    be16(b, 0x8000);  // the one row: a black pixel
  }
  be16(b, 0x00FF);
  return b;
}

Bytes pictMissingRows(int side) {
  Bytes b = pictStart(side);
  be16(b, 0x0098);  // PackBitsRect
  be16(b, std::uint32_t((side / 8 + 1) & ~1));
  rect(b, 0, 0, side, side);
  rect(b, 0, 0, side, side);
  rect(b, 0, 0, side, side);
  be16(b, 0);
  be16(b, 0);  // the first row's count, and nothing after it
  return b;
}

Bytes gifManyFrames(int side, int frames) {
  Bytes b;
  append(b, "GIF89a");
  le16(b, std::uint32_t(side));
  le16(b, std::uint32_t(side));
  b.insert(b.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255});  // two colours: black, white
  b.insert(b.end(), {0x21, 0xFF, 11});
  append(b, "NETSCAPE2.0");
  b.insert(b.end(), {3, 1, 0, 0, 0});
  for (int i = 0; i < frames; ++i) {
    b.insert(b.end(), {0x21, 0xF9, 4, 0x04, 1, 0, 0, 0});  // keep the frame, 10 ms
    b.push_back(0x2C);
    // Frames step across and then down, wrapping at the screen's edge: on a side of 10, frame 23
    // sits at (3, 2). side must not be 0.
    le16(b, std::uint32_t(i % side));
    le16(b, std::uint32_t((i / side) % side));
    le16(b, 1);
    le16(b, 1);
    // No local colour table. The pixel data below is three 3-bit codes, low bits first: 4, 1 and 5
    // make 4 + 8 + 320 = 0x14C, stored as 4C 01.
    b.push_back(0);
    // Minimum code size 2: clear, index 1, end of information.
    b.insert(b.end(), {2, 2, 0x4C, 0x01, 0});
  }
  b.push_back(0x3B);
  return b;
}

Bytes pdfManyPaths(int operations) {
  std::string content;
  // Each line holds three operators (m, l, S), so a count that is no multiple of 3 rounds down: 10
  // gives 9.
  for (int i = 0; i < operations / 3; ++i)
    content += "0 0 m 600 800 l S\n";
  const Bytes raw(content.begin(), content.end());
  uLongf size = compressBound(uLong(raw.size()));
  Bytes packed(size);
  compress2(packed.data(), &size, raw.data(), uLong(raw.size()), Z_BEST_COMPRESSION);
  // compress2 has put the real length in size; the spare room up to the bound is cut off so that
  // /Length is exact.
  packed.resize(size);
  return pdf("0 0 612 792", packed, true);
}

Bytes pdfHugePage(int points) {
  const std::string content = "0 0 m 10 10 l S";
  return pdf("0 0 " + std::to_string(points) + " " + std::to_string(points),
             Bytes(content.begin(), content.end()), false);
}

Bytes epsLoop() {
  // Pushes and pops one number a turn, so the stack stays flat and the loop ends neither by itself
  // nor by overflow.
  return eps(100, "{ 1 pop } loop");
}

Bytes epsMemory() {
  // Each new a holds the previous one beside a fresh array, so everything stays reachable and
  // cannot be collected.
  return eps(100, "/a 0 array def { /a [ a 100000 array ] def } loop");
}

Bytes epsHugeBox(int points) {
  return eps(points, "0 0 moveto 10 10 lineto stroke");
}

Bytes bmpRle(std::int32_t width, std::int32_t height) {
  Bytes b = {'B', 'M'};
  // The whole file: 14 + 40 bytes of headers, 8 of palette and 2 of pixel data.
  le32(b, 64);
  le32(b, 0);
  le32(b, 14 + 40 + 8);  // pixels after the headers and two colours
  le32(b, 40);
  le32(b, std::uint32_t(width));
  le32(b, std::uint32_t(height));
  le16(b, 1);
  le16(b, 8);
  le32(b, 1);  // RLE8
  le32(b, 2);
  le32(b, 2835);
  le32(b, 2835);
  le32(b, 2);
  le32(b, 0);
  b.insert(b.end(), {0, 0, 0, 0, 255, 255, 255, 0});
  // The stream ends before any run, so no pixel of the declared size is given a value.
  b.insert(b.end(), {0, 1});  // end of bitmap
  return b;
}

}  // namespace hostile
