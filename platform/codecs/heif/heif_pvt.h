// What the HEIF decoder and header reader share: libheif objects owned,
// the file opened with its limits, the primary and other top-level images
// in frame order, and what the file says of an image's orientation.
#pragma once

#include <cstdint>
#include <vector>

#include <support/Ref.h>

#include "codecs/Bitmap.h"
#include "codecs/heif/HeifLibrary.h"

namespace codecs::heif_pvt {

// libheif's objects have one owner each: released, never retained.
// Only objects of a loaded library exist, so `libheif()` is not null here.
template <class T, auto Free>
struct Owner {
  static void release(T* p) { (libheif()->*Free)(p); }
};
using Context = support::Ref<heif_context, Owner<heif_context, &Libheif::heif_context_free>>;
using Handle =
    support::Ref<heif_image_handle, Owner<const heif_image_handle, &Libheif::heif_image_handle_release>>;
using Image = support::Ref<heif_image, Owner<const heif_image, &Libheif::heif_image_release>>;
using DecodingOptions =
    support::Ref<heif_decoding_options, Owner<heif_decoding_options, &Libheif::heif_decoding_options_free>>;

// The file read (boxes only, no pixels) with libheif's size limit set from
// `maxPixels`: no side may be longer than the limit allows. Empty, with
// `result` saying why, when it cannot be read (unsupported when libheif
// cannot be loaded). Every other call here needs an opened file.
Context open(ByteView data, uint64_t maxPixels, Result& result);

// The file read (boxes only) with libheif's size limit set from
// `maxPixels`, which the caller has loaded; empty with libheif's `error`
// when it cannot be read. What open() does without the mapping to results,
// as the decoding helper does it.
Context readContext(ByteView data, uint64_t maxPixels, heif_error& error);

// The top-level images, primary first; empty when there are none.
std::vector<heif_item_id> frames(heif_context* context);

// Our result for a libheif error.
Result resultOf(const heif_error& error);
// The same for an error reading `data`, truncated when the data is cut short.
Result failure(ByteView data, const heif_error& error);

// Whether the item carries a rotation or mirror property of its own (which
// libheif applies when it decodes).
bool hasTransforms(ByteView data, heif_item_id item);

// The item's first EXIF block, from its TIFF header on; empty when none.
Bytes exifOf(const heif_image_handle* handle);

// The orientation left for the caller to apply: the EXIF one when the image
// has no transforms of its own, else 1.
uint8_t orientationToApply(ByteView data, heif_item_id item, ByteView exif);

}  // namespace codecs::heif_pvt
