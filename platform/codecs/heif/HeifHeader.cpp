// The HEIF header: the primary image's size as libheif shows it (turned and
// cropped), the orientation left to apply and where the EXIF block is, from
// the boxes alone.
#include <algorithm>
#include <functional>

#include "codecs/exif/Exif.h"
#include "codecs/heif/Heif.h"
#include "codecs/heif/heif_pvt.h"

namespace codecs {

bool readHeifHeader(ByteView data, HeaderInfo& out) {
  using namespace heif_pvt;
  Result r = Result::ok;
  Context context = open(data, kAnyPixelCount, r);
  if (!context) return false;
  const std::vector<heif_item_id> ids = frames(context.get());
  heif_image_handle* raw = nullptr;
  if (ids.empty() ||
      libheif()->heif_context_get_image_handle(context.get(), ids.front(), &raw).code != heif_error_Ok)
    return false;
  Handle handle = Handle::adopt(raw);
  const int width = libheif()->heif_image_handle_get_width(raw),
            height = libheif()->heif_image_handle_get_height(raw);
  if (width <= 0 || height <= 0) return false;
  out = HeaderInfo();
  out.width = uint32_t(width);
  out.height = uint32_t(height);
  const Bytes exif = exifOf(raw);
  out.orientation = orientationToApply(data, ids.front(), exif);
  // libheif hands the block over as stored, so it is found in the data; not
  // when the decoder will rewrite its orientation (the image turns itself).
  if (!exif.empty() && (out.orientation != 1 || exifOrientation(exif) == 1)) {
    const auto at =
        std::search(data.begin(), data.end(), std::boyer_moore_horspool_searcher(exif.begin(), exif.end()));
    if (at != data.end()) {
      out.exifOffset = size_t(at - data.begin());
      out.exifLength = exif.size();
    }
  }
  return true;
}

}  // namespace codecs
