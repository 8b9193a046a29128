// The HEIF header: the primary image's size as libheif shows it (turned and
// cropped) and the orientation left to apply, from the boxes alone.
#include "codecs/heif/Heif.h"
#include "codecs/heif/heif_pvt.h"

namespace codecs {

bool readHeifHeader(ByteView data, HeaderInfo& out) {
  using namespace heif_pvt;
  Result r = Result::ok;
  Context context = open(data, kMaxPixels, r);
  if (!context) return false;
  const std::vector<heif_item_id> ids = frames(context.get());
  heif_image_handle* raw = nullptr;
  if (ids.empty() || heif_context_get_image_handle(context.get(), ids.front(), &raw).code != heif_error_Ok)
    return false;
  Handle handle = Handle::adopt(raw);
  const int width = heif_image_handle_get_width(raw), height = heif_image_handle_get_height(raw);
  if (width <= 0 || height <= 0) return false;
  out = HeaderInfo();
  out.width = uint32_t(width);
  out.height = uint32_t(height);
  out.orientation = orientationToApply(data, ids.front(), exifOf(raw));
  return true;
}

}  // namespace codecs
