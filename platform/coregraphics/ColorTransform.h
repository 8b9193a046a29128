// Colour management at draw time: an image whose colour space differs from
// the context's is drawn from a copy of its pixels converted into the
// context's space (lcms2, perceptual intent). The copy is kept on the image
// for the next draw into the same space. Images of the context's own space,
// masks and alpha-only images are drawn from their own pixels, bit for bit.
#pragma once

#include "coregraphics/ContextImpl.h"
#include "coregraphics/ImagePixels.h"

#include <memory>

namespace cg {

// The pixels to draw `image` with into `context`: a converted copy, or null
// when the image's own pixels are right (no conversion needed, or none
// possible: then the pixels are drawn as they are), or pixels that are not
// drawable when the decoded-byte limit refused the copy (the image is then
// not drawn). Marks the context as having received converted colour.
std::shared_ptr<const CGImage::Pixels> PixelsForDrawing(const CGImage& image, CGContext::Impl& context);

// The image's pixels converted from its space into `destination`'s: null
// as above. Thread-safe; the result stays valid while held.
std::shared_ptr<const CGImage::Pixels> PixelsInSpace(const CGImage& image, const CGColorSpace* destination);

}  // namespace cg
