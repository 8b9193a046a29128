// Foundation's geometry: points, sizes and rectangles of single-precision
// floats (CGFloat is 32-bit on this platform, as on the 32-bit original).
// Core Graphics' CGPoint, CGSize and CGRect have the same layouts, so a
// pointer cast between the two families is valid.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <Foundation/NSRange.h>

struct NSPoint {
  CGFloat x;
  CGFloat y;
};
struct NSSize {
  CGFloat width;
  CGFloat height;
};
struct NSRect {
  NSPoint origin;
  NSSize size;
};
using NSPointPointer = NSPoint*;
using NSSizePointer = NSSize*;
using NSRectPointer = NSRect*;

inline constexpr NSPoint NSZeroPoint{0, 0};
inline constexpr NSSize NSZeroSize{0, 0};
inline constexpr NSRect NSZeroRect{{0, 0}, {0, 0}};

inline constexpr NSPoint NSMakePoint(CGFloat x, CGFloat y) {
  return NSPoint{x, y};
}
inline constexpr NSSize NSMakeSize(CGFloat w, CGFloat h) {
  return NSSize{w, h};
}
inline constexpr NSRect NSMakeRect(CGFloat x, CGFloat y, CGFloat w, CGFloat h) {
  return NSRect{{x, y}, {w, h}};
}

inline constexpr CGFloat NSMinX(NSRect r) {
  return r.origin.x;
}
inline constexpr CGFloat NSMinY(NSRect r) {
  return r.origin.y;
}
inline constexpr CGFloat NSMaxX(NSRect r) {
  return r.origin.x + r.size.width;
}
inline constexpr CGFloat NSMaxY(NSRect r) {
  return r.origin.y + r.size.height;
}
inline constexpr CGFloat NSMidX(NSRect r) {
  return r.origin.x + r.size.width / 2;
}
inline constexpr CGFloat NSMidY(NSRect r) {
  return r.origin.y + r.size.height / 2;
}
inline constexpr CGFloat NSWidth(NSRect r) {
  return r.size.width;
}
inline constexpr CGFloat NSHeight(NSRect r) {
  return r.size.height;
}

inline constexpr bool NSEqualPoints(NSPoint a, NSPoint b) {
  return a.x == b.x && a.y == b.y;
}
inline constexpr bool NSEqualSizes(NSSize a, NSSize b) {
  return a.width == b.width && a.height == b.height;
}
inline constexpr bool NSEqualRects(NSRect a, NSRect b) {
  return NSEqualPoints(a.origin, b.origin) && NSEqualSizes(a.size, b.size);
}
// A rectangle without area (zero or negative width or height) is empty.
inline constexpr bool NSIsEmptyRect(NSRect r) {
  return !(r.size.width > 0 && r.size.height > 0);
}
inline constexpr bool NSPointInRect(NSPoint p, NSRect r) {
  return p.x >= NSMinX(r) && p.x < NSMaxX(r) && p.y >= NSMinY(r) && p.y < NSMaxY(r);
}
inline constexpr NSRect NSOffsetRect(NSRect r, CGFloat dx, CGFloat dy) {
  return NSMakeRect(r.origin.x + dx, r.origin.y + dy, r.size.width, r.size.height);
}
inline constexpr NSRect NSInsetRect(NSRect r, CGFloat dx, CGFloat dy) {
  return NSMakeRect(r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx, r.size.height - 2 * dy);
}
// NSZeroRect when the two do not overlap.
NSRect NSIntersectionRect(NSRect a, NSRect b);
// An empty rectangle does not widen the union.
NSRect NSUnionRect(NSRect a, NSRect b);
// The smallest rectangle with integral edges that holds `r`; NSZeroRect for an empty one.
NSRect NSIntegralRect(NSRect r);

// Cocoa's text forms, autoreleased: "{x, y}", "{w, h}", "{{x, y}, {w, h}}".
NSString* NSStringFromPoint(NSPoint p);
NSString* NSStringFromSize(NSSize s);
NSString* NSStringFromRect(NSRect r);
