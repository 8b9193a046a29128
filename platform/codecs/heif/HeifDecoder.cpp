// HEIF and AVIF reading: one top-level image decoded by libheif to
// interleaved RGB(A), 8 or 16 bits a sample, with its profile and EXIF.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>

#include "codecs/ChildProcess.h"
#include "codecs/exif/Exif.h"
#include "codecs/exif/ExifOrientation.h"
#include "codecs/heif/Heif.h"
#include "codecs/heif/HeifChild.h"
#include "support/DecodedBytes.h"

namespace codecs {

namespace {

using namespace heif_pvt;

// Whether a thumbnail of `tw` by `th` shows the image of `w` by `h` (same
// shape, within 5%).
bool sameShape(int64_t tw, int64_t th, int64_t w, int64_t h) {
  return std::llabs(tw * h - th * w) * 20 <= tw * h;
}

// The smallest thumbnail of `image` whose longer side still reaches
// `target`, that libheif turns as it turns the image and that keeps its
// transparency, with its item in `found`; empty when none.
Handle thumbnailFor(ByteView data, heif_image_handle* image, heif_item_id imageId, uint32_t target,
                    heif_item_id& found) {
  const int count = libheif()->heif_image_handle_get_number_of_thumbnails(image);
  if (count <= 0) return nullptr;
  std::vector<heif_item_id> ids(static_cast<size_t>(count));
  ids.resize(size_t(libheif()->heif_image_handle_get_list_of_thumbnail_IDs(image, ids.data(), count)));
  const int w = libheif()->heif_image_handle_get_width(image),
            h = libheif()->heif_image_handle_get_height(image);
  const bool turned = hasTransforms(data, imageId);
  const bool alpha = libheif()->heif_image_handle_has_alpha_channel(image);
  Handle best;
  int bestSide = 0;
  for (heif_item_id id : ids) {
    heif_image_handle* raw = nullptr;
    if (libheif()->heif_image_handle_get_thumbnail(image, id, &raw).code != heif_error_Ok) continue;
    Handle thumb = Handle::adopt(raw);
    const int tw = libheif()->heif_image_handle_get_width(raw),
              th = libheif()->heif_image_handle_get_height(raw);
    const int side = std::max(tw, th);
    if (tw <= 0 || th <= 0 || uint32_t(side) < target || !sameShape(tw, th, w, h) ||
        hasTransforms(data, id) != turned ||
        (alpha && !libheif()->heif_image_handle_has_alpha_channel(raw)) || (best && side >= bestSide))
      continue;
    best = std::move(thumb);
    bestSide = side;
    found = id;
  }
  return best;
}

std::atomic<int64_t> gDecodeLimitMs{20'000};

// The pixels' part of the decode, in the decoding helper (HeifChild.h):
// the file goes to it in a memory file, its report and the rows come back
// in memory shared with it, into `out` (allocated for the job's layout).
Result decodeInHelper(ByteView data, const ChildJob& job, Bitmap& out) {
  const size_t bytes = size_t(out.bytesPerRow) * out.height;
  SharedMemory shared(kChildPixelsOffset + bytes);
  if (!shared.data()) return Result::outOfMemory;
  const auto* report = new (shared.data()) ChildReport;
  // The helper holds itself to the job's data budget as it starts.
  const std::string_view file(reinterpret_cast<const char*>(data.data()), data.size());
  switch (runHelper("heif", childArguments(job), file, shared,
                    std::chrono::milliseconds(gDecodeLimitMs.load()))) {
    case ChildEnd::exitedZero:
      break;
    case ChildEnd::notStarted:
      return Result::unsupported;  // no helper to decode with
    case ChildEnd::timedOut:
      return Result::tooLarge;
    case ChildEnd::failed:
      return Result::outOfMemory;  // its budget ran out, or it died of the data
  }
  if (report->code != heif_error_Ok)
    return failure(data, {heif_error_code(report->code), heif_suberror_code(report->subcode), ""});
  if (report->result != Result::ok) return report->result;
  std::memcpy(out.pixels.data(), shared.data() + kChildPixelsOffset, bytes);
  out.alphaPremultiplied = report->premultiplied;
  return Result::ok;
}

Bytes profileOf(const heif_image_handle* handle) {
  const heif_color_profile_type type = libheif()->heif_image_handle_get_color_profile_type(handle);
  if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC) return {};
  const size_t size = libheif()->heif_image_handle_get_raw_color_profile_size(handle);
  if (size == 0 || size > (64u << 20)) return {};
  Bytes profile(size);
  if (libheif()->heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok)
    return {};
  return profile;
}

}  // namespace

Result decodeHeif(ByteView data, Bitmap& out, const DecodeOptions& options) {
  out = Bitmap();
  Result r = Result::ok;
  Context context = open(data, options.maxPixels, r);
  if (!context) return r;
  const std::vector<heif_item_id> ids = frames(context.get());
  if (ids.empty()) return Result::corrupt;
  if (options.frame >= ids.size()) return Result::unsupported;
  const heif_item_id id = ids[options.frame];
  heif_image_handle* raw = nullptr;
  if (heif_error e = libheif()->heif_context_get_image_handle(context.get(), id, &raw);
      e.code != heif_error_Ok)
    return failure(data, e);
  Handle handle = Handle::adopt(raw);
  const int width = libheif()->heif_image_handle_get_width(raw),
            height = libheif()->heif_image_handle_get_height(raw);
  if (width <= 0 || height <= 0) return Result::corrupt;
  if (!withinLimit(uint64_t(width), uint64_t(height), options.maxPixels)) return Result::tooLarge;

  Bytes exif = exifOf(raw);
  const uint8_t orientation = orientationToApply(data, id, exif);
  // Pixels libheif has turned: the kept EXIF block must not turn them again.
  if (orientation == 1 && exifOrientation(exif) != 1) setExifOrientation(exif, 1);
  Bytes profile = profileOf(raw);

  ChildJob job;
  job.frame = options.frame;
  job.maxPixels = options.maxPixels;
  Handle decoded =
      options.maxPixelSize ? thumbnailFor(data, raw, id, options.maxPixelSize, job.thumbnail) : nullptr;
  if (!decoded) decoded = std::move(handle);
  const bool alpha = libheif()->heif_image_handle_has_alpha_channel(decoded.get());
  const bool deep = libheif()->heif_image_handle_get_luma_bits_per_pixel(decoded.get()) > 8;
  // The memory the decoding child hands the image back in, and libheif's
  // planes there, are counted before they are taken (the child is held to
  // its own budget besides).
  const uint64_t decodedPixels =
      uint64_t(std::max(libheif()->heif_image_handle_get_width(decoded.get()), 0)) *
      uint64_t(std::max(libheif()->heif_image_handle_get_height(decoded.get()), 0));
  if (!support::reserveDecodedBytes(decodedPixels * ((alpha ? 4 : 3) * (deep ? 2 : 1) + (deep ? 6 : 3))))
    return Result::tooLarge;
  Layout layout;
  layout.width = uint32_t(std::max(libheif()->heif_image_handle_get_width(decoded.get()), 0));
  layout.height = uint32_t(std::max(libheif()->heif_image_handle_get_height(decoded.get()), 0));
  if (layout.width == 0 || layout.height == 0) return Result::corrupt;
  layout.bitsPerSample = deep ? 16 : 8;
  layout.samplesPerPixel = alpha ? 4 : 3;
  layout.hasAlpha = alpha;
  Bitmap bitmap;
  if (r = allocate(bitmap, layout, options.maxPixels); r != Result::ok) return r;
  job.alpha = alpha;
  job.deep = deep;
  job.width = layout.width;
  job.height = layout.height;
  job.bytesPerRow = bitmap.bytesPerRow;
  if (r = decodeInHelper(data, job, bitmap); r != Result::ok) return r;
  bitmap.orientation = orientation;
  bitmap.exif = std::move(exif);
  bitmap.iccProfile = std::move(profile);
  bitmap.meta.frameCount = uint32_t(ids.size());
  bitmap.meta.frameIndex = options.frame;
  out = std::move(bitmap);
  return Result::ok;
}

}  // namespace codecs
