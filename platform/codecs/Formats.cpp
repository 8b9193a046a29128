// The format table: each format's signature, its codec functions and the
// names it is listed under.
#include "codecs/Formats.h"

#include <algorithm>
#include <cstring>

#include "codecs/BlockAverage.h"
#include "codecs/ByteOrder.h"
#include "codecs/ColourConvert.h"
#include "codecs/bmp/Bmp.h"
#include "codecs/gif/Gif.h"
#include "codecs/heif/Heif.h"
#include "codecs/jp2/Jp2.h"
#include "codecs/jpeg/Jpeg.h"
#include "codecs/png/Png.h"
#include "codecs/tiff/Tiff.h"
#include "codecs/webp/Webp.h"

namespace codecs {

namespace {

// Signatures.

bool startsWith(ByteView d, const void* sig, size_t n, size_t at = 0) {
  return d.size() >= at + n && std::memcmp(d.data() + at, sig, n) == 0;
}

bool isPng(ByteView d) {
  static constexpr uint8_t sig[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return startsWith(d, sig, sizeof sig);
}

bool isJpeg(ByteView d) {
  static constexpr uint8_t sig[] = {0xFF, 0xD8, 0xFF};
  return startsWith(d, sig, sizeof sig);
}

bool isTiff(ByteView d) {
  return startsWith(d, "II*\0", 4) || startsWith(d, "MM\0*", 4) || startsWith(d, "II+\0", 4) ||
         startsWith(d, "MM\0+", 4);
}

bool isGif(ByteView d) {
  return startsWith(d, "GIF87a", 6) || startsWith(d, "GIF89a", 6);
}

bool isJp2(ByteView d) {
  static constexpr uint8_t sig[] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  return startsWith(d, sig, sizeof sig);
}

bool isJ2k(ByteView d) {
  static constexpr uint8_t sig[] = {0xFF, 0x4F, 0xFF, 0x51};
  return startsWith(d, sig, sizeof sig);
}

// BMP's "BM" is short; the info header's size must be one of the real ones.
bool isBmp(ByteView d) {
  if (!startsWith(d, "BM", 2) || d.size() < 18) return false;
  const uint32_t size = le32(d.data() + 14);
  for (uint32_t known : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u})
    if (size == known) return true;
  return false;
}

// HEIF and AVIF are ISO media files: an 'ftyp' box first, whose major or
// compatible brands name the coding. An AV1 brand makes it AVIF.
enum class Brands { none, heif, avif };

Brands isoImageBrands(ByteView d) {
  if (!startsWith(d, "ftyp", 4, 4)) return Brands::none;
  const size_t size = std::min<size_t>(be32(d.data()), d.size());
  static constexpr const char* kAvif[] = {"avif", "avis"};
  static constexpr const char* kHeif[] = {"heic", "heix", "hevc", "hevx", "heim",
                                          "heis", "hevm", "hevs", "mif1", "msf1"};
  bool heif = false;
  // The major brand at 8, the minor version at 12, compatible brands from 16.
  for (size_t at = 8; at + 4 <= size; at += at == 8 ? 8 : 4) {
    for (const char* brand : kAvif)
      if (std::memcmp(d.data() + at, brand, 4) == 0) return Brands::avif;
    for (const char* brand : kHeif)
      heif = heif || std::memcmp(d.data() + at, brand, 4) == 0;
  }
  return heif ? Brands::heif : Brands::none;
}

bool isHeif(ByteView d) {
  return isoImageBrands(d) == Brands::heif;
}

bool isAvif(ByteView d) {
  return isoImageBrands(d) == Brands::avif;
}

bool isWebp(ByteView d) {
  return startsWith(d, "RIFF", 4) && startsWith(d, "WEBP", 4, 8);
}

bool isPdf(ByteView d) {
  return startsWith(d, "%PDF-", 5);
}

bool isEps(ByteView d) {
  static constexpr uint8_t binary[] = {0xC5, 0xD0, 0xD3, 0xC6};
  return startsWith(d, "%!PS", 4) || startsWith(d, binary, sizeof binary);
}

// QuickDraw pictures begin with a size word and a frame, after a 512-byte
// header in files; then the version opcode: 0x1101, or 0x0011 0x02FF.
bool isPict(ByteView d) {
  for (size_t at : {size_t(512 + 10), size_t(10)}) {
    static constexpr uint8_t v1[] = {0x11, 0x01}, v2[] = {0x00, 0x11, 0x02, 0xFF};
    if (startsWith(d, v2, sizeof v2, at) || startsWith(d, v1, sizeof v1, at)) return true;
  }
  return false;
}

// Encoders: the table's options in each codec's own terms. The one-image
// formats write the first page.

Result writeTiff(std::span<const Bitmap* const> pages, Bytes& out, const EncodeOptions& o) {
  TiffOptions options;
  options.compression = o.tiffCompression;
  options.factor = o.compressionFactor;
  return encodeTiff(pages, out, options);
}

// JPEG has no alpha: a bitmap with alpha is flattened onto the background.
Result writeJpeg(std::span<const Bitmap* const> pages, Bytes& out, const EncodeOptions& o) {
  const Bitmap* image = pages.front();
  Bitmap flat;
  if (image->hasAlpha && !jpegSkipsOpaqueAlpha(*image)) {
    if (Result r = flatten(*image, flat, o.background); r != Result::ok) return r;
    flat.dpiX = image->dpiX;
    flat.dpiY = image->dpiY;
    image = &flat;
  }
  JpegOptions options;
  options.compressionFactor = o.compressionFactor.value_or(options.compressionFactor);
  options.progressive = o.progressive;
  options.iccProfile = image->iccProfile;
  options.exif = o.exif;
  return encodeJpeg(*image, out, options);
}

Result writeGif(std::span<const Bitmap* const> pages, Bytes& out, const EncodeOptions& o) {
  GifOptions options;
  options.dither = o.dither;
  const ByteView table = o.rgbColorTable;
  if (table.size() >= 3) options.rgbColorTable = table.first(std::min<size_t>(table.size() / 3, 256) * 3);
  return encodeGif(*pages.front(), out, options);
}

Result writePng(std::span<const Bitmap* const> pages, Bytes& out, const EncodeOptions& o) {
  PngOptions options;
  options.interlaced = o.interlaced;
  options.gamma = o.gamma;
  const Bitmap& page = *pages.front();
  options.iccProfile =
      profileToWrite(page, page.colorModel == ColorModel::cmyk ? ColorModel::rgb : page.colorModel);
  return encodePng(*pages.front(), out, options);
}

Result writeBmp(std::span<const Bitmap* const> pages, Bytes& out, const EncodeOptions&) {
  return encodeBmp(*pages.front(), out);
}

Result writeJp2(std::span<const Bitmap* const> pages, Bytes& out, const EncodeOptions& o) {
  Jp2Options options;
  options.compressionFactor = o.compressionFactor.value_or(1.0f);
  return encodeJp2(*pages.front(), out, options);
}

// Names.

constexpr const char* kTiffTypes[] = {"public.tiff"};
constexpr const char* kTiffExtensions[] = {"tiff", "tif", "TIFF", "TIF", "'TIFF'"};
constexpr const char* kJpegTypes[] = {"public.jpeg"};
constexpr const char* kJpegExtensions[] = {"jpg", "jpeg", "jpe", "JPG", "JPEG", "'JPEG'"};
constexpr const char* kGifTypes[] = {"com.compuserve.gif"};
constexpr const char* kGifExtensions[] = {"gif", "GIF", "'GIFf'"};
constexpr const char* kPngTypes[] = {"public.png"};
constexpr const char* kPngExtensions[] = {"png", "PNG", "'PNGf'"};
constexpr const char* kBmpTypes[] = {"com.microsoft.bmp"};
constexpr const char* kBmpExtensions[] = {"bmp", "BMP", "'BMPf'"};
constexpr const char* kJp2Types[] = {"public.jpeg-2000"};
constexpr const char* kJp2Extensions[] = {"jp2", "j2k", "jpf", "jpx", "'jp2 '"};
constexpr const char* kHeifTypes[] = {"public.heic", "public.heif"};
constexpr const char* kHeifExtensions[] = {"heic", "heif", "hif", "HEIC", "HEIF"};
constexpr const char* kAvifTypes[] = {"public.avif"};
constexpr const char* kAvifExtensions[] = {"avif", "AVIF"};
constexpr const char* kWebpTypes[] = {"org.webmproject.webp"};
constexpr const char* kWebpExtensions[] = {"webp", "WEBP"};
constexpr const char* kPdfTypes[] = {"com.adobe.pdf"};
constexpr const char* kPdfExtensions[] = {"pdf", "PDF", "'PDF '"};
constexpr const char* kEpsTypes[] = {"com.adobe.encapsulated-postscript"};
constexpr const char* kEpsExtensions[] = {"eps", "EPS", "epi", "epsf", "epsi", "'EPSF'", "'EPSI'"};
constexpr const char* kPictTypes[] = {"com.apple.pict"};
constexpr const char* kPictExtensions[] = {"pict", "pct", "pic", "PICT", "PCT", "'PICT'"};

// To add a format: give it a value in `Format`; write its folder beside the
// others (decoder, and encoder and header reader where it has them,
// declared in its header); here, add its signature function, a write...
// function if it is written (the table's options in its codec's terms) and
// one row. The bitmap representation then decodes, measures, encodes and
// lists it; only file properties of its own (NSBitmapImageRep's
// valueForProperty:, imaging/BitmapProperties.cpp) need code of their own.
//
// The rows' order is the order of the type lists, and sniffing tries the
// rows in the same order. No two signatures of fixed leading bytes match
// the same data, so among them the order decides nothing; a signature that
// looks further in (PICT's, at byte 10 or 522) must stay after them all,
// and a new signature must not overlap another. Header readers of one-image
// formats go through readSinglePage, which adds the pixel limit.
constexpr FormatInfo kFormats[] = {
    {.format = Format::tiff,
     .name = "TIFF",
     .matches = isTiff,
     .decode = decodeTiff,
     .readHeaders = readTiffHeaders,
     .fileType = kTiffFileType,
     .encode = writeTiff,
     .multiPage = true,
     .types = kTiffTypes,
     .extensions = kTiffExtensions},
    {.format = Format::jpeg,
     .name = "JPEG",
     .matches = isJpeg,
     .decode = decodeJpeg,
     .decodesReduced = true,
     .readHeaders = readSinglePage<readJpegHeader>,
     .fileType = kJpegFileType,
     .encode = writeJpeg,
     .types = kJpegTypes,
     .extensions = kJpegExtensions},
    {.format = Format::gif,
     .name = "GIF",
     .matches = isGif,
     .decode = decodeGif,
     .frames = true,
     .readHeaders = readSinglePage<readGifHeader>,
     .fileType = kGifFileType,
     .encode = writeGif,
     .types = kGifTypes,
     .extensions = kGifExtensions},
    {.format = Format::png,
     .name = "PNG",
     .matches = isPng,
     .decode = decodePng,
     .decodesReduced = true,
     .reducedRoom = kBlockRoom,
     .readHeaders = readSinglePage<readPngHeader>,
     .fileType = kPngFileType,
     .encode = writePng,
     .types = kPngTypes,
     .extensions = kPngExtensions},
    {.format = Format::bmp,
     .name = "BMP",
     .matches = isBmp,
     .decode = decodeBmp,
     .readHeaders = readSinglePage<readBmpHeader>,
     .fileType = kBmpFileType,
     .encode = writeBmp,
     .types = kBmpTypes,
     .extensions = kBmpExtensions},
    {.format = Format::jp2,
     .name = "JPEG 2000",
     .matches = isJp2,
     .decode = decodeJp2,
     .fileType = kJpeg2000FileType,
     .encode = writeJp2,
     .types = kJp2Types,
     .extensions = kJp2Extensions},
    {.format = Format::j2k, .name = "JPEG 2000 codestream", .matches = isJ2k, .decode = decodeJp2},
    {.format = Format::heif,
     .name = "HEIF",
     .matches = isHeif,
     .decode = decodeHeif,
     .decodesReduced = true,
     .frames = true,
     .readHeaders = readSinglePage<readHeifHeader>,
     .types = kHeifTypes,
     .extensions = kHeifExtensions},
    {.format = Format::avif,
     .name = "AVIF",
     .matches = isAvif,
     .decode = decodeHeif,
     .decodesReduced = true,
     .frames = true,
     .readHeaders = readSinglePage<readHeifHeader>,
     .types = kAvifTypes,
     .extensions = kAvifExtensions},
    {.format = Format::webp,
     .name = "WebP",
     .matches = isWebp,
     .decode = decodeWebp,
     .frames = true,
     .readHeaders = readSinglePage<readWebpHeader>,
     .types = kWebpTypes,
     .extensions = kWebpExtensions},
    {.format = Format::pdf,
     .name = "PDF",
     .matches = isPdf,
     .types = kPdfTypes,
     .extensions = kPdfExtensions},
    {.format = Format::eps,
     .name = "EPS",
     .matches = isEps,
     .types = kEpsTypes,
     .extensions = kEpsExtensions},
    {.format = Format::pict,
     .name = "PICT",
     .matches = isPict,
     .types = kPictTypes,
     .extensions = kPictExtensions},
};

}  // namespace

std::span<const FormatInfo> formats() {
  return kFormats;
}

const FormatInfo* find(Format format) {
  for (const FormatInfo& row : kFormats)
    if (row.format == format) return &row;
  return nullptr;
}

const FormatInfo* findFileType(uint64_t fileType) {
  for (const FormatInfo& row : kFormats)
    if (row.fileType != kNoFileType && uint64_t(row.fileType) == fileType) return &row;
  return nullptr;
}

}  // namespace codecs
