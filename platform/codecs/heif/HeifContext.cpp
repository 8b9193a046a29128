// A HEIF file opened by libheif and its images in frame order: what the
// decoder, the header reader and the decoding helper program all start
// from.
#include <algorithm>

#include "codecs/heif/heif_pvt.h"

namespace codecs::heif_pvt {

namespace {

// libheif's own default longest side; a larger pixel limit does not raise it.
constexpr uint64_t kLongestSide = 32768;

}  // namespace

Context readContext(ByteView data, uint64_t maxPixels, heif_error& error) {
  Context context = Context::adopt(libheif()->heif_context_alloc());
  if (!context) {
    error = {heif_error_Memory_allocation_error, heif_suberror_Unspecified, ""};
    return nullptr;
  }
  // A side longer than the pixel limit cannot be within it, whatever the
  // other side; libheif then refuses the file before it allocates.
  libheif()->heif_context_set_maximum_image_size_limit(context.get(), int(std::min(maxPixels, kLongestSide)));
  error =
      libheif()->heif_context_read_from_memory_without_copy(context.get(), data.data(), data.size(), nullptr);
  return error.code == heif_error_Ok ? std::move(context) : nullptr;
}

std::vector<heif_item_id> frames(heif_context* context) {
  std::vector<heif_item_id> ids;
  const int count = libheif()->heif_context_get_number_of_top_level_images(context);
  heif_item_id primary = 0;
  if (count <= 0 || libheif()->heif_context_get_primary_image_ID(context, &primary).code != heif_error_Ok)
    return ids;
  ids.resize(size_t(count));
  ids.resize(size_t(libheif()->heif_context_get_list_of_top_level_image_IDs(context, ids.data(), count)));
  auto at = std::find(ids.begin(), ids.end(), primary);
  if (at != ids.end()) std::rotate(ids.begin(), at, at + 1);
  return ids;
}

}  // namespace codecs::heif_pvt
