// TIFF reading: the layouts Cocoa keeps as they are (grey, RGB, CMYK, alpha,
// planes, 16-bit, float) are read strip by strip or tile by tile straight
// into the bitmap; palettes are expanded; anything else goes through
// libtiff's RGBA rendering.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "codecs/ByteOrder.h"
#include "codecs/tiff/Tiff.h"
#include "codecs/tiff/tiff_pvt.h"

namespace codecs {

namespace {

// Turns one page of a TIFF held in memory into a Bitmap. decodeTiff opens the stream, selects the
// page's directory and gathers its tags into a PageInfo, from which directLayout decides whether
// the samples can be read as stored. If so, readStrips or readTiles fills the bitmap, and half
// floats, white-is-zero samples and palette indices are converted afterwards, in that order. If
// the layout is refused, or a reader returns unsupported, readRendered takes over. All helpers
// share the one TIFF handle and work on its current directory, so the page must be selected before
// any of them runs.
struct PageInfo {
  uint32_t width = 0, height = 0;
  uint16_t bps = 1, spp = 1, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG;
  uint16_t sampleFormat = SAMPLEFORMAT_UINT, compression = COMPRESSION_NONE, inkSet = INKSET_CMYK;
  uint16_t extraCount = 0;
  // Points into memory the TIFF handle owns, so it holds only while the handle is open and this
  // directory is current.
  const uint16_t* extraTypes = nullptr;
};

// The Defaulted getters supply the TIFF default when a tag is absent. Width and height have no
// default and stay 0 if the file leaves them out.
PageInfo readInfo(TIFF* t) {
  PageInfo p;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &p.width);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &p.height);
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &p.bps);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &p.spp);
  // Photometric is read with the plain getter, so a missing tag is settled from the sample count:
  // three or more samples are taken as RGB, fewer as black-is-zero grey.
  if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &p.photometric))
    p.photometric = p.spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &p.planar);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &p.sampleFormat);
  TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &p.compression);
  TIFFGetFieldDefaulted(t, TIFFTAG_INKSET, &p.inkSet);
  TIFFGetFieldDefaulted(t, TIFFTAG_EXTRASAMPLES, &p.extraCount, &p.extraTypes);
  return p;
}

// The bitmap a page reads into directly, or false when it needs the RGBA
// rendering. `alphaAssociated` tells premultiplied alpha.
bool directLayout(const PageInfo& p, Layout& l, bool& alphaAssociated, bool& palette) {
  palette = false;
  alphaAssociated = false;
  // Floats pass at 32 or 16 bits. Integers must be unsigned, at most 16 bits and a power of two:
  // 12 is refused because 12 & 11 is 8, not 0.
  const bool floating = p.sampleFormat == SAMPLEFORMAT_IEEEFP;
  // Half floats are read as 16-bit samples and widened afterwards.
  if (floating ? p.bps != 32 && p.bps != 16
               : (p.sampleFormat != SAMPLEFORMAT_UINT || p.bps > 16 || (p.bps & (p.bps - 1))))
    return false;
  unsigned colours = 0;
  switch (p.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
      colours = 1;
      l.colorModel = ColorModel::grey;
      break;
    case PHOTOMETRIC_RGB:
      colours = 3;
      l.colorModel = ColorModel::rgb;
      break;
    case PHOTOMETRIC_YCBCR:
      // Only JPEG pages, which libjpeg turns into RGB for us.
      if (p.compression != COMPRESSION_JPEG || p.bps != 8) return false;
      colours = 3;
      l.colorModel = ColorModel::rgb;
      break;
    case PHOTOMETRIC_SEPARATED:
      if (p.inkSet != INKSET_CMYK) return false;
      colours = 4;
      l.colorModel = ColorModel::cmyk;
      break;
    case PHOTOMETRIC_PALETTE:
      // With at most 8 bits an index fits in a byte and the colour map has at most 256 entries.
      if (p.spp != 1 || p.bps > 8 || floating) return false;
      palette = true;
      colours = 1;
      l.colorModel = ColorModel::grey;  // indices; expanded afterwards
      break;
    default:
      return false;
  }
  // Keeps the unsigned subtraction below from wrapping round when a page has fewer samples than
  // its colour model needs.
  if (p.spp < colours) return false;
  unsigned extras = p.spp - colours;
  // At most one extra sample, and the ExtraSamples tag must account for it. Four-sample RGB
  // without that tag has extras 1 but extraCount 0, so it goes to the rendering.
  if (extras > 1 || p.extraCount != extras) return false;
  if (extras == 1) {
    if (p.extraTypes[0] != EXTRASAMPLE_ASSOCALPHA && p.extraTypes[0] != EXTRASAMPLE_UNASSALPHA) return false;
    alphaAssociated = p.extraTypes[0] == EXTRASAMPLE_ASSOCALPHA;
  }
  if (p.bps < 8 && (p.photometric == PHOTOMETRIC_YCBCR || extras)) return false;
  l.width = p.width;
  l.height = p.height;
  l.bitsPerSample = uint8_t(p.bps);
  l.samplesPerPixel = uint8_t(p.spp);
  l.hasAlpha = extras == 1;
  // A single-sample page is laid out the same either way, so it is treated as meshed even when
  // tagged separate.
  l.planar = p.planar == PLANARCONFIG_SEPARATE && p.spp > 1;
  return true;
}

// Whether the file ends before the data the page's strips or tiles point at.
bool dataPastEnd(TIFF* t, size_t fileSize) {
  uint32_t n = TIFFIsTiled(t) ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
  for (uint32_t i = 0; i < n; ++i) {
    // Comparing count with fileSize - off, once off is known to be in range, avoids the overflow
    // that off + count could have. In a 1000-byte file, offset 900 with count 200 is past the end,
    // since 200 > 100.
    uint64_t off = TIFFGetStrileOffset(t, i), count = TIFFGetStrileByteCount(t, i);
    if (off > fileSize || count > fileSize - off) return true;
  }
  return false;
}

// Reads each strip straight into its rows of the bitmap, with no buffer between. Separate planes
// follow one another in strip numbering, so strip s of a plane is plane * stripsPerPlane + s.
Result readStrips(TIFF* t, Bitmap& image) {
  uint32_t rowsPerStrip = image.height;
  TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  // A file may declare one huge strip, and the TIFF default is the largest 32-bit value; clamping
  // to the height keeps the rounding sum below from overflowing.
  rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, image.height);
  // The strip is written over consecutive bitmap rows, so libtiff's row size must match exactly.
  // On a mismatch decodeTiff falls back to the rendering.
  if (uint64_t(TIFFScanlineSize64(t)) != image.bytesPerRow) return Result::unsupported;
  const uint32_t stripsPerPlane = (image.height + rowsPerStrip - 1) / rowsPerStrip;
  for (uint32_t plane = 0; plane < image.planeCount(); ++plane) {
    for (uint32_t s = 0; s < stripsPerPlane; ++s) {
      uint32_t y0 = s * rowsPerStrip;
      // The last strip may be short: 100 rows at 32 per strip make 4 strips, the last with 100 -
      // 96 = 4 rows. Asking for just those keeps the write inside the bitmap.
      uint32_t rows = std::min(rowsPerStrip, image.height - y0);
      tmsize_t want = tmsize_t(rows) * tmsize_t(image.bytesPerRow);
      tmsize_t got = TIFFReadEncodedStrip(t, plane * stripsPerPlane + s, image.row(y0, plane), want);
      if (got < 0) return Result::corrupt;
    }
  }
  return Result::ok;
}

// Decodes each tile into one reused buffer and copies out the part that lies inside the image, as
// edge tiles are stored full size with padding.
Result readTiles(TIFF* t, Bitmap& image) {
  uint32_t tw = 0, th = 0;
  TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw);
  TIFFGetField(t, TIFFTAG_TILELENGTH, &th);
  if (tw == 0 || th == 0) return Result::corrupt;
  // Tiles come in multiples of 16; one larger than the image so rounded
  // holds nothing but a buffer as large as it declares.
  auto roundUp16 = [](uint64_t v) { return (v + 15) / 16 * 16; };
  if (tw > roundUp16(image.width) || th > roundUp16(image.height)) return Result::corrupt;
  const uint32_t bpp = image.bitsPerPixel();
  size_t tileRow = 0;
  if (!rowBytes(tw, bpp, tileRow) || uint64_t(TIFFTileRowSize64(t)) != tileRow) return Result::unsupported;
  tmsize_t tileSize = TIFFTileSize(t);
  size_t needed = 0;
  // The copy below reads th rows of tileRow bytes, so the buffer libtiff sizes must hold at least
  // that many.
  if (tileSize <= 0 || !checkedMul(tileRow, th, needed) || size_t(tileSize) < needed) return Result::corrupt;
  std::vector<uint8_t> tile;
  // The size comes from the file, so it is counted against the decoded-byte limit before the
  // memory is taken.
  if (!support::reserveDecodedBytes(uint64_t(tileSize))) return Result::tooLarge;
  try {
    tile.resize(size_t(tileSize));
  } catch (const std::bad_alloc&) {
    return Result::outOfMemory;
  }
  for (uint32_t plane = 0; plane < image.planeCount(); ++plane) {
    for (uint32_t y = 0; y < image.height; y += th) {
      for (uint32_t x = 0; x < image.width; x += tw) {
        if (TIFFReadTile(t, tile.data(), x, y, 0, uint16_t(plane)) < 0) return Result::corrupt;
        // Tile widths are multiples of 16, so every tile starts on a byte.
        size_t offset = size_t(x) * bpp / 8;
        // Cuts off the padding of the rightmost tile. With 8-bit RGB, 300-byte rows and tiles 64
        // wide, the second tile starts at byte 192 and gives 108 of its 192 bytes per row.
        size_t span = std::min(tileRow, image.bytesPerRow - offset);
        uint32_t rows = std::min(th, image.height - y);
        for (uint32_t r = 0; r < rows; ++r)
          std::memcpy(image.row(y + r, plane) + offset, tile.data() + size_t(r) * tileRow, span);
      }
    }
  }
  return Result::ok;
}

// Rebuilds the value from the half's fields: 1 sign bit, 5 exponent bits and 10 mantissa bits.
float halfToFloat(uint16_t h) {
  const uint32_t sign = uint32_t(h >> 15) << 31, exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
  uint32_t bits = 0;
  if (exponent == 0x1F) {
    bits = sign | 0x7F800000u | mantissa << 13;  // infinity, NaN
  } else if (exponent) {
    // The exponent bias goes from 15 to 127, hence 112, and the mantissa from 10 to 23 bits, hence
    // the shift by 13. 0x3C00 has exponent 15, which becomes 127, so the result is 1.0.
    bits = sign | (exponent + 112) << 23 | mantissa << 13;
  } else if (mantissa) {
    // Subnormal halves have no implicit leading 1 and count in steps of 2^-24. A float can hold
    // them as normal numbers, so they are computed rather than assembled from bits.
    float f = std::ldexp(float(mantissa), -24);  // subnormal
    return sign ? -f : f;
  } else {
    // Zero keeps its sign.
    bits = sign;
  }
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// A bitmap of 16-bit half floats as the 32-bit floats the rest of the
// system takes.
Result widenHalfFloats(const Bitmap& half, Bitmap& out, uint64_t maxPixels) {
  Layout l{half.width, half.height, 32, half.samplesPerPixel, half.hasAlpha, half.colorModel, half.planar};
  if (Result r = allocate(out, l, maxPixels); r != Result::ok) return r;
  // A meshed row holds every channel, a planar row just one: 10 RGBA pixels are 40 samples meshed
  // and 10 in each plane.
  const size_t samples = half.planar ? half.width : size_t(half.width) * half.samplesPerPixel;
  for (uint32_t plane = 0; plane < half.planeCount(); ++plane)
    for (uint32_t y = 0; y < half.height; ++y) {
      const uint8_t* in = half.row(y, plane);
      uint8_t* o = out.row(y, plane);
      for (size_t i = 0; i < samples; ++i) {
        uint16_t h;
        std::memcpy(&h, in + 2 * i, 2);
        const float f = halfToFloat(h);
        std::memcpy(o + 4 * i, &f, 4);
      }
    }
  out.alphaPremultiplied = half.alphaPremultiplied;
  return Result::ok;
}

void invertSamples(Bitmap& image) {
  if (image.bitsPerSample == 32) {
    for (size_t i = 0; i + 4 <= image.pixels.size(); i += 4) {
      float f;
      std::memcpy(&f, &image.pixels[i], 4);
      f = 1.0f - f;
      std::memcpy(&image.pixels[i], &f, 4);
    }
  } else if (image.bitsPerSample == 16) {
    for (size_t i = 0; i + 2 <= image.pixels.size(); i += 2) {
      uint16_t v;
      std::memcpy(&v, &image.pixels[i], 2);
      v = uint16_t(65535 - v);
      std::memcpy(&image.pixels[i], &v, 2);
    }
  } else {
    for (uint8_t& v : image.pixels)
      v = uint8_t(~v);  // every sub-byte sample at once
  }
}

// Turns each index into an RGB triple. The three map arrays belong to the TIFF handle, so this
// must run while the page is still selected.
Result expandPalette(TIFF* t, const Bitmap& indices, Bitmap& out, uint64_t maxPixels) {
  uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
  if (!TIFFGetField(t, TIFFTAG_COLORMAP, &r, &g, &b)) return Result::corrupt;
  const uint32_t entries = 1u << indices.bitsPerSample;
  // Some writers store 8-bit maps; the values then never pass 255.
  bool eightBit = true;
  for (uint32_t i = 0; i < entries; ++i)
    eightBit = eightBit && r[i] < 256 && g[i] < 256 && b[i] < 256;
  // Map entries are normally 16-bit and keep their high byte, so 0xFF00 gives 255. In an 8-bit map
  // that shift would turn every colour black.
  auto level = [&](uint16_t v) { return uint8_t(eightBit ? v : v >> 8); };
  Layout l{indices.width, indices.height, 8, 3, false, ColorModel::rgb, false};
  if (Result res = allocate(out, l, maxPixels); res != Result::ok) return res;
  const uint32_t bits = indices.bitsPerSample;
  for (uint32_t y = 0; y < indices.height; ++y) {
    const uint8_t* in = indices.row(y);
    uint8_t* o = out.row(y);
    for (uint32_t x = 0; x < indices.width; ++x, o += 3) {
      uint32_t bit = x * bits;
      // Indices are packed from the high bit down. For 4 bits and x = 3, bit is 12, so byte 1 is
      // shifted by 8 - 4 - 4 = 0 and the mask 15 leaves its low half.
      uint32_t index = bits == 8 ? in[x] : (in[bit / 8] >> (8 - bits - bit % 8)) & (entries - 1);
      o[0] = level(r[index]);
      o[1] = level(g[index]);
      o[2] = level(b[index]);
    }
  }
  out.meta.fromPalette = true;
  return Result::ok;
}

// libtiff's own rendering to 8-bit RGBA, for what the direct path leaves.
Result readRendered(TIFF* t, const PageInfo& p, Bitmap& out, uint64_t maxPixels) {
  // libtiff writes its reason for a refusal here and expects room for 1024 characters. The text is
  // not used.
  char message[1024];
  if (!TIFFRGBAImageOK(t, message)) return Result::unsupported;
  Layout l{p.width, p.height, 8, 4, true, ColorModel::rgb, false};
  Bitmap image;
  if (Result r = allocate(image, l, maxPixels); r != Result::ok) return r;
  // The raster is written as one run of width * height pixels, so the bitmap's rows must follow
  // each other without gaps. The final 0 asks libtiff to carry on after a decoding error instead
  // of stopping at the first.
  if (!TIFFReadRGBAImageOriented(t, p.width, p.height, reinterpret_cast<uint32_t*>(image.pixels.data()),
                                 ORIENTATION_TOPLEFT, 0))
    return Result::corrupt;
  // Each pixel is a uint32 A<<24 | B<<16 | G<<8 | R, so R G B A in memory on
  // a little-endian host.
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "RGBA raster byte order");
  // Without extra samples the rendered alpha is just opaque filler, so the pixels are copied to a
  // 3-sample bitmap without it.
  const bool alpha = p.extraCount > 0;
  if (alpha) {
    image.alphaPremultiplied = true;  // libtiff associates unassociated alpha
    out = std::move(image);
    return Result::ok;
  }
  Layout rgb{p.width, p.height, 8, 3, false, ColorModel::rgb, false};
  if (Result r = allocate(out, rgb, maxPixels); r != Result::ok) return r;
  for (uint32_t y = 0; y < p.height; ++y) {
    const uint8_t* in = image.row(y);
    uint8_t* o = out.row(y);
    for (uint32_t x = 0; x < p.width; ++x)
      std::memcpy(o + 3 * x, in + 4 * x, 3);
  }
  return Result::ok;
}

// Runs on the finished bitmap, because widening and palette expansion replace the bitmap and would
// lose anything set earlier.
void readExtras(TIFF* t, Bitmap& image) {
  float xres = 0, yres = 0;
  uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
  if (TIFFGetField(t, TIFFTAG_XRESOLUTION, &xres) && TIFFGetField(t, TIFFTAG_YRESOLUTION, &yres) &&
      unit != RESUNIT_NONE && xres > 0 && yres > 0) {
    // Resolution per centimetre becomes per inch: 100 becomes 254. With no unit, or a value that
    // is not positive, the bitmap's own dpi stays.
    double perInch = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
    image.dpiX = xres * perInch;
    image.dpiY = yres * perInch;
  }
  uint16_t orientation = 1;
  if (TIFFGetField(t, TIFFTAG_ORIENTATION, &orientation) && orientation >= 1 && orientation <= 8)
    image.orientation = uint8_t(orientation);
  uint32_t iccLength = 0;
  // libtiff keeps ownership of the profile, so the bytes are copied before the handle closes.
  void* icc = nullptr;
  if (TIFFGetField(t, TIFFTAG_ICCPROFILE, &iccLength, &icc) && icc && iccLength)
    image.iccProfile.assign(static_cast<uint8_t*>(icc), static_cast<uint8_t*>(icc) + iccLength);
}

// Called once libtiff has failed to open the file, to tell a file cut short from a damaged one.
// The caller has already checked the II or MM mark.
bool looksTruncatedHeader(ByteView data) {
  if (data.size() < 8) return true;
  const bool little = data[0] == 'I';
  auto u32 = [&](size_t at) { return little ? le32(data.data() + at) : be32(data.data() + at); };
  const bool big = (little ? data[2] : data[3]) == 43;  // BigTIFF
  if (big) return data.size() < 16;
  uint32_t ifd = u32(4);
  // The first directory starts with a 2-byte entry count that must lie inside the file. In a
  // 100-byte file, offset 98 passes and 99 counts as truncated.
  return ifd >= data.size() || data.size() - ifd < 2;
}

}  // namespace

Result decodeTiff(ByteView data, Bitmap& out, const DecodeOptions& options) {
  // The page is built in a local bitmap and moved here at the very end, so on failure the caller
  // gets an empty one.
  out = Bitmap();
  if (data.size() < 4 || !((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M')))
    return Result::corrupt;
  tiff_pvt::Stream stream;
  stream.data = data.data();
  stream.size = data.size();
  // The m turns off memory mapping, so libtiff reads through the stream's read callback. The
  // closer is declared after the stream and so closes the handle while the stream still exists.
  tiff_pvt::TiffCloser tif{tiff_pvt::open(stream, "rm")};
  if (!tif.t) return looksTruncatedHeader(data) ? Result::truncated : Result::corrupt;
  TIFF* t = tif.t;

  // With the page's directory known, the chain is neither counted nor
  // walked: a file of many pages would otherwise cost every page a walk.
  tdir_t pages = 0;
  if (options.directoryOffset) {
    if (!TIFFSetSubDirectory(t, options.directoryOffset)) return Result::corrupt;
    // The chain is not counted here, so the page count is only known to reach this frame: frame 4
    // reports 5.
    pages = tdir_t(options.frame + 1);
  } else {
    pages = TIFFNumberOfDirectories(t);
    // A frame past the last page is unsupported, but a file without a single readable directory is
    // corrupt.
    if (options.frame >= pages) return pages ? Result::unsupported : Result::corrupt;
    if (!TIFFSetDirectory(t, tdir_t(options.frame))) return Result::corrupt;
  }
  const PageInfo p = readInfo(t);
  // Checked before either path allocates anything from the declared size.
  if (!withinLimit(p.width, p.height, options.maxPixels)) return Result::tooLarge;

  Layout layout;
  bool associated = false, palette = false;
  Bitmap image;
  Result r = Result::unsupported;
  if (directLayout(p, layout, associated, palette)) {
    // Must be set before the reader runs: it makes libjpeg deliver upsampled RGB and changes the
    // row and tile sizes libtiff reports, which the readers compare with the bitmap's.
    if (p.photometric == PHOTOMETRIC_YCBCR) TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    if (Result a = allocate(image, layout, options.maxPixels); a != Result::ok) return a;
    r = TIFFIsTiled(t) ? readTiles(t, image) : readStrips(t, image);
    // A failed read counts as truncated when some strip or tile reaches past the end of the file,
    // and stays corrupt otherwise.
    if (r == Result::corrupt && dataPastEnd(t, data.size())) return Result::truncated;
    if (r == Result::ok) {
      image.alphaPremultiplied = associated;
      // Widening comes before the inversion below, which would treat 16-bit samples as integers.
      if (p.sampleFormat == SAMPLEFORMAT_IEEEFP && p.bps == 16) {
        Bitmap wide;
        r = widenHalfFloats(image, wide, options.maxPixels);
        image = std::move(wide);
      }
    }
    if (r == Result::ok) {
      if (p.photometric == PHOTOMETRIC_MINISWHITE) invertSamples(image);
      if (palette) {
        Bitmap rgb;
        r = expandPalette(t, image, rgb, options.maxPixels);
        image = std::move(rgb);
      }
    }
  }
  // Reached when directLayout refused the page, or when a reader found that libtiff's row size
  // differs from the bitmap's. Corrupt pages and pages over the limit are not tried again.
  if (r == Result::unsupported) {
    r = readRendered(t, p, image, options.maxPixels);
    if (r == Result::corrupt && dataPastEnd(t, data.size())) return Result::truncated;
  }
  if (r != Result::ok) return r;
  readExtras(t, image);
  image.meta.pageCount = pages;
  image.meta.frameIndex = options.frame;
  // The tag value and Cocoa's number can differ: JPEG is 7 in the file and 6 in Cocoa.
  image.meta.tiffCompression = tiff_pvt::cocoaCompression(p.compression);
  out = std::move(image);
  return Result::ok;
}

}  // namespace codecs
