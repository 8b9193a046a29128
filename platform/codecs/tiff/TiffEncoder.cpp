// TIFF writing, one directory per page. Pages keep their own layout where
// TIFF has one for it; alpha-first samples, and the depths JPEG needs, go
// through a plain copy first.
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "codecs/Convert.h"
#include "codecs/LargeBuffer.h"
#include "codecs/jpeg/Jpeg.h"
#include "codecs/tiff/Tiff.h"
#include "codecs/tiff/tiff_pvt.h"

namespace codecs {

namespace {

// Room for a page's directory and tags beside its samples and profile.
constexpr size_t kPageOverhead = 64 * 1024;

// libtiff's tag value for a Cocoa compression that can be written; 0 for
// the rest.
uint16_t writableCompression(uint32_t cocoa) {
  switch (cocoa) {
    case kTiffCompressionNone:
      return COMPRESSION_NONE;
    case kTiffCompressionCCITTRLE:
      return COMPRESSION_CCITTRLE;
    case kTiffCompressionCCITTFAX3:
      return COMPRESSION_CCITTFAX3;
    case kTiffCompressionCCITTFAX4:
      return COMPRESSION_CCITTFAX4;
    case kTiffCompressionLZW:
      return COMPRESSION_LZW;
    case kTiffCompressionJPEG:
      return COMPRESSION_JPEG;
    case kTiffCompressionPackBits:
      return COMPRESSION_PACKBITS;
    default:
      return 0;
  }
}

bool isBilevel(const Bitmap& b) {
  return b.bitsPerSample == 1 && b.samplesPerPixel == 1 && !b.hasAlpha;
}

Result writePage(TIFF* t, const Bitmap& page, uint16_t compression, const TiffOptions& options,
                 uint32_t index, uint32_t count) {
  Bitmap converted;
  const Bitmap* src = &page;
  const bool jpeg = compression == COMPRESSION_JPEG;
  if (jpeg ? !isPlain(page, 8) : page.alphaFirst) {
    Target target{uint8_t(page.bitsPerSample > 8 && !jpeg ? 16 : 8), std::nullopt, Target::Alpha::keep};
    if (Result r = convert(page, target, converted); r != Result::ok) return r;
    src = &converted;
  }
  const Bitmap& b = *src;
  const bool ccitt = compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTFAX3 ||
                     compression == COMPRESSION_CCITTFAX4;

  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, b.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, b.height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, b.bitsPerSample);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, b.samplesPerPixel);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, b.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, b.floatingPoint ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  uint16_t photometric = PHOTOMETRIC_RGB;
  switch (b.colorModel) {
    // Fax pages are white-is-zero by custom; the samples are flipped below.
    case ColorModel::grey:
      photometric = ccitt ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
      break;
    case ColorModel::rgb:
      photometric = jpeg && !b.hasAlpha ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB;
      break;
    case ColorModel::cmyk:
      photometric = PHOTOMETRIC_SEPARATED;
      break;
  }
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
  if (b.colorModel == ColorModel::cmyk) TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK);
  if (b.hasAlpha) {
    uint16_t extra = b.alphaPremultiplied ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  if (jpeg) {
    // As for JPEG files, factor 0 is the smallest file, not libtiff's default.
    if (options.factor) TIFFSetField(t, TIFFTAG_JPEGQUALITY, std::max(1, jpegQuality(*options.factor)));
    if (photometric == PHOTOMETRIC_YCBCR) TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  }
  if (b.dpiX > 0 && b.dpiY > 0) {
    TIFFSetField(t, TIFFTAG_XRESOLUTION, float(b.dpiX));
    TIFFSetField(t, TIFFTAG_YRESOLUTION, float(b.dpiY));
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  }
  if (b.orientation > 1 && b.orientation <= 8) TIFFSetField(t, TIFFTAG_ORIENTATION, uint16_t(b.orientation));
  if (!b.iccProfile.empty() && b.iccProfile.size() < UINT32_MAX)
    TIFFSetField(t, TIFFTAG_ICCPROFILE, uint32_t(b.iccProfile.size()), b.iccProfile.data());
  if (count > 1) {
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(t, TIFFTAG_PAGENUMBER, uint16_t(index), uint16_t(count));
  }
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));

  std::vector<uint8_t> line;
  try {
    line.resize(b.bytesPerRow);
  } catch (const std::bad_alloc&) {
    return Result::outOfMemory;
  }
  for (uint32_t plane = 0; plane < b.planeCount(); ++plane) {
    for (uint32_t y = 0; y < b.height; ++y) {
      std::memcpy(line.data(), b.row(y, plane), b.bytesPerRow);
      if (ccitt)
        for (uint8_t& v : line)
          v = uint8_t(~v);
      if (TIFFWriteScanline(t, line.data(), y, uint16_t(plane)) < 0) return Result::invalidArgument;
    }
  }
  return TIFFWriteDirectory(t) ? Result::ok : Result::invalidArgument;
}

}  // namespace

bool tiffCompressionFits(const Bitmap& image, uint32_t compression) {
  switch (compression) {
    case kTiffCompressionNone:
    case kTiffCompressionLZW:
    case kTiffCompressionPackBits:
      return true;
    case kTiffCompressionCCITTRLE:
    case kTiffCompressionCCITTFAX3:
    case kTiffCompressionCCITTFAX4:
      return isBilevel(image);
    case kTiffCompressionJPEG:
      return !image.hasAlpha && image.bitsPerSample <= 8;
    default:
      return false;
  }
}

Result encodeTiff(std::span<const Bitmap* const> pages, Bytes& out, const TiffOptions& options) {
  if (pages.empty() || pages.size() > UINT16_MAX) return Result::invalidArgument;
  for (const Bitmap* page : pages)
    if (!page || validate(*page) != Result::ok) return Result::invalidArgument;
  // The file is taken at once at the size an uncompressed one has, counted
  // before it exists: a file too large for the limit is refused before any
  // of it is written, and an uncompressed one never grows by copying.
  size_t expected = 0;
  for (const Bitmap* page : pages) {
    size_t bytes = 0;
    if (!checkedMul(page->bytesPerRow, size_t(page->height) * page->planeCount(), bytes) ||
        !checkedAdd(expected, bytes + page->iccProfile.size() + kPageOverhead, expected))
      return Result::tooLarge;
  }
  if (!support::reserveDecodedBytes(expected)) return Result::tooLarge;
  Bytes encoded;
  try {
    reserveLarge(encoded, expected);
  } catch (const std::exception&) {
    return Result::outOfMemory;
  }
  tiff_pvt::Stream stream;
  stream.out = &encoded;
  const auto failure = [&](Result otherwise) {
    return stream.refused ? Result::tooLarge : stream.failed ? Result::outOfMemory : otherwise;
  };
  {
    tiff_pvt::TiffCloser tif{tiff_pvt::open(stream, "w")};
    if (!tif.t) return failure(Result::invalidArgument);
    for (size_t i = 0; i < pages.size(); ++i) {
      // A compression that cannot hold a page (or cannot be written at all)
      // leaves that page uncompressed rather than losing the file.
      const uint16_t compression = tiffCompressionFits(*pages[i], options.compression)
                                       ? writableCompression(options.compression)
                                       : uint16_t(COMPRESSION_NONE);
      Result r = writePage(tif.t, *pages[i], compression, options, uint32_t(i), uint32_t(pages.size()));
      if (r != Result::ok) return failure(r);
      if (stream.failed || stream.refused) return failure(Result::ok);
    }
  }  // closing flushes the last directory
  if (stream.failed || stream.refused) return failure(Result::ok);
  out = std::move(encoded);
  return Result::ok;
}

Result encodeTiff(const Bitmap& image, Bytes& out, const TiffOptions& options) {
  const Bitmap* pages[] = {&image};
  return encodeTiff(pages, out, options);
}

}  // namespace codecs
