// TIFF on libtiff, read from and written to memory.
#pragma once

#include <optional>

#include "codecs/Bitmap.h"
#include "codecs/ImageHeader.h"

namespace codecs {

// TIFF compressions as Cocoa numbers them (NSTIFFCompression...).
enum TiffCompression : uint32_t {
  kTiffCompressionNone = 1,
  kTiffCompressionCCITTRLE = 2,
  kTiffCompressionCCITTFAX3 = 3,
  kTiffCompressionCCITTFAX4 = 4,
  kTiffCompressionLZW = 5,
  kTiffCompressionJPEG = 6,
  kTiffCompressionNEXT = 32766,
  kTiffCompressionPackBits = 32773,
  kTiffCompressionOldJPEG = 32865,
};

// One page (`options.frame`, counted from 0) of a TIFF file. Strips and
// tiles; none, LZW, PackBits, Deflate, JPEG, CCITT G3/G4 and the rest libtiff
// reads. Grey (1 to 16 bits, 1-bit kept as 1-bit), RGB, CMYK, with alpha,
// meshed or planar, 32-bit float (16-bit half floats widened to it);
// palettes become 8-bit RGB; anything else
// libtiff can render comes out as 8-bit RGBA. `meta.pageCount` counts the
// pages and `meta.tiffCompression` gives the page's compression (the Cocoa
// number where Cocoa has one, else the TIFF tag value). unsupported for a
// page past the last.
Result decodeTiff(ByteView data, Bitmap& out, const DecodeOptions& options = {});

// Whether a compression can be written for a bitmap of this kind: none, LZW
// and PackBits for any; CCITT only for 1-bit grey without alpha; JPEG for
// 8-bit samples (or depths converted to them) without alpha. NEXT and
// OldJPEG are read-only, as in Cocoa.
bool tiffCompressionFits(const Bitmap& image, uint32_t compression);

struct TiffOptions {
  uint32_t compression = kTiffCompressionNone;  // Cocoa's number
  // JPEG: compression factor 0.0 (smallest) to 1.0 (best); empty takes
  // libtiff's default quality.
  std::optional<float> factor;
};

// One page per bitmap, in order; each keeps its depth, planes, alpha and
// resolution. A page the compression does not fit (tiffCompressionFits), and
// every page for a compression that cannot be written, is written
// uncompressed, as Cocoa does.
Result encodeTiff(std::span<const Bitmap* const> pages, Bytes& out, const TiffOptions& options = {});
Result encodeTiff(const Bitmap& image, Bytes& out, const TiffOptions& options = {});

// One entry per directory (size, resolution, orientation), at most 10000;
// false when not even the first one can be read.
bool readTiffHeaders(ByteView data, std::vector<HeaderInfo>& pages);

}  // namespace codecs
