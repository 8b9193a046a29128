// PNG reading. libpng reports errors by longjmp to the last setjmp, which
// skips C++ destructors; so every libpng call that may fail runs inside one
// of the small pngTry... functions below, which hold no C++ objects and only
// pass plain pointers, and all C++ work happens between them.
#include <cstring>
#include <vector>

#include "codecs/BlockAverage.h"
#include "codecs/MemoryReader.h"
#include "codecs/exif/Exif.h"
#include "codecs/png/Png.h"
#include "codecs/png/png_pvt.h"

namespace codecs {

namespace {

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (reader->read(out, length) < length) png_error(png, "truncated");
}

bool pngTryReadInfo(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  return true;
}

// Asks libpng for 8-bit or 16-bit grey, grey+alpha, RGB or RGBA samples in
// host byte order, deinterlaced.
bool pngTrySetTransforms(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  int colorType = png_get_color_type(png, info);
  int depth = png_get_bit_depth(png, info);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_swap(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return true;
}

bool pngTryReadImage(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  return true;
}

bool pngTryReadRow(png_structp png, png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_row(png, row, nullptr);
  return true;
}

bool pngTryReadEnd(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_end(png, info);
  return true;
}

struct ReadStructs {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~ReadStructs() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

void readExtras(png_structp png, png_infop info, Bitmap& out) {
  double gamma = 0;
  if (png_get_gAMA(png, info, &gamma)) out.meta.gamma = gamma;
  int intent = 0;
  if (png_get_sRGB(png, info, &intent)) out.meta.srgb = true;
  std::array<double, 8>& c = out.meta.chromaticities;
  out.meta.hasChromaticities =
      png_get_cHRM(png, info, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]);
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 profileLength = 0;
  if (png_get_iCCP(png, info, &name, &compression, &profile, &profileLength) && profile)
    out.iccProfile.assign(profile, profile + profileLength);
  png_uint_32 resX = 0, resY = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER) {
    out.dpiX = resX * 0.0254;
    out.dpiY = resY * 0.0254;
  }
  png_uint_32 exifLength = 0;
  png_bytep exif = nullptr;
  if (png_get_eXIf_1(png, info, &exifLength, &exif) && exif && exifLength) {
    out.exif.assign(exif, exif + exifLength);
    out.orientation = exifOrientation(out.exif);
  }
}

// The largest chunk kept in memory (an ICC profile, an EXIF block).
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t(16) << 20;

}  // namespace

Result decodePng(ByteView data, Bitmap& out, const DecodeOptions& options) {
  out = Bitmap();
  if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0) return Result::corrupt;
  ReadStructs s;
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_pvt::onError, png_pvt::onWarning);
  if (!s.png) return Result::outOfMemory;
  s.info = png_create_info_struct(s.png);
  if (!s.info) return Result::outOfMemory;
  MemoryReader reader(data);
  png_set_read_fn(s.png, &reader, readFromMemory);
  // Ancillary chunks with a bad CRC are skipped as libpng does by default;
  // a bad ICC profile or other benign fault only loses that chunk.
  png_set_benign_errors(s.png, 1);
  // A chunk declares its own length, and libpng takes that much memory for
  // any chunk it keeps before reading a byte of it: text, profiles and EXIF
  // of real files are far below this. Chunks this decoder has no use for
  // are skipped unread.
  png_set_chunk_malloc_max(s.png, kMaxChunkBytes);
  png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  static constexpr png_byte kUnused[] = {'t', 'E', 'X', 't', 0,   'z', 'T', 'X', 't', 0,   'i', 'T', 'X',
                                         't', 0,   's', 'P', 'L', 'T', 0,   'h', 'I', 'S', 'T', 0};
  png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, kUnused, int(sizeof kUnused / 5));
  auto failure = [&] { return reader.failure(); };

  if (!pngTryReadInfo(s.png, s.info)) return failure();
  const png_uint_32 width = png_get_image_width(s.png, s.info);
  const png_uint_32 height = png_get_image_height(s.png, s.info);
  if (!withinLimit(width, height, options.maxPixels)) return Result::tooLarge;
  const int fileColorType = png_get_color_type(s.png, s.info);
  const int interlace = png_get_interlace_type(s.png, s.info);
  if (!pngTrySetTransforms(s.png, s.info)) return failure();

  const int channels = png_get_channels(s.png, s.info);
  const int depth = png_get_bit_depth(s.png, s.info);
  const int colorType = png_get_color_type(s.png, s.info);
  if ((depth != 8 && depth != 16) || channels < 1 || channels > 4) return Result::unsupported;
  Layout layout;
  layout.width = width;
  layout.height = height;
  layout.bitsPerSample = uint8_t(depth);
  layout.samplesPerPixel = uint8_t(channels);
  layout.hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
  layout.colorModel = (colorType & PNG_COLOR_MASK_COLOR) ? ColorModel::rgb : ColorModel::grey;
  Bitmap image;
  // A thumbnail of an 8-bit image read in one pass: its rows are averaged
  // in blocks as they come, so the full image is never held. (Adam7 gives
  // no row in full before the last pass.)
  const uint32_t k =
      interlace == PNG_INTERLACE_NONE && depth == 8 ? blockFactor(width, height, options.maxPixelSize) : 1;
  if (k > 1) {
    BlockAverager averager;
    if (Result r = averager.start(image, layout, k, options.maxPixels); r != Result::ok) return r;
    const size_t rowBytes = size_t(width) * size_t(channels);
    if (png_get_rowbytes(s.png, s.info) > rowBytes) return Result::corrupt;
    if (!support::reserveDecodedBytes(rowBytes)) return Result::tooLarge;
    std::vector<uint8_t> row(rowBytes);
    for (png_uint_32 y = 0; y < height; ++y) {
      if (!pngTryReadRow(s.png, row.data())) return failure();
      averager.addRow(row.data());
    }
  } else {
    if (Result r = allocate(image, layout, options.maxPixels); r != Result::ok) return r;
    if (png_get_rowbytes(s.png, s.info) > image.bytesPerRow) return Result::corrupt;
    std::vector<png_bytep> rows;
    if (Result r = rowPointers(image, rows); r != Result::ok) return r;
    if (!pngTryReadImage(s.png, rows.data())) return failure();
  }
  // The pixels are complete; chunks after them (eXIf may sit there) are a
  // bonus, and a file cut short after the image data still shows.
  pngTryReadEnd(s.png, s.info);

  image.meta.fromPalette = fileColorType == PNG_COLOR_TYPE_PALETTE;
  image.meta.interlaced = interlace != PNG_INTERLACE_NONE;
  readExtras(s.png, s.info, image);
  out = std::move(image);
  return Result::ok;
}

}  // namespace codecs
