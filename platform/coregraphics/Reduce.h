// Reductions by whole factors: the box prefilter that high-quality drawing
// runs before the final, gentle filter, so that a large reduction costs one
// pass over the source instead of a wide kernel per destination pixel.
#pragma once

#include "coregraphics/Pixman.h"

namespace cg {

// The image averaged over blocks of kx x ky pixels (premultiplied
// a8r8g8b8); blocks cut by the right or bottom edge average what they hold.
// Null when the memory cannot be had.
PixmanImage BoxReduce(pixman_image_t* source, int kx, int ky);

}  // namespace cg
