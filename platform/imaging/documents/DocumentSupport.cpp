/*
 * Works out which part of a document the current graphics context shows, and paints a bitmap of
 * that part back. A caller passes its size in points to visibleSlice, renders just the pixels the
 * slice names, then hands the bitmap and the slice's points to drawBitmapIn. Both read the context
 * current at the time of the call, so it has to stay the same between the two.
 */
#include "imaging/documents/DocumentSupport.h"

#include <AppKit/NSGraphicsContext.h>

#include <algorithm>
#include <cmath>

#include "codecs/Bitmap.h"
#include "imaging/Drawing.h"

namespace imaging::documents {

NSArray* arrayOfRep(NSImageRep* rep) {
  return rep ? NSArray::arrayWithObjects({rep, nullptr}) : nullptr;
}

bool drawBitmapIn(NSBitmapImageRep* bitmap, NSRect rect) {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  if (!context || !bitmap) return false;
  return bitmap->drawInRect(rect, NSZeroRect, context->compositingOperation(), 1, false, nullptr);
}

bool visibleSlice(NSSize size, VisibleSlice& out) {
  CGContextRef port = currentPort();
  if (!port || !(size.width > 0 && size.height > 0)) return false;
  out = {};
  CGFloat sx = 1, sy = 1;
  deviceScale(port, sx, sy);
  // Sides of the whole stay within what the renderers' integer offsets hold.
  constexpr double kLongestSide = double(1 << 30);
  const double width = size.width, height = size.height;
  out.fullW = std::clamp(std::ceil(width * sx), 1.0, kLongestSide);
  out.fullH = std::clamp(std::ceil(height * sy), 1.0, kLongestSide);
  const CGRect clip = CGContextGetClipBoundingBox(port);
  // Nothing showing still counts as success: w stays 0, which callers test before rendering, while
  // false means no rendering is possible.
  if (CGRectIsNull(clip)) return true;
  const CGRect shown = CGRectIntersection(clip, CGRectMake(0, 0, size.width, size.height));
  if (CGRectIsEmpty(shown)) return true;
  // Pixels per point after rounding up, which can differ slightly from sx and sy.
  const double kx = out.fullW / width, ky = out.fullH / height;
  const double x0 = std::clamp(std::floor(double(shown.origin.x) * kx), 0.0, out.fullW);
  const double x1 = std::clamp(std::ceil(double(shown.origin.x + shown.size.width) * kx), 0.0, out.fullW);
  // Rows count from the top, points from the bottom. At scale 2, a 100 by 50 document clipped to x
  // 10 to 30, y 0 to 20 gives columns 20 to 60 and rows 60 to 100.
  const double y0 =
      std::clamp(std::floor((height - double(shown.origin.y + shown.size.height)) * ky), 0.0, out.fullH);
  const double y1 = std::clamp(std::ceil((height - double(shown.origin.y)) * ky), 0.0, out.fullH);
  if (!(x1 > x0 && y1 > y0)) return true;
  // The renderers make RGBA pixels of the slice, and a bitmap of them.
  if (!codecs::withinLimit(uint64_t(x1 - x0), uint64_t(y1 - y0)) ||
      !support::fitsDecodedBytes(uint64_t(x1 - x0) * uint64_t(y1 - y0) * 8))
    return false;
  out.x = size_t(x0);
  out.y = size_t(y0);
  out.w = size_t(x1 - x0);
  out.h = size_t(y1 - y0);
  // Taken back from the whole pixels, not from the clip, so the bitmap is drawn without
  // stretching.
  out.points = NSMakeRect(CGFloat(x0 / kx), CGFloat(height - y1 / ky), CGFloat((x1 - x0) / kx),
                          CGFloat((y1 - y0) / ky));
  return true;
}

}  // namespace imaging::documents
