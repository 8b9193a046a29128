// Signatures and the decoder each one selects.
#include "codecs/Codecs.h"

#include <cstring>

namespace codecs {

namespace {

bool startsWith(ByteView d, const void* sig, size_t n, size_t at = 0) {
  return d.size() >= at + n && std::memcmp(d.data() + at, sig, n) == 0;
}

// BMP's "BM" is short; the info header's size must be one of the real ones.
bool looksLikeBmp(ByteView d) {
  if (!startsWith(d, "BM", 2) || d.size() < 18) return false;
  uint32_t size = uint32_t(d[14]) | uint32_t(d[15]) << 8 | uint32_t(d[16]) << 16 | uint32_t(d[17]) << 24;
  for (uint32_t known : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u})
    if (size == known) return true;
  return false;
}

// QuickDraw pictures begin with a size word and a frame, after a 512-byte
// header in files; then the version opcode: 0x1101, or 0x0011 0x02FF.
bool looksLikePict(ByteView d) {
  for (size_t at : {size_t(512 + 10), size_t(10)}) {
    static constexpr uint8_t v1[] = {0x11, 0x01}, v2[] = {0x00, 0x11, 0x02, 0xFF};
    if (startsWith(d, v2, sizeof v2, at) || startsWith(d, v1, sizeof v1, at)) return true;
  }
  return false;
}

}  // namespace

const char* toString(Format f) {
  switch (f) {
    case Format::unknown:
      return "unknown";
    case Format::png:
      return "PNG";
    case Format::jpeg:
      return "JPEG";
    case Format::tiff:
      return "TIFF";
    case Format::gif:
      return "GIF";
    case Format::bmp:
      return "BMP";
    case Format::jp2:
      return "JPEG 2000";
    case Format::j2k:
      return "JPEG 2000 codestream";
    case Format::pdf:
      return "PDF";
    case Format::eps:
      return "EPS";
    case Format::pict:
      return "PICT";
  }
  return "unknown";
}

Format sniff(ByteView d) {
  static constexpr uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  static constexpr uint8_t jpeg[] = {0xFF, 0xD8, 0xFF};
  static constexpr uint8_t jp2[] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  static constexpr uint8_t j2k[] = {0xFF, 0x4F, 0xFF, 0x51};
  static constexpr uint8_t epsBinary[] = {0xC5, 0xD0, 0xD3, 0xC6};
  if (startsWith(d, png, sizeof png)) return Format::png;
  if (startsWith(d, jpeg, sizeof jpeg)) return Format::jpeg;
  if (startsWith(d, "II*\0", 4) || startsWith(d, "MM\0*", 4) || startsWith(d, "II+\0", 4) ||
      startsWith(d, "MM\0+", 4))
    return Format::tiff;
  if (startsWith(d, "GIF87a", 6) || startsWith(d, "GIF89a", 6)) return Format::gif;
  if (startsWith(d, jp2, sizeof jp2)) return Format::jp2;
  if (startsWith(d, j2k, sizeof j2k)) return Format::j2k;
  if (looksLikeBmp(d)) return Format::bmp;
  if (startsWith(d, "%PDF-", 5)) return Format::pdf;
  if (startsWith(d, "%!PS", 4) || startsWith(d, epsBinary, sizeof epsBinary)) return Format::eps;
  if (looksLikePict(d)) return Format::pict;
  return Format::unknown;
}

bool isBitmapFormat(Format f) {
  switch (f) {
    case Format::png:
    case Format::jpeg:
    case Format::tiff:
    case Format::gif:
    case Format::bmp:
    case Format::jp2:
    case Format::j2k:
      return true;
    default:
      return false;
  }
}

Result decode(ByteView data, Bitmap& out, const DecodeOptions& options) {
  switch (sniff(data)) {
    case Format::png:
      return decodePng(data, out, options);
    case Format::jpeg:
      return decodeJpeg(data, out, options);
    case Format::tiff:
      return decodeTiff(data, out, options);
    case Format::gif:
      return decodeGif(data, out, options);
    case Format::bmp:
      return decodeBmp(data, out, options);
    case Format::jp2:
    case Format::j2k:
      return decodeJp2(data, out, options);
    default:
      out = Bitmap();
      return Result::unsupported;
  }
}

}  // namespace codecs
