/*
 * Does rectangle arithmetic on edges rather than on origin and size, and formats points, sizes,
 * rectangles and ranges as brace strings. Empty input or an empty result comes back as NSZeroRect.
 */
#include <Foundation/NSGeometry.h>

#include <Foundation/NSString.h>

#include <algorithm>
#include <cmath>

NSRect NSIntersectionRect(NSRect a, NSRect b) {
  const CGFloat x0 = std::max(NSMinX(a), NSMinX(b));
  const CGFloat y0 = std::max(NSMinY(a), NSMinY(b));
  const CGFloat x1 = std::min(NSMaxX(a), NSMaxX(b));
  const CGFloat y1 = std::min(NSMaxY(a), NSMaxY(b));
  // Rectangles that only touch count as disjoint. The negated test also catches NaN edges, for
  // which every comparison is false.
  if (!(x1 > x0 && y1 > y0)) return NSZeroRect;
  return NSMakeRect(x0, y0, x1 - x0, y1 - y0);
}

NSRect NSUnionRect(NSRect a, NSRect b) {
  // An empty rectangle adds nothing, so its origin must not stretch the union.
  if (NSIsEmptyRect(a)) return NSIsEmptyRect(b) ? NSZeroRect : b;
  if (NSIsEmptyRect(b)) return a;
  const CGFloat x0 = std::min(NSMinX(a), NSMinX(b));
  const CGFloat y0 = std::min(NSMinY(a), NSMinY(b));
  return NSMakeRect(x0, y0, std::max(NSMaxX(a), NSMaxX(b)) - x0, std::max(NSMaxY(a), NSMaxY(b)) - y0);
}

NSRect NSIntegralRect(NSRect r) {
  if (NSIsEmptyRect(r)) return NSZeroRect;
  // Rounds the edges outward, not the size: x 1.2 with width 2.5 spans 1.2 to 3.7 and becomes x 1,
  // width 3.
  const CGFloat x0 = std::floor(NSMinX(r));
  const CGFloat y0 = std::floor(NSMinY(r));
  return NSMakeRect(x0, y0, std::ceil(NSMaxX(r)) - x0, std::ceil(NSMaxY(r)) - y0);
}

// %g prints floats as Cocoa does ("3", "2.5").
NSString* NSStringFromPoint(NSPoint p) {
  return NSString::stringWithFormat("{%g, %g}", double(p.x), double(p.y));
}

NSString* NSStringFromSize(NSSize s) {
  return NSString::stringWithFormat("{%g, %g}", double(s.width), double(s.height));
}

NSString* NSStringFromRect(NSRect r) {
  return NSString::stringWithFormat("{{%g, %g}, {%g, %g}}", double(r.origin.x), double(r.origin.y),
                                    double(r.size.width), double(r.size.height));
}

NSString* NSStringFromRange(NSRange r) {
  return NSString::stringWithFormat("{%lu, %lu}", static_cast<unsigned long>(r.location),
                                    static_cast<unsigned long>(r.length));
}
