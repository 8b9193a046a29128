// Header readers: PNG chunks before the image data, JPEG markers before the
// first scan, the GIF screen descriptor, the BMP info header, and TIFF
// directories through libtiff (which reads tags without strips). Each
// gives the same size and resolution the full decoder reports.
#include "imaging/ImageHeader.h"

#include <cstring>

#include "codecs/exif/Exif.h"
#include "codecs/tiff/tiff_pvt.h"

namespace imaging {

namespace {

uint32_t be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint16_t be16(const uint8_t* p) {
  return uint16_t(p[0] << 8 | p[1]);
}
uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) {
  return uint16_t(p[0] | p[1] << 8);
}

// Walks the chunks (4-byte length, 4-byte type, body, 4-byte checksum) up to the first IDAT, so
// resolution or EXIF placed after the pixels is not picked up.
bool readPng(codecs::ByteView d, HeaderInfo& h) {
  // Signature, then IHDR first.
  if (d.size() < 33 || std::memcmp(d.data() + 12, "IHDR", 4) != 0) return false;
  h.width = be32(d.data() + 16);
  h.height = be32(d.data() + 20);
  size_t at = 8;
  while (at + 12 <= d.size()) {
    const uint32_t length = be32(d.data() + at);
    const uint8_t* type = d.data() + at + 4;
    // The loop condition leaves at least 12 bytes from `at`, so the subtraction cannot wrap. A
    // length running past the end stops the walk but keeps the size already read.
    if (length > d.size() - at - 12) break;
    const uint8_t* body = type + 4;
    if (std::memcmp(type, "IDAT", 4) == 0) break;
    // Unit 1 means pixels per metre: 2835 times 0.0254 gives 72.009 dpi. With another unit the
    // file states just an aspect ratio and the resolution stays 0.
    if (std::memcmp(type, "pHYs", 4) == 0 && length >= 9 && body[8] == 1) {
      h.dpiX = be32(body) * 0.0254;
      h.dpiY = be32(body + 4) * 0.0254;
    } else if (std::memcmp(type, "eXIf", 4) == 0) {
      h.exifOffset = size_t(body - d.data());
      h.exifLength = length;
      h.orientation = codecs::exifOrientation(codecs::ByteView(body, length));
    }
    at += size_t(length) + 12;
  }
  return h.width > 0 && h.height > 0;
}

// C4, C8 and CC lie within the range but are Huffman tables, a reserved code and arithmetic
// conditioning; read as frames they would give a false size.
bool isStartOfFrame(uint8_t m) {
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

bool readJpeg(codecs::ByteView d, HeaderInfo& h) {
  size_t at = 2;  // after SOI
  bool sawFrame = false;
  while (at + 4 <= d.size()) {
    if (d[at] != 0xFF) return false;
    const uint8_t marker = d[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    // These markers stand alone with no length field, so just their two bytes are skipped.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) break;  // the first scan: the header is over
    // The length counts its own two bytes: less than 2 is malformed, and the body is two bytes
    // shorter.
    const size_t length = be16(d.data() + at + 2);
    if (length < 2 || at + 2 + length > d.size()) return false;
    const uint8_t* body = d.data() + at + 4;
    const size_t bodyLength = length - 2;
    if (marker == 0xE0 && bodyLength >= 12 && std::memcmp(body, "JFIF\0", 5) == 0) {
      // libjpeg's rule, which the decoder reports: units 1 per inch, 2 per cm.
      const uint8_t unit = body[7];
      const uint16_t x = be16(body + 8), y = be16(body + 10);
      const double perInch = unit == 1 ? 1.0 : unit == 2 ? 2.54 : 0.0;
      if (x && y) {
        h.dpiX = x * perInch;
        h.dpiY = y * perInch;
      }
    } else if (marker == 0xE1 && bodyLength > 6 && std::memcmp(body, codecs::kExifPrefix, 6) == 0 &&
               h.exifLength == 0) {
      // The first EXIF segment wins, as a set exifLength makes later ones fail the test. The
      // offset skips the 6-byte prefix and so points at the TIFF header.
      h.exifOffset = size_t(body + 6 - d.data());
      h.exifLength = bodyLength - 6;
      h.orientation = codecs::exifOrientation(codecs::ByteView(body + 6, bodyLength - 6));
    } else if (isStartOfFrame(marker) && bodyLength >= 6) {
      // The frame body starts with the sample precision, then the height, then the width.
      h.height = be16(body + 1);
      h.width = be16(body + 3);
      sawFrame = true;
    }
    at += 2 + length;
  }
  return sawFrame && h.width > 0 && h.height > 0;
}

bool readGif(codecs::ByteView d, HeaderInfo& h) {
  if (d.size() < 13) return false;
  // This is the logical screen's size, which single frames may be smaller than.
  h.width = le16(d.data() + 6);
  h.height = le16(d.data() + 8);
  return h.width > 0 && h.height > 0;
}

bool readBmp(codecs::ByteView d, HeaderInfo& h) {
  if (d.size() < 26) return false;
  const uint32_t headerSize = le32(d.data() + 14);
  // The 12-byte core header stores 16-bit sizes and no resolution; the longer ones store signed
  // 32-bit sizes.
  if (headerSize == 12) {
    h.width = le16(d.data() + 18);
    h.height = le16(d.data() + 20);
  } else {
    const int32_t w = int32_t(le32(d.data() + 18)), ht = int32_t(le32(d.data() + 22));
    // A negative height marks rows stored top down, so -200 is read as 200. INT32_MIN has no
    // positive counterpart and would overflow when negated.
    if (w <= 0 || ht == 0 || ht == INT32_MIN) return false;
    h.width = uint32_t(w);
    h.height = uint32_t(ht < 0 ? -ht : ht);
    if (headerSize >= 40 && d.size() >= 46) {
      const uint32_t ppmX = le32(d.data() + 38), ppmY = le32(d.data() + 42);
      if (ppmX && ppmY) {
        h.dpiX = ppmX * 0.0254;
        h.dpiY = ppmY * 0.0254;
      }
    }
  }
  return h.width > 0 && h.height > 0;
}

bool readTiff(codecs::ByteView d, std::vector<HeaderInfo>& pages) {
  codecs::tiff_pvt::Stream stream;
  stream.data = d.data();
  stream.size = d.size();
  TIFF* t = codecs::tiff_pvt::open(stream, "r");
  if (!t) return false;
  codecs::tiff_pvt::TiffCloser closer{t};
  do {
    HeaderInfo h;
    uint32_t w = 0, ht = 0;
    // A page without a usable size ends the list: pages read before it are kept, and the call
    // fails when it is the first.
    if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &ht) || !w || !ht)
      return !pages.empty();
    h.width = w;
    h.height = ht;
    float xres = 0, yres = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (TIFFGetField(t, TIFFTAG_XRESOLUTION, &xres) && TIFFGetField(t, TIFFTAG_YRESOLUTION, &yres) &&
        xres > 0 && yres > 0 && unit != RESUNIT_NONE) {
      const double perInch = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
      h.dpiX = xres * perInch;
      h.dpiY = yres * perInch;
    }
    uint16_t orientation = 1;
    if (TIFFGetField(t, TIFFTAG_ORIENTATION, &orientation) && orientation >= 1 && orientation <= 8)
      h.orientation = uint8_t(orientation);
    pages.push_back(h);
  } while (pages.size() < 10000 && TIFFReadDirectory(t));
  return !pages.empty();
}

}  // namespace

bool readHeaders(codecs::Format format, codecs::ByteView data, std::vector<HeaderInfo>& pages) {
  pages.clear();
  if (format == codecs::Format::tiff) return readTiff(data, pages);
  HeaderInfo h;
  bool ok = false;
  switch (format) {
    case codecs::Format::png:
      ok = readPng(data, h);
      break;
    case codecs::Format::jpeg:
      ok = readJpeg(data, h);
      break;
    case codecs::Format::gif:
      ok = readGif(data, h);
      break;
    case codecs::Format::bmp:
      ok = readBmp(data, h);
      break;
    default:
      return false;
  }
  // Sizes beyond the codec limit count as unreadable, so `pages` stays empty for the caller.
  if (!ok || !codecs::withinLimit(h.width, h.height)) return false;
  pages.push_back(h);
  return true;
}

}  // namespace imaging
