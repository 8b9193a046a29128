// The coverage of a parallelogram in device pixels, as the drawing code
// and the clip need it: exact for rectangles, antialiased along any edge,
// or by pixel centre when antialiasing is off.
#pragma once

#include "coregraphics/ContextImpl.h"

namespace cg {

// Corners this close to a whole pixel count as on it.
inline constexpr double kEpsilon = 1.0 / 1024;

// True when every corner is a finite point.
bool Finite(const Quad& q);
// True when the quad's edges run along the axes.
bool AxisAligned(const Quad& q);
// True when it is moreover made of whole pixels.
bool PixelAligned(const Quad& q);

// Writes the coverage of `q` into the a8 image `mask`, whose pixel (0, 0) is
// device pixel (box.x, box.y) and which is box.w x box.h and clear. With
// `antialias` off a pixel is covered wholly when its centre is inside.
void QuadCoverage(const Quad& q, const Box& box, pixman_image_t* mask, bool antialias);

}  // namespace cg
