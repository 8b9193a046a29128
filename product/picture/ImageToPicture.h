// Native images drawn into new host pictures: plain or over a background
// colour, with an alpha channel, and as a mask picture made from the
// image's transparency (black opaque, white transparent).
#pragma once

#include <plugin/HostTypes.h>

#include <Foundation/NSObject.h>

#include <cstdint>

class NSImage;
class NSColor;
class CGContext;
using CGContextRef = CGContext*;

// A rectangle of the image (x, y, w, h in its own coordinates; w or h 0 for
// the whole width or height) as a new picture with an alpha channel; null
// on hosts before 2011.04 and for the cases of the rectangle rules.
REALpicture NSImageCopyPictureRectAlpha(NSImage* image, std::int32_t x, std::int32_t y, std::int32_t w,
                                        std::int32_t h);
// The same as a new opaque picture, over the background colour when one is
// given.
REALpicture NSImageCopyPictureRect(NSImage* image, std::int32_t x, std::int32_t y, std::int32_t w,
                                   std::int32_t h, NSColor* background);
// The image's transparency as a grey picture.
REALpicture NSImageCopyPictureMask(NSImage* image);
// The plain copy with the mask picture drawn into its own mask; the plain
// copy alone when no representation has alpha.
REALpicture NSImageCopyPictureWithMask(NSImage* image);

// Draws the source rectangle of the image into a rectangle of a Core
// Graphics context with an NSCompositingOperation (source over a background
// colour when one is given), in a saved graphics state; the graphics context
// that was current comes back on every path. False when no graphics context
// could be made on it.
bool DrawIntoCGContextAtRectInternal(NSImage* image, CGContextRef context, double x, double y, double w,
                                     double h, double sx, double sy, double sw, double sh,
                                     NSUInteger operation, double fraction, NSColor* background);
