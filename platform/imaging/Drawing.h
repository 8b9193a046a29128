// Drawing helpers shared by the representations and NSImage: the current
// port, device sizes, scratch bitmaps and drawing into a bitmap with its
// own current context.
#pragma once

#include <AppKit/NSBitmapImageRep.h>
#include <AppKit/NSGraphicsContext.h>

#include <functional>

namespace imaging {

// The current context's Core Graphics port; null without one.
CGContextRef currentPort();

// The device pixels that `size` in user space covers under the port's
// transform (at least 1 by 1, at most the pixel limit's side).
void devicePixels(CGContextRef port, NSSize size, size_t& w, size_t& h);
// How many device pixels one unit of user space covers, along x and y.
void deviceScale(CGContextRef port, CGFloat& sx, CGFloat& sy);

// An RGBA bitmap, 8 bits per sample, premultiplied, cleared; size in
// points equal to its pixels. Null when it cannot be had.
NSRef<NSBitmapImageRep> renderingBitmap(size_t w, size_t h);

// The pixels of a bitmap the caller has just made, to fill before anyone
// else sees it. Unlike bitmapData() they are not marked as handed out, so
// the bitmap's image goes on sharing them instead of taking a snapshot (a
// whole copy) against later writes. Null when the bitmap has no pixels.
unsigned char* pixelsToFill(NSBitmapImageRep* rep);

// Runs `draw` with a context on the bitmap current (the previous one
// restored on every path, exceptions included). The port's y runs down
// when flipped. False when the bitmap cannot be drawn into, else what draw
// returned.
bool withBitmapContext(NSBitmapImageRep* rep, bool flipped, const std::function<bool(CGContextRef)>& draw);

// A context drawing into the bitmap's pixels (autoreleased), y running down
// when flipped; nil for a layout Core Graphics cannot draw into (RGB of 32
// bits per pixel and 8-bit grey can).
NSGraphicsContext* bitmapContext(NSBitmapImageRep* rep, bool flipped);

// Draws the part `pixels` of the image (lower left origin) into `rect` of
// the context with the operation and fraction. `flipLocally` turns it over
// inside the rectangle, so that it shows upright in a flipped context.
void drawImage(NSGraphicsContext* context, CGImageRef image, NSRect rect, CGRect pixels,
               NSCompositingOperation op, CGFloat fraction, bool flipLocally);

}  // namespace imaging
