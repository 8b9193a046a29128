// The image formats, one row each: how their bytes are recognised, the
// decoder, the header reader, the encoder and the names the system lists
// them under. Sniffing, decoding, toString, the header readers,
// NSBitmapImageRep's encoders and type lists and the document
// representations' type lists all read this table; none of them names a
// format in a switch.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "codecs/Bitmap.h"
#include "codecs/Convert.h"
#include "codecs/ImageHeader.h"
#include "codecs/tiff/Tiff.h"

namespace codecs {

enum class Format { unknown, png, jpeg, tiff, gif, bmp, jp2, j2k, heif, avif, webp, pdf, eps, pict };

// What a bitmap's properties ask of an encoder. Each format takes the fields
// that apply to it and leaves the rest.
struct EncodeOptions {
  std::optional<float> compressionFactor;           // 0.0 to 1.0; empty: the format's default
  uint32_t tiffCompression = kTiffCompressionNone;  // TIFF, as Cocoa numbers it
  bool progressive = false;                         // JPEG
  bool interlaced = false;                          // PNG Adam7
  double gamma = 0;                                 // PNG file gamma; 0 writes none
  bool dither = true;                               // GIF
  Bytes rgbColorTable;                              // GIF: packed R G B; at most 256 colours are used
  Bytes exif;                                       // JPEG: the EXIF block to write
  Rgb8 background;                                  // what transparency becomes where there is no alpha
};

using Decoder = Result (*)(ByteView data, Bitmap& out, const DecodeOptions& options);
using HeaderReader = bool (*)(ByteView data, std::vector<HeaderInfo>& pages);
using Encoder = Result (*)(std::span<const Bitmap* const> pages, Bytes& out, const EncodeOptions& options);

// The bitmap file types as Cocoa numbers them (NSBitmapImageFileType), and
// a row's value when its format is not one of them.
enum BitmapFileType : int {
  kNoFileType = -1,
  kTiffFileType = 0,
  kBmpFileType = 1,
  kGifFileType = 2,
  kJpegFileType = 3,
  kPngFileType = 4,
  kJpeg2000FileType = 5,
};

struct FormatInfo {
  Format format = Format::unknown;
  const char* name = "";                // what toString gives
  bool (*matches)(ByteView) = nullptr;  // the signature
  // Null for the formats drawn by their own representations (PDF, EPS,
  // PICT); a row with a decoder is a bitmap format.
  Decoder decode = nullptr;
  bool decodesReduced = false;  // the decoder honours DecodeOptions::maxPixelSize
  // How many times the pixels asked for a reduced decode gives at least
  // (room for the drawing's filter): a drawing that needs more than a half
  // of that decodes in full, and a kept reduced decode serves a later
  // drawing only with this room.
  double reducedRoom = 1;
  // The decoder shows one of several frames (DecodeOptions::frame), counted
  // in Metadata::frameCount, as GIF does: the bitmap's current frame.
  bool frames = false;
  // One entry per page; null when the bitmap is decoded at once to be
  // measured. Readers of one-image formats go through readSinglePage.
  HeaderReader readHeaders = nullptr;
  BitmapFileType fileType = kNoFileType;
  Encoder encode = nullptr;  // null when not written
  bool multiPage = false;    // the encoder takes every bitmap as a page, not just the first
  // Type identifiers and file extensions (HFS types in quotes) in the order
  // Cocoa lists them; empty for a row listed under another (j2k under jp2).
  std::span<const char* const> types;
  std::span<const char* const> extensions;
};

// Every row, in the order the type lists give them and sniffing tries them.
std::span<const FormatInfo> formats();
// The row of a format; null for Format::unknown.
const FormatInfo* find(Format format);
// The row of an NSBitmapImageFileType number; null for a number no row has.
const FormatInfo* findFileType(uint64_t fileType);

}  // namespace codecs
