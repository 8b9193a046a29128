/*
 * Builds small EPS and PICT documents in memory, so tests need no sample files. The EPS functions
 * assemble text, optionally wrapped in a binary header with little-endian fields. The PICT writer
 * appends big-endian values to one buffer through chained calls, in the order the picture is to be
 * read, and is closed by finishing it once.
 */
#include "document_fixtures.h"

namespace documents::test {

// An empty body draws blue below and red above. With an odd height the upper part takes the extra
// unit: 0 to 7 gives 3 blue and 4 red. A given body should end in white space, because "showpage"
// follows it directly.
std::string makeEps(int llx, int lly, int urx, int ury, const std::string& body) {
  const std::string x = std::to_string(llx), y = std::to_string(lly), w = std::to_string(urx - llx);
  const std::string half = std::to_string((ury - lly) / 2), mid = std::to_string(lly + (ury - lly) / 2);
  std::string drawing = body;
  if (drawing.empty())
    drawing = "0 0 1 setrgbcolor " + x + " " + y + " " + w + " " + half + " rectfill\n1 0 0 setrgbcolor " +
              x + " " + mid + " " + w + " " + std::to_string(ury - lly - (ury - lly) / 2) + " rectfill\n";
  return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: " + x + " " + y + " " + std::to_string(urx) + " " +
         std::to_string(ury) + "\n%%EndComments\n" + drawing + "showpage\n%%EOF\n";
}

// The header is 4 + 6 * 4 + 2 = 30 bytes, so the PostScript starts at offset 30. For 100 bytes of
// it, the 17-byte preview is placed at 130.
std::string dosEps(const std::string& postscript) {
  const std::string preview = "not really a TIFF";
  auto le32 = [](std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i)
      s.push_back(char((v >> (8 * i)) & 0xFF));
  };
  std::string out = "\xC5\xD0\xD3\xC6";
  le32(out, 30);
  le32(out, uint32_t(postscript.size()));
  le32(out, 0);
  le32(out, 0);
  le32(out, uint32_t(30 + postscript.size()));
  le32(out, uint32_t(preview.size()));
  out += "\xFF\xFF";
  return out + postscript + preview;
}

PictWriter::PictWriter(int16_t top, int16_t left, int16_t bottom, int16_t right, bool fileHeader) {
  if (fileHeader) out_.assign(512, '\0');
  // Padding is measured from here, past the optional 512-byte file header.
  start_ = out_.size();
  u16(0).rect(top, left, bottom, right);
  u16(0x0011).u16(0x02FF);
}

PictWriter& PictWriter::u8(uint8_t v) {
  out_.push_back(char(v));
  return *this;
}
PictWriter& PictWriter::u16(uint16_t v) {
  return u8(uint8_t(v >> 8)).u8(uint8_t(v));
}
PictWriter& PictWriter::u32(uint32_t v) {
  return u16(uint16_t(v >> 16)).u16(uint16_t(v));
}
PictWriter& PictWriter::rect(int16_t top, int16_t left, int16_t bottom, int16_t right) {
  return u16(uint16_t(top)).u16(uint16_t(left)).u16(uint16_t(bottom)).u16(uint16_t(right));
}
PictWriter& PictWriter::bytes(const std::vector<uint8_t>& b) {
  out_.append(b.begin(), b.end());
  return *this;
}
void PictWriter::pad() {
  if ((out_.size() - start_) & 1) out_.push_back('\0');
}

// The shift puts the resolution in the upper half of a 16.16 fixed number: 72 becomes 0x00480000.
PictWriter& PictWriter::headerOp(int16_t top, int16_t left, int16_t bottom, int16_t right, uint32_t dpi) {
  return u16(0x0C00).u16(0xFFFE).u16(0).u32(dpi << 16).u32(dpi << 16).rect(top, left, bottom, right).u32(0);
}

// Needs at least one row, and rows as wide as the first. Each plane is one literal run whose
// length byte is w - 1, so the width must not exceed 128. Alpha is not written.
PictWriter& PictWriter::directBits(int16_t top, int16_t left, const std::vector<std::vector<RGBA>>& rows) {
  const auto h = int16_t(rows.size()), w = int16_t(rows[0].size());
  const auto bottom = int16_t(top + h), right = int16_t(left + w);
  u16(0x009A).u32(0x000000FF);
  u16(uint16_t(0x8000 | (w * 4))).rect(top, left, bottom, right);
  u16(0).u16(4).u32(0).u32(72 << 16).u32(72 << 16);  // version, packType 4, packSize, resolution
  u16(16).u16(32).u16(3).u16(8).u32(0).u32(0).u32(0);
  rect(top, left, bottom, right).rect(top, left, bottom, right).u16(0);  // src, dst, srcCopy
  for (const auto& row : rows) {
    // One literal run per component plane.
    std::vector<uint8_t> packed;
    for (int k = 0; k < 3; ++k) {
      packed.push_back(uint8_t(w - 1));
      for (const RGBA& p : row)
        packed.push_back(uint8_t(p[size_t(k)]));
    }
    // The size of the count depends on the unpacked row: 62 pixels make 248 bytes and a one-byte
    // count, 63 make 252 and a two-byte one.
    if (w * 4 > 250)
      u16(uint16_t(packed.size()));
    else
      u8(uint8_t(packed.size()));
    bytes(packed);
  }
  pad();
  return *this;
}

PictWriter& PictWriter::indexedBits(int16_t top, int16_t left, const std::vector<RGBA>& palette,
                                    const std::vector<std::vector<uint8_t>>& rows) {
  const auto h = int16_t(rows.size()), w = int16_t(rows[0].size());
  const auto bottom = int16_t(top + h), right = int16_t(left + w);
  // Rounded up to even, so 9 pixels take 10 bytes; the spare byte is index 0.
  const uint16_t rowBytes = uint16_t((w + 1) & ~1);
  u16(0x0098).u16(uint16_t(0x8000 | rowBytes)).rect(top, left, bottom, right);
  u16(0).u16(0).u32(0).u32(72 << 16).u32(72 << 16);
  u16(0).u16(8).u16(1).u16(8).u32(0).u32(0).u32(0);
  u32(0).u16(0).u16(uint16_t(palette.size() - 1));
  // Multiplying by 257 spreads 0 to 255 over the full 16 bits: 255 becomes 65535.
  for (size_t i = 0; i < palette.size(); ++i)
    u16(uint16_t(i))
        .u16(uint16_t(palette[i][0] * 257))
        .u16(uint16_t(palette[i][1] * 257))
        .u16(uint16_t(palette[i][2] * 257));
  rect(top, left, bottom, right).rect(top, left, bottom, right).u16(0);
  for (auto row : rows) {
    row.resize(rowBytes, 0);
    // Runs of equal indices as repeats, the rest as literals.
    std::vector<uint8_t> packed;
    for (size_t i = 0; i < row.size();) {
      size_t run = 1;
      while (i + run < row.size() && row[i + run] == row[i] && run < 128)
        ++run;
      if (run >= 2) {
        // A repeat is stored as 1 - run in one byte, so indices 5 5 5 7 pack to FE 05 00 07. The
        // cap of 128 keeps it in range.
        packed.push_back(uint8_t(1 - int(run)));
        packed.push_back(row[i]);
      } else {
        packed.push_back(0);
        packed.push_back(row[i]);
      }
      i += run;
    }
    u8(uint8_t(packed.size()));
    bytes(packed);
  }
  pad();
  return *this;
}

// Call once, last: the end code is appended to the buffer each time.
std::string PictWriter::finish() {
  pad();
  u16(0x00FF);
  return out_;
}

// The data holds its own copy of the bytes and is autoreleased, so the caller needs an open pool.
NSData* dataOf(const std::string& bytes) {
  return NSData::dataWithBytes(bytes.data(), bytes.size());
}

}  // namespace documents::test
