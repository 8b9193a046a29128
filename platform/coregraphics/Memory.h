// Memory the drawing code takes with malloc: an owning buffer, whole-image
// buffers counted against the decoded-byte limit, and data providers that
// own a buffer of their own.
#pragma once

#include <CoreGraphics/CGDataProvider.h>

#include "coregraphics/Pixman.h"
#include "coregraphics/ReusedBuffer.h"
#include "support/DecodedBytes.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace cg {

struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<uint8_t, FreeDeleter>;

// Null when the memory cannot be had (or the size is 0).
inline Buffer AllocateBuffer(size_t size) {
  return Buffer(size ? static_cast<uint8_t*>(std::malloc(size)) : nullptr);
}

// A whole image's worth of pixels that the drawing code makes (an image's
// drawing form, a converted copy, a working copy of a context's pixels),
// counted against the decoded-byte limit before it is taken, and given
// back when freed within the decode that counted it.
class ImageBuffer {
 public:
  ImageBuffer() = default;
  uint8_t* get() const { return bytes_.get(); }
  explicit operator bool() const { return bool(bytes_); }

 private:
  friend ImageBuffer AllocateImageBuffer(size_t size);
  support::DecodedBytesHold hold_;  // outlives the bytes
  ReusedBuffer bytes_;
};

// Null when the count is refused or the memory cannot be had. Its bytes
// are undefined; a large one may be the memory of an earlier, freed one
// (see ReusedBuffer).
inline ImageBuffer AllocateImageBuffer(size_t size) {
  ImageBuffer b;
  if (!size || !b.hold_.reserve(size)) return b;
  b.bytes_ = ReusedBuffer::take(size);
  return b;
}

// A working pixman image of its own zeroed memory (a drawing's coverage, a
// copy of the part drawn), counted as an ImageBuffer is; null when the
// count is refused or the memory cannot be had.
inline PixmanImage NewImage(pixman_format_code_t format, int w, int h) {
  if (w <= 0 || h <= 0) return nullptr;
  const uint64_t stride = (uint64_t(w) * PIXMAN_FORMAT_BPP(format) + 31) / 32 * 4;
  auto hold = std::make_unique<support::DecodedBytesHold>();
  if (!hold->reserve(stride * uint64_t(h))) return nullptr;
  PixmanImage image = PixmanImage::adopt(pixman_image_create_bits(format, w, h, nullptr, 0));
  if (!image) return nullptr;
  pixman_image_set_destroy_function(
      image.get(), [](pixman_image_t*, void* data) { delete static_cast<support::DecodedBytesHold*>(data); },
      hold.release());
  return image;
}

// A provider owning `size` zeroed bytes, which `*bytes` points at, counted
// as an ImageBuffer is; null when the count is refused or the memory cannot
// be had.
CGDataProviderRef NewOwnedProvider(size_t size, uint8_t** bytes);

}  // namespace cg
