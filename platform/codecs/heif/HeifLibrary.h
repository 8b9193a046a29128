// libheif, opened when the first HEIF or AVIF file is read: with its HEVC
// and AV1 decoders it is the largest part of what a process would otherwise
// load at start.
#pragma once

#include <libheif/heif.h>

#include <support/SharedLibrary.h>

#define QRX_HEIF_FUNCTIONS(X)                         \
  X(heif_context_alloc)                               \
  X(heif_context_free)                                \
  X(heif_context_set_maximum_image_size_limit)        \
  X(heif_context_read_from_memory_without_copy)       \
  X(heif_context_get_number_of_top_level_images)      \
  X(heif_context_get_primary_image_ID)                \
  X(heif_context_get_list_of_top_level_image_IDs)     \
  X(heif_context_get_image_handle)                    \
  X(heif_image_handle_release)                        \
  X(heif_image_handle_get_width)                      \
  X(heif_image_handle_get_height)                     \
  X(heif_image_handle_has_alpha_channel)              \
  X(heif_image_handle_get_luma_bits_per_pixel)        \
  X(heif_image_handle_get_number_of_thumbnails)       \
  X(heif_image_handle_get_list_of_thumbnail_IDs)      \
  X(heif_image_handle_get_thumbnail)                  \
  X(heif_image_handle_get_list_of_metadata_block_IDs) \
  X(heif_image_handle_get_metadata_size)              \
  X(heif_image_handle_get_metadata)                   \
  X(heif_image_handle_get_color_profile_type)         \
  X(heif_image_handle_get_raw_color_profile_size)     \
  X(heif_image_handle_get_raw_color_profile)          \
  X(heif_decoding_options_alloc)                      \
  X(heif_decoding_options_free)                       \
  X(heif_decode_image)                                \
  X(heif_image_release)                               \
  X(heif_image_get_width)                             \
  X(heif_image_get_height)                            \
  X(heif_image_get_plane_readonly)                    \
  X(heif_image_get_bits_per_pixel_range)              \
  X(heif_image_is_premultiplied_alpha)

namespace codecs::heif_pvt {

struct Libheif {
  QRX_LIBRARY_TABLE(QRX_HEIF_FUNCTIONS)
};

// The library, loaded on first call; null when it or one of its functions
// is missing (HEIF files then read as unsupported).
const Libheif* libheif();

}  // namespace codecs::heif_pvt
