// JPEG reading. libjpeg's errors longjmp back to the setjmp in one of the
// small jpegTry... functions below; a longjmp skips C++ destructors, so those
// functions hold no C++ objects and take plain pointers only.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codecs/exif/Exif.h"
#include "codecs/jpeg/Jpeg.h"
#include "codecs/jpeg/jpeg_pvt.h"

namespace codecs {

namespace {

// A progressive file may hold any number of scans, each a pass over the
// whole image; past this many it is taken as hostile.
constexpr int kMaxScans = 256;
// libjpeg's working memory (progressive coefficient buffers) beyond the
// output bitmap.
constexpr long kMaxWorkingMemory = 1L << 30;

struct Decompress {
  jpeg_decompress_struct cinfo;
  jpeg_pvt::ErrorManager err;
  jpeg_progress_mgr progress;
  bool created;
};

void limitScans(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxScans) {
    reinterpret_cast<jpeg_pvt::ErrorManager*>(cinfo->err)->tooManyScans = true;
    jpeg_pvt::errorExit(cinfo);
  }
}

bool jpegTryReadHeader(Decompress* d, const uint8_t* data, unsigned long size) {
  if (setjmp(d->err.jump)) return false;
  jpeg_create_decompress(&d->cinfo);
  d->created = true;
  d->cinfo.mem->max_memory_to_use = kMaxWorkingMemory;
  d->progress.progress_monitor = limitScans;
  d->cinfo.progress = &d->progress;
  jpeg_mem_src(&d->cinfo, data, size);
  jpeg_save_markers(&d->cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&d->cinfo, JPEG_APP0 + 2, 0xFFFF);
  return jpeg_read_header(&d->cinfo, TRUE) == JPEG_HEADER_OK;
}

bool jpegTryReadIcc(Decompress* d, JOCTET** profile, unsigned* length) {
  if (setjmp(d->err.jump)) return false;
  return jpeg_read_icc_profile(&d->cinfo, profile, length);
}

bool jpegTryStart(Decompress* d) {
  if (setjmp(d->err.jump)) return false;
  return jpeg_start_decompress(&d->cinfo);
}

bool jpegTryReadRows(Decompress* d, JSAMPROW* rows, JDIMENSION height) {
  if (setjmp(d->err.jump)) return false;
  while (d->cinfo.output_scanline < height) {
    JDIMENSION line = d->cinfo.output_scanline;
    if (jpeg_read_scanlines(&d->cinfo, rows + line, height - line) == 0) return false;
  }
  return true;
}

bool jpegTryFinish(Decompress* d) {
  if (setjmp(d->err.jump)) return false;
  return jpeg_finish_decompress(&d->cinfo);
}

struct DecompressOwner {
  Decompress d{};
  ~DecompressOwner() {
    if (d.created) jpeg_destroy_decompress(&d.cinfo);
  }
};

// The smallest libjpeg scale (n/8) whose longer side still reaches `target`.
unsigned scaleNumerator(uint32_t width, uint32_t height, uint32_t target) {
  uint64_t longer = std::max(width, height);
  for (unsigned n = 1; n < 8; ++n)
    if ((longer * n + 7) / 8 >= target) return n;
  return 8;
}

void keepMarkers(j_decompress_ptr cinfo, Bitmap& out) {
  for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next) {
    if (m->marker == JPEG_APP0 + 1 && m->data_length > sizeof kExifPrefix &&
        std::memcmp(m->data, kExifPrefix, sizeof kExifPrefix) == 0 && out.exif.empty()) {
      out.exif.assign(m->data + sizeof kExifPrefix, m->data + m->data_length);
      out.orientation = exifOrientation(out.exif);
    }
  }
  if (cinfo->saw_JFIF_marker && cinfo->X_density && cinfo->Y_density) {
    double perInch = cinfo->density_unit == 1 ? 1.0 : cinfo->density_unit == 2 ? 2.54 : 0.0;
    out.dpiX = cinfo->X_density * perInch;
    out.dpiY = cinfo->Y_density * perInch;
  }
}

}  // namespace

Result decodeJpeg(ByteView data, Bitmap& out, const DecodeOptions& options) {
  out = Bitmap();
  if (data.size() < 3 || data[0] != 0xFF || data[1] != 0xD8) return Result::corrupt;
  DecompressOwner owner;
  Decompress* d = &owner.d;
  jpeg_pvt::install(d->err);
  d->cinfo.err = &d->err.pub;
  auto failure = [&] {
    // 12-bit and lossless JPEGs are valid files this libjpeg build cannot read.
    if (d->err.tooManyScans || d->err.pub.msg_code == JERR_BAD_PRECISION) return Result::unsupported;
    return d->err.sawEndOfData ? Result::truncated : Result::corrupt;
  };

  if (!jpegTryReadHeader(d, data.data(), data.size())) return failure();
  j_decompress_ptr cinfo = &d->cinfo;
  if (!withinLimit(cinfo->image_width, cinfo->image_height, options.maxPixels)) return Result::tooLarge;

  ColorModel model = ColorModel::rgb;
  switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
      cinfo->out_color_space = JCS_GRAYSCALE;
      model = ColorModel::grey;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      cinfo->out_color_space = JCS_CMYK;
      model = ColorModel::cmyk;
      break;
    default:
      cinfo->out_color_space = JCS_RGB;
      break;
  }
  if (options.maxPixelSize) {
    cinfo->scale_num = scaleNumerator(cinfo->image_width, cinfo->image_height, options.maxPixelSize);
    cinfo->scale_denom = 8;
  }
  const bool adobeInverted = model == ColorModel::cmyk && cinfo->saw_Adobe_marker;
  if (!jpegTryStart(d)) return failure();
  if (cinfo->output_components != (model == ColorModel::grey ? 1 : model == ColorModel::rgb ? 3 : 4))
    return Result::unsupported;

  Layout layout{
      cinfo->output_width, cinfo->output_height, 8, uint8_t(cinfo->output_components), false, model, false};
  Bitmap image;
  if (Result r = allocate(image, layout, options.maxPixels); r != Result::ok) return r;
  std::vector<JSAMPROW> rows;
  if (Result r = rowPointers(image, rows); r != Result::ok) return r;
  if (!jpegTryReadRows(d, rows.data(), image.height)) return failure();
  // libjpeg pads a file that ends early with grey and only warns; here that
  // is an error like any other cut-off file.
  if (d->err.sawEndOfData) return Result::truncated;

  if (adobeInverted)
    for (uint8_t& v : image.pixels)
      v = uint8_t(255 - v);
  image.meta.progressive = cinfo->progressive_mode;
  keepMarkers(cinfo, image);
  JOCTET* profile = nullptr;
  unsigned profileLength = 0;
  if (jpegTryReadIcc(d, &profile, &profileLength) && profile) {
    try {
      image.iccProfile.assign(profile, profile + profileLength);
    } catch (const std::bad_alloc&) {
      std::free(profile);
      return Result::outOfMemory;
    }
    std::free(profile);
  }
  jpegTryFinish(d);  // trailing garbage after the image does not matter
  out = std::move(image);
  return Result::ok;
}

}  // namespace codecs
