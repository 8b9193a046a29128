// HEIF and AVIF reading: one top-level image decoded by libheif to
// interleaved RGB(A), 8 or 16 bits a sample, with its profile and EXIF.
#include <sys/types.h>
#include <unistd.h>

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
#include "codecs/heif/heif_pvt.h"
#include "support/DecodedBytes.h"

namespace codecs {

namespace {

using namespace heif_pvt;

using DecodingOptions =
    support::Ref<heif_decoding_options, Owner<heif_decoding_options, &Libheif::heif_decoding_options_free>>;

// Whether a thumbnail of `tw` by `th` shows the image of `w` by `h` (same
// shape, within 5%).
bool sameShape(int64_t tw, int64_t th, int64_t w, int64_t h) {
  return std::llabs(tw * h - th * w) * 20 <= tw * h;
}

// The smallest thumbnail of `image` whose longer side still reaches
// `target`, that libheif turns as it turns the image and that keeps its
// transparency; empty when none.
Handle thumbnailFor(ByteView data, heif_image_handle* image, heif_item_id imageId, uint32_t target) {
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
  }
  return best;
}

// Samples of `bits` bits (9 to 16) to the full 16-bit range.
std::vector<uint16_t> widening(int bits) {
  const uint32_t max = (1u << bits) - 1;
  std::vector<uint16_t> table(size_t(max) + 1);
  for (uint32_t v = 0; v <= max; ++v)
    table[v] = uint16_t((v * 65535u + max / 2) / max);
  return table;
}

// The decoded image's pixels into `out` (allocated for it).
// The decoded image's rows into `to`, laid out as `out` says (its pixels
// are not touched).
Result copyPixels(const heif_image* image, bool deep, const Bitmap& out, uint8_t* to) {
  int stride = 0;
  const uint8_t* plane = libheif()->heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
  if (!plane || stride <= 0) return Result::corrupt;
  if (!deep) {
    for (uint32_t y = 0; y < out.height; ++y)
      std::memcpy(to + size_t(y) * out.bytesPerRow, plane + size_t(y) * size_t(stride), out.bytesPerRow);
    return Result::ok;
  }
  const int bits = libheif()->heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved);
  if (bits < 9 || bits > 16) return Result::unsupported;
  const std::vector<uint16_t> table = widening(bits);
  const uint16_t mask = uint16_t(table.size() - 1);
  const size_t samples = size_t(out.width) * out.samplesPerPixel;
  for (uint32_t y = 0; y < out.height; ++y) {
    const uint8_t* from = plane + size_t(y) * size_t(stride);
    auto* row = reinterpret_cast<uint16_t*>(to + size_t(y) * out.bytesPerRow);
    for (size_t i = 0; i < samples; ++i)
      row[i] = table[(from[2 * i] | from[2 * i + 1] << 8) & mask];  // little endian
  }
  return Result::ok;
}

// What the child leaves at the start of the shared memory.
struct ChildReport {
  Result result;
  bool premultiplied;
};

// What a decode may take in its child beyond what the process had: the
// decoders' own planes and pictures a few times over, and room for a small
// image's fixed costs.
uint64_t childBudget(size_t imageBytes) {
  return (uint64_t(256) << 20) + 8 * uint64_t(imageBytes);
}

std::atomic<int64_t> gDecodeLimitMs{20'000};

}  // namespace
}  // namespace codecs

// Under a sanitizer (the fuzz and test builds) an allocation past the
// child's budget ends it with a report, and the fuzzer's death callback,
// inherited, would save the input as if the host had crashed.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace codecs {
namespace {

// libheif and its decoders can take gigabytes and many seconds on a file of
// a few hundred bytes, and have neither a memory limit nor a way to stop: the
// decode runs in a child process held to a data budget and a deadline, which
// leaves its pixels in memory shared with this one.
Result decodeInChild(ByteView data, const heif_image_handle* handle, heif_chroma chroma, bool deep,
                     const heif_decoding_options* options, Bitmap& out) {
  const size_t bytes = size_t(out.bytesPerRow) * out.height;
  const size_t offset = (sizeof(ChildReport) + 63) & ~size_t(63);
  SharedMemory shared(offset + bytes);
  if (!shared.data()) return Result::outOfMemory;
  auto* report = new (shared.data()) ChildReport{Result::corrupt, false};
  const uint64_t base = dataSegmentBytes();
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return Result::outOfMemory;
  if (pid == 0) {
    if (!dieWithParent(parent)) ::_exit(1);
    // Without /proc the budget cannot be placed; the deadline still holds.
    if (base != 0 && !limitChildData(base, childBudget(bytes))) ::_exit(1);
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(nullptr);
    heif_image* image = nullptr;
    const heif_error e = libheif()->heif_decode_image(handle, &image, heif_colorspace_RGB, chroma, options);
    if (e.code != heif_error_Ok) {
      report->result = failure(data, e);
    } else if (libheif()->heif_image_get_width(image, heif_channel_interleaved) != int(out.width) ||
               libheif()->heif_image_get_height(image, heif_channel_interleaved) != int(out.height)) {
      report->result = Result::corrupt;  // not the size the file declares
    } else {
      report->result = copyPixels(image, deep, out, shared.data() + offset);
      report->premultiplied = out.hasAlpha && libheif()->heif_image_is_premultiplied_alpha(image);
    }
    ::_exit(0);  // nothing of this process's state is given back: it ends here
  }
  switch (waitForChild(pid, std::chrono::milliseconds(gDecodeLimitMs.load()))) {
    case ChildEnd::exitedZero:
      break;
    case ChildEnd::timedOut:
      return Result::tooLarge;
    case ChildEnd::failed:
      return Result::outOfMemory;  // its budget ran out, or it died of the data
  }
  if (report->result != Result::ok) return report->result;
  std::memcpy(out.pixels.data(), shared.data() + offset, bytes);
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

  Handle decoded = options.maxPixelSize ? thumbnailFor(data, raw, id, options.maxPixelSize) : nullptr;
  if (!decoded) decoded = std::move(handle);
  const bool alpha = libheif()->heif_image_handle_has_alpha_channel(decoded.get());
  const bool deep = libheif()->heif_image_handle_get_luma_bits_per_pixel(decoded.get()) > 8;
  const heif_chroma chroma =
      deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
           : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
  DecodingOptions decoding = DecodingOptions::adopt(libheif()->heif_decoding_options_alloc());
  if (!decoding) return Result::outOfMemory;
  decoding->convert_hdr_to_8bit = 0;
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
  if (r = decodeInChild(data, decoded.get(), chroma, deep, decoding.get(), bitmap); r != Result::ok) return r;
  bitmap.orientation = orientation;
  bitmap.exif = std::move(exif);
  bitmap.iccProfile = std::move(profile);
  bitmap.meta.frameCount = uint32_t(ids.size());
  bitmap.meta.frameIndex = options.frame;
  out = std::move(bitmap);
  return Result::ok;
}

}  // namespace codecs
