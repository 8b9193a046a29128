// The drawing code's form of an image's pixels: a pixman format over the
// provider's own bytes when pixman can read them as they are, or a
// premultiplied copy (a8r8g8b8; a8 alpha for masks and alpha-only images).
#pragma once

#include <CoreGraphics/CGImage.h>

#include "coregraphics/Memory.h"
#include "coregraphics/PixelLayout.h"

struct CGImage::Pixels {
  pixman_format_code_t format = pixman_format_code_t(0);  // 0: nothing to draw (out of memory)
  const uint8_t* bits = nullptr;
  size_t stride = 0;
  int width = 0, height = 0;
  cg::ImageBuffer owned;

  bool drawable() const { return format != 0; }
  bool isAlpha() const { return format == PIXMAN_a8; }
  // A fresh pixman image (each draw sets its own transform and filter) of
  // the whole image, or of the part (x, y, w, h) when it can be had without
  // a copy; null otherwise.
  cg::PixmanImage image() const;
  cg::PixmanImage part(int x, int y, int w, int h) const;
};

namespace cg {
// The layout of an image (it was checked when the image was made).
PixelLayout LayoutOf(const CGImage* image);

// Whether the drawing form would be a premultiplied copy not made yet
// (never for masks): an image placed pixel for pixel is then drawn from
// premultiplied bands of rows, and no whole copy is made.
bool FormIsAPendingCopy(const CGImage& image);

// Rows [y0, y0 + rows) of the whole width as premultiplied a8r8g8b8 in
// `buffer`, which is taken for `rows` rows when empty (counted against the
// decoded-byte limit); null when refused.
PixmanImage PremultipliedRows(const CGImage& image, int y0, int rows, ImageBuffer& buffer);
}  // namespace cg
