// Transforms between profiles: made once per (source, destination, pixel
// formats) and kept in a small process-wide cache, so a picture drawn again
// or an image drawn in tiles costs no new transform. Every transform uses
// the perceptual intent and carries alpha through unchanged. A transform may
// be used from several threads at once.
//
// 8-bit RGB between two matrix-shaper profiles (sRGB, the generic spaces,
// most camera and display profiles) takes a fast path of tables and a
// matrix, which lcms2 computes exactly as its own transform would; the rest
// goes through lcms2.
#pragma once

#include "colour/Profile.h"

#include <lcms2.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace colour {

class Transform {
 public:
  virtual ~Transform() = default;

  // Converts `height` rows of `width` pixels. Input and output may be the
  // same memory when both formats have the same size. Large images are
  // converted in bands on several threads.
  void apply(const void* in, size_t inStride, void* out, size_t outStride, uint32_t width,
             uint32_t height) const;
  // The same on this thread only, for a caller that bands the work itself.
  virtual void rows(const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride, uint32_t width,
                    uint32_t count) const = 0;
  // The same into premultiplied pixels, both formats 8-bit with alpha,
  // from premultiplied or straight ones. The colour is converted as
  // straight colour (premultiplied input divided by alpha first) and
  // multiplied by alpha after, rounding as colour/Alpha.h does; alpha is
  // kept, and alpha 0 gives a pixel of zeros. Input and output may be the
  // same memory when both formats are the same.
  enum class Input : uint8_t { premultiplied, straight };
  virtual void premultipliedRows(const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride,
                                 uint32_t width, uint32_t count, Input input) const = 0;

 protected:
  Transform() = default;
};

// Runs `band(y0, y1)` over rows [0, height) of an image of `width` pixels:
// when it is large enough to gain from them, on the process's workers
// (support/Workers.h) and this thread, which take bands of about a hundred
// thousand pixels in turn so that a core slowed by other work takes fewer;
// else in one call on this thread. Returns when every band is done. `band`
// must not throw.
void forEachBand(uint32_t width, uint32_t height, const std::function<void(uint32_t, uint32_t)>& band);

using TransformRef = std::shared_ptr<const Transform>;

// The transform from `from` to `to` for lcms2 pixel formats (TYPE_...);
// null when lcms2 cannot make one (a format that does not fit a profile's
// model, a profile that cannot be a source or a destination).
TransformRef transformFor(const Profile& from, const Profile& to, uint32_t inFormat, uint32_t outFormat);

// How many transforms the cache has made since the process started.
uint64_t transformsMade();

}  // namespace colour
