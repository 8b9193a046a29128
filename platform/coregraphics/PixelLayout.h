// Pixel layouts: where the samples of one pixel sit for each layout that
// images and bitmap contexts accept, the pixman format that holds the same
// bytes when there is one, and the conversions for the layouts that pixman
// cannot read as they are (non-premultiplied alpha, 16-bit samples, masks,
// decode arrays).
#pragma once

#include <CoreGraphics/CGImage.h>

#include "colour/Alpha.h"
#include "coregraphics/Pixman.h"

#include <cstdint>
#include <optional>

namespace cg {

struct PixelLayout {
  enum class Model : uint8_t { rgb, grey, alphaOnly, mask };
  Model model = Model::rgb;
  int bitsPerComponent = 8;  // 1, 2, 4, 8 or 16
  int bitsPerPixel = 32;
  // Index of each sample in memory order, in components (-1: absent). Grey
  // sits in `r`.
  int8_t r = -1, g = -1, b = -1, a = -1;
  bool premultiplied = false;
  bool bigEndian16 = true;  // 16-bit samples
  // The pixman format with exactly these bytes, or 0.
  pixman_format_code_t pixman = pixman_format_code_t(0);
};

// The layout of an image or context, or nothing when it is not supported.
// `forContext` restricts to what a bitmap context accepts.
std::optional<PixelLayout> DescribeLayout(CGColorSpaceModel model, bool hasSpace, size_t bitsPerComponent,
                                          size_t bitsPerPixel, CGBitmapInfo info, bool isMask,
                                          bool forContext);

// The bytes a row of `width` pixels needs; 0 on overflow.
size_t MinimumBytesPerRow(size_t width, size_t bitsPerPixel);

// The grey palette pixman reads and writes 8-bit grey through.
const pixman_indexed_t* GreyPalette();

// A pixman image over existing memory (not owned). Null when pixman cannot
// take the memory as it is (stride or address not a multiple of 4).
PixmanImage WrapBits(pixman_format_code_t format, int width, int height, const void* bits, size_t stride);

// Converts rows of `layout` into premultiplied a8r8g8b8 words (or, for masks
// and alpha-only layouts, into a8 alpha bytes), applying `decode` (pairs per
// colour component; null for none). `dst` rows are dstStride bytes apart.
void ConvertRows(const PixelLayout& layout, const uint8_t* src, size_t srcStride, int width, int height,
                 const CGFloat* decode, uint8_t* dst, size_t dstStride);

// The grey samples of a one-component grey image as alpha bytes (decode
// applied): how a grey image masks.
void GreyRowsAsAlpha(const PixelLayout& layout, const uint8_t* src, size_t srcStride, int width, int height,
                     const CGFloat* decode, uint8_t* dst, size_t dstStride);

// Exact 8-bit arithmetic for premultiplying, as the colour transforms do it.
using colour::MulDiv255;
using colour::UnpremultiplyComponent;

}  // namespace cg
