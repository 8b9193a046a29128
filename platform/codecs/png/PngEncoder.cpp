// PNG writing. As in the reader, libpng's error longjmp lands in small
// pngTry... functions that hold no C++ objects, so no destructor is skipped.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "codecs/Convert.h"
#include "codecs/FastConvert.h"
#include "codecs/Parallel.h"
#include "codecs/png/ParallelDeflate.h"
#include "codecs/png/Png.h"
#include "codecs/png/png_pvt.h"

namespace codecs {

namespace {

struct Sink {
  Bytes* out;
  bool failed;
};

void appendBytes(Sink* s, png_bytep data, png_size_t length) {
  try {
    s->out->insert(s->out->end(), data, data + length);
  } catch (const std::exception&) {
    s->failed = true;
  }
}

void writeToMemory(png_structp png, png_bytep data, png_size_t length) {
  Sink* s = static_cast<Sink*>(png_get_io_ptr(png));
  appendBytes(s, data, length);
  if (s->failed) png_error(png, "out of memory");
}

void flushNothing(png_structp) {}

struct Header {
  png_uint_32 width, height;
  int depth, colorType, interlace;
  double gamma;
  png_const_bytep profile;
  png_uint_32 profileLength;
  png_uint_32 ppmX, ppmY;
};

// Everything before the image data. Without rows, the caller writes the
// image data and the end itself.
bool pngTryWrite(png_structp png, png_infop info, const Header* h, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, h->width, h->height, h->depth, h->colorType, h->interlace,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (h->gamma > 0) png_set_gAMA(png, info, h->gamma);
  if (h->profile && h->profileLength) png_set_iCCP(png, info, "ICC Profile", 0, h->profile, h->profileLength);
  if (h->ppmX && h->ppmY) png_set_pHYs(png, info, h->ppmX, h->ppmY, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  if (!rows) return true;
  if (h->depth == 16) png_set_swap(png);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

struct WriteStructs {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~WriteStructs() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

png_uint_32 pixelsPerMetre(double dpi) {
  double ppm = dpi / 0.0254;
  return ppm > 0 && ppm < 4e9 ? png_uint_32(std::lround(ppm)) : 0;
}

void appendChunk(Bytes& out, const char type[4], ByteView data) {
  const uint32_t n = uint32_t(data.size());
  const uint8_t length[4] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
  out.insert(out.end(), length, length + 4);
  const size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32_z(0, out.data() + typeAt, 4 + data.size());
  const uint8_t sum[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
  out.insert(out.end(), sum, sum + 4);
}

// The image data deflated on several threads as IDAT chunks, then IEND;
// `convertRow`, when set, makes each row from the source's.
Result appendImageData(const Bitmap& src, const Header& h, bool dropAlpha, fast::RowFunction convertRow,
                       Bytes& out) {
  png_deflate::Scanlines rows;
  rows.image = &src;
  rows.convertRow = convertRow;
  rows.dropLastSample = dropAlpha && !convertRow;
  rows.samples = src.samplesPerPixel;
  rows.bytesPerSample = src.bitsPerSample / 8;
  const unsigned channels =
      (h.colorType & PNG_COLOR_MASK_COLOR ? 3 : 1) + (h.colorType & PNG_COLOR_MASK_ALPHA ? 1 : 0);
  const uint32_t bitsPerPixel = channels * uint32_t(h.depth);
  if (!rowBytes(src.width, bitsPerPixel, rows.rowBytes)) return Result::tooLarge;
  rows.bytesPerPixel = std::max(1u, bitsPerPixel / 8);
  rows.swap16 = h.depth == 16;
  rows.filter = h.depth >= 8;  // as libpng: sub-byte greys stay unfiltered
  constexpr size_t kIdatBytes = 256 * 1024;
  Bytes pending;
  try {
    pending.reserve(kIdatBytes * 2);
    const Result r = png_deflate::deflateScanlines(
        rows, Z_DEFAULT_COMPRESSION, std::min(usableCpus(), 16u), [&](ByteView piece) {
          pending.insert(pending.end(), piece.begin(), piece.end());
          if (pending.size() >= kIdatBytes) {
            appendChunk(out, "IDAT", pending);
            pending.clear();
          }
          return true;
        });
    if (r != Result::ok) return r;
    if (!pending.empty()) appendChunk(out, "IDAT", pending);
    appendChunk(out, "IEND", {});
  } catch (const std::bad_alloc&) {
    return Result::outOfMemory;
  }
  return Result::ok;
}

}  // namespace

Result encodePng(const Bitmap& image, Bytes& out, const PngOptions& options) {
  if (Result r = validate(image); r != Result::ok) return r;
  if (image.width > PNG_UINT_31_MAX || image.height > PNG_UINT_31_MAX) return Result::tooLarge;

  // Greys below 8 bits without alpha are PNG's own packing; everything else
  // goes through a plain 8- or 16-bit form.
  const bool packedGrey =
      image.colorModel == ColorModel::grey && !image.hasAlpha && !image.planar && image.bitsPerSample <= 8;
  const uint8_t bits = image.bitsPerSample > 8 ? 16 : 8;
  // Interlaced images are libpng's to write; the rest get their image
  // data deflated on several threads.
  const bool threaded = !options.interlaced;
  // 8-bit alpha that is premultiplied or first is converted row by row as
  // the rows are deflated, rather than in a whole copy first; an alpha
  // that is opaque everywhere is left out on the way.
  fast::RowFunction convertRow = nullptr;
  bool opaqueAlpha = false;
  if (threaded && image.hasAlpha && !image.planar && image.bitsPerSample == 8 && !isPlain(image, 8) &&
      image.colorModel != ColorModel::cmyk) {
    opaqueAlpha = alphaIsOpaque(image);
    convertRow = fast::rowFunction(image, opaqueAlpha ? fast::AlphaOut::drop : fast::AlphaOut::keep);
  }
  Bitmap converted;
  const Bitmap* src = &image;
  if (!convertRow && !packedGrey && (!isPlain(image, bits) || image.colorModel == ColorModel::cmyk)) {
    Target t{bits, image.colorModel == ColorModel::cmyk ? std::optional(ColorModel::rgb) : std::nullopt,
             Target::Alpha::keep};
    if (Result r = convert(image, t, converted); r != Result::ok) return r;
    src = &converted;
  }

  // An alpha channel that is opaque everywhere carries nothing: it is left
  // out, which saves a quarter of the work and of the file.
  const bool dropAlpha = convertRow ? opaqueAlpha : src->hasAlpha && alphaIsOpaque(*src);
  Bitmap opaque;
  if (dropAlpha && !threaded) {
    if (Result r = convert(*src, Target{bits, std::nullopt, Target::Alpha::drop}, opaque); r != Result::ok)
      return r;
    src = &opaque;
  }

  Header h{};
  h.width = src->width;
  h.height = src->height;
  h.depth = convertRow ? 8 : src->bitsPerSample;
  h.colorType = (src->colorModel == ColorModel::grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB) |
                (src->hasAlpha && !dropAlpha ? PNG_COLOR_MASK_ALPHA : 0);
  h.interlace = options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE;
  h.gamma = options.gamma;
  h.profile = options.iccProfile.empty() ? nullptr : options.iccProfile.data();
  h.profileLength = png_uint_32(options.iccProfile.size());
  h.ppmX = pixelsPerMetre(image.dpiX);
  h.ppmY = pixelsPerMetre(image.dpiY);

  std::vector<png_bytep> rows;
  if (!threaded)
    if (Result r = rowPointers(*src, rows); r != Result::ok) return r;

  WriteStructs s;
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_pvt::onError, png_pvt::onWarning);
  if (!s.png) return Result::outOfMemory;
  s.info = png_create_info_struct(s.png);
  if (!s.info) return Result::outOfMemory;
  // An ICC profile libpng finds fault with is dropped, not fatal.
  png_set_benign_errors(s.png, 1);
  Bytes encoded;
  Sink sink{&encoded, false};
  png_set_write_fn(s.png, &sink, writeToMemory, flushNothing);
  if (!pngTryWrite(s.png, s.info, &h, threaded ? nullptr : rows.data()))
    return sink.failed ? Result::outOfMemory : Result::invalidArgument;
  if (threaded)
    if (Result r = appendImageData(*src, h, dropAlpha, convertRow, encoded); r != Result::ok) return r;
  out = std::move(encoded);
  return Result::ok;
}

}  // namespace codecs
