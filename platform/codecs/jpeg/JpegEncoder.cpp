// JPEG writing. As in the reader, libjpeg's error longjmp lands in small
// jpegTry... functions without C++ objects, so nothing is skipped.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codecs/Convert.h"
#include "codecs/exif/Exif.h"
#include "codecs/jpeg/Jpeg.h"
#include "codecs/jpeg/jpeg_pvt.h"

namespace codecs {

namespace {

// encodeJpeg does the work that needs C++ objects first: it checks and converts the bitmap, builds
// the EXIF payload and reduces everything to the plain values and pointers of a Settings.
// jpegTryCompress then runs the whole libjpeg sequence in one call under one setjmp, keeping its
// state in a Compress that lives in the caller's frame. The finished bytes are copied to `out`
// last, so an earlier failure leaves `out` as it was.
struct Compress {
  jpeg_compress_struct cinfo;
  jpeg_pvt::ErrorManager err;
  unsigned char* buffer;  // jpeg_mem_dest's, ours to free
  unsigned long size;
  bool created;
};

// The pointers are borrowed: what they point to must outlive jpegTryCompress. A null `exif` or
// `icc` means no such marker, and a zero `densityUnit` keeps libjpeg's default density.
struct Settings {
  JDIMENSION width, height;
  int components;
  J_COLOR_SPACE space;
  int quality;
  bool fullChroma;  // 4:4:4 instead of libjpeg's 4:2:0
  bool progressive;
  int densityUnit;
  UINT16 densityX, densityY;
  const JOCTET* exif;  // with its prefix
  unsigned exifLength;
  const JOCTET* icc;
  unsigned iccLength;
};

bool jpegTryCompress(Compress* c, const Settings* s, JSAMPROW* rows) {
  // This must precede the first libjpeg call, as creating the compressor can itself raise an
  // error. The jump returns here a second time with a nonzero value.
  if (setjmp(c->err.jump)) return false;
  jpeg_create_compress(&c->cinfo);
  c->created = true;
  // The buffer starts null, so libjpeg allocates it. Pointer and size are final only after
  // jpeg_finish_compress.
  jpeg_mem_dest(&c->cinfo, &c->buffer, &c->size);
  c->cinfo.image_width = s->width;
  c->cinfo.image_height = s->height;
  c->cinfo.input_components = s->components;
  c->cinfo.in_color_space = s->space;
  // The defaults depend on the input colour space, so that is set above; they would overwrite the
  // quality, sampling, scan and density settings, so those follow.
  jpeg_set_defaults(&c->cinfo);
  jpeg_set_quality(&c->cinfo, s->quality, TRUE);
  // By default luma is sampled 2x2 against 1x1 for chroma; 1x1 for luma makes them equal. Grey and
  // CMYK are not subsampled by default.
  if (s->fullChroma && c->cinfo.jpeg_color_space == JCS_YCbCr) {
    c->cinfo.comp_info[0].h_samp_factor = 1;
    c->cinfo.comp_info[0].v_samp_factor = 1;
  }
  if (s->progressive) jpeg_simple_progression(&c->cinfo);
  if (s->densityUnit) {
    c->cinfo.density_unit = UINT8(s->densityUnit);
    c->cinfo.X_density = s->densityX;
    c->cinfo.Y_density = s->densityY;
  }
  jpeg_start_compress(&c->cinfo, TRUE);
  // libjpeg accepts extra markers only between the start and the first scanline.
  if (s->exif) jpeg_write_marker(&c->cinfo, JPEG_APP0 + 1, s->exif, s->exifLength);
  if (s->icc) jpeg_write_icc_profile(&c->cinfo, s->icc, s->iccLength);
  // A call may take fewer lines than offered, so libjpeg's own counter decides where the next one
  // begins.
  while (c->cinfo.next_scanline < s->height) {
    JDIMENSION line = c->cinfo.next_scanline;
    jpeg_write_scanlines(&c->cinfo, rows + line, s->height - line);
  }
  jpeg_finish_compress(&c->cinfo);
  return true;
}

// Zero-initialised, so an owner that never reached jpegTryCompress has nothing to destroy and
// frees a null pointer, which does nothing.
struct CompressOwner {
  Compress c{};
  ~CompressOwner() {
    if (c.created) jpeg_destroy_compress(&c.cinfo);
    std::free(c.buffer);
  }
};

// The factor from which chroma is not subsampled.
constexpr float kFullChromaFactor = 0.9f;

// The largest payload one JPEG marker segment holds.
constexpr size_t kMaxMarkerPayload = 65533;

}  // namespace

// 0.8 gives 80 and 1.5 is capped to 100.
int jpegQuality(float factor) {
  if (!(factor > 0)) return 0;  // NaN too: smallest
  if (factor > 1) factor = 1;
  return int(std::lround(factor * 100.0f));
}

// The alpha values are examined last, only once the format is known to fit a four-byte pixel that
// libjpeg can read directly.
bool jpegSkipsOpaqueAlpha(const Bitmap& image) {
  return image.hasAlpha && image.colorModel == ColorModel::rgb && image.bitsPerSample == 8 &&
         image.samplesPerPixel == 4 && !image.planar && alphaIsOpaque(image);
}

Result encodeJpeg(const Bitmap& image, Bytes& out, const JpegOptions& options) {
  if (Result r = validate(image); r != Result::ok) return r;
  const bool skipAlpha = jpegSkipsOpaqueAlpha(image);
  if (image.hasAlpha && !skipAlpha) return Result::unsupported;
  if (image.width > JPEG_MAX_DIMENSION || image.height > JPEG_MAX_DIMENSION) return Result::tooLarge;

  Bitmap converted;
  const Bitmap* src = &image;
  const bool cmyk = image.colorModel == ColorModel::cmyk;
  // CMYK is converted even when already plain, because the inversion needs a copy it may change:
  // `image` is const.
  if (!skipAlpha && (!isPlain(image, 8) || cmyk)) {
    if (Result r = convert(image, Target{}, converted); r != Result::ok) return r;
    // Adobe's CMYK JPEGs, which libjpeg writes, store inverted samples.
    if (cmyk)
      for (uint8_t& v : converted.pixels)
        v = uint8_t(255 - v);
    src = &converted;
  }

  std::vector<uint8_t> exif;
  if (!options.exif.empty()) {
    bool prefixed = options.exif.size() >= sizeof kExifPrefix &&
                    std::memcmp(options.exif.data(), kExifPrefix, sizeof kExifPrefix) == 0;
    if (!prefixed) exif.assign(kExifPrefix, kExifPrefix + sizeof kExifPrefix);
    exif.insert(exif.end(), options.exif.begin(), options.exif.end());
    // Checked with the prefix counted in, since both must fit in one segment.
    if (exif.size() > kMaxMarkerPayload) return Result::invalidArgument;
  }
  // Unlike EXIF, a profile may be split over several markers, so the segment limit does not apply
  // to it.
  if (options.iccProfile.size() > UINT32_MAX / 2) return Result::invalidArgument;

  Settings s{};
  s.width = src->width;
  s.height = src->height;
  s.components = src->samplesPerPixel;
  s.space = src->colorModel == ColorModel::grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
  // Both spaces take four bytes a pixel, matching `components`, and say which one libjpeg ignores:
  // the first or the last.
  if (skipAlpha) s.space = image.alphaFirst ? JCS_EXT_XRGB : JCS_EXT_RGBX;
  s.quality = jpegQuality(options.compressionFactor);
  // At the highest factors halving the chroma would cost more than the
  // quantisation does: keep every chroma sample there.
  s.fullChroma = options.compressionFactor >= kFullChromaFactor;
  s.progressive = options.progressive;
  // Unit 1 is dots per inch, so 299.7 is stored as 300. Without a usable value in both directions
  // no density is set.
  if (image.dpiX > 0 && image.dpiY > 0 && image.dpiX < 65536 && image.dpiY < 65536) {
    s.densityUnit = 1;
    s.densityX = UINT16(std::lround(image.dpiX));
    s.densityY = UINT16(std::lround(image.dpiY));
  }
  s.exif = exif.empty() ? nullptr : exif.data();
  s.exifLength = unsigned(exif.size());
  s.icc = options.iccProfile.empty() ? nullptr : options.iccProfile.data();
  s.iccLength = unsigned(options.iccProfile.size());

  std::vector<JSAMPROW> rows;
  // The row pointers lead into the pixels of `src`, which must stay in place until compression
  // ends.
  if (Result r = rowPointers(*src, rows); r != Result::ok) return r;

  CompressOwner owner;
  // The error handler goes in before jpegTryCompress, because jpeg_create_compress already reports
  // through it.
  jpeg_pvt::install(owner.c.err);
  owner.c.cinfo.err = &owner.c.err.pub;
  if (!jpegTryCompress(&owner.c, &s, rows.data())) return Result::outOfMemory;
  try {
    out.assign(owner.c.buffer, owner.c.buffer + owner.c.size);
  } catch (const std::bad_alloc&) {
    return Result::outOfMemory;
  }
  return Result::ok;
}

}  // namespace codecs
