// Separable resampling of an image onto a grid of destination pixels, for
// drawing with an axis-aligned transform: each destination pixel is the
// source filtered over its whole footprint, so that a reduction by any
// factor, whole or not, does not alias.
#pragma once

#include "coregraphics/Pixman.h"

namespace cg {

enum class ResampleKernel {
  Linear,    // a tent as wide as the footprint: bilinear when enlarging
  Lanczos3,  // three lobes of a windowed sinc
};

// Where the destination pixels of one axis fall in the source: the centre of
// destination pixel i is the source coordinate scale * (i + 0.5) + offset
// (source pixel k covers [k, k + 1)). A negative scale mirrors.
struct AxisMap {
  double scale = 1, offset = 0;
};

// The source resampled to w x h pixels: premultiplied 32-bit in the
// source's order of channels when it is 8-bit RGB with or without alpha
// (else a8r8g8b8), or a8 for an a8 source; pixels
// beyond the source's edges repeat its edge pixels. Null when the memory
// cannot be had or the arguments are unusable.
PixmanImage Resample(pixman_image_t* source, int w, int h, AxisMap x, AxisMap y, ResampleKernel kernel);

}  // namespace cg
