// The clip of a context: whole device pixels where every edge falls on
// them, and a coverage mask as soon as one does not (an edge between
// pixels, a rotated rectangle), so that clipped drawing is antialiased like
// any other edge and a rotated clip keeps its shape.
#pragma once

#include "coregraphics/ContextImpl.h"

namespace cg {

// Intersects the graphics state's clip with the quad (device pixels). A
// quad with a NaN corner empties the clip.
void ClipToQuad(CGContext::Impl& context, Quad quad);

}  // namespace cg
