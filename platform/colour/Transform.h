// Transforms between profiles: made once per (source, destination, pixel
// formats) and kept in a small process-wide cache, so a picture drawn again
// or an image drawn in tiles costs no new transform. Every transform uses
// the perceptual intent and carries alpha through unchanged. A transform may
// be used from several threads at once.
#pragma once

#include "colour/Profile.h"

#include <lcms2.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace colour {

class Transform {
 public:
  explicit Transform(cmsHTRANSFORM handle) : handle_(handle) {}
  ~Transform();
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  // Converts `height` rows of `width` pixels. Input and output may be the
  // same memory when both formats have the same size. Large images are
  // converted in bands on several threads.
  void apply(const void* in, size_t inStride, void* out, size_t outStride, uint32_t width,
             uint32_t height) const;

 private:
  cmsHTRANSFORM handle_;
};

using TransformRef = std::shared_ptr<const Transform>;

// The transform from `from` to `to` for lcms2 pixel formats (TYPE_...);
// null when lcms2 cannot make one (a format that does not fit a profile's
// model, a profile that cannot be a source or a destination).
TransformRef transformFor(const Profile& from, const Profile& to, uint32_t inFormat, uint32_t outFormat);

// How many transforms the cache has made since the process started.
uint64_t transformsMade();

}  // namespace colour
