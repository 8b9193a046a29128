// Points, sizes and rectangles of single-precision floats. The layouts are
// those of NSPoint, NSSize and NSRect, so a pointer cast between the two
// families is valid.
#pragma once

#include <CoreGraphics/CGBase.h>

#include <limits>

struct CGPoint {
  CGFloat x;
  CGFloat y;
};
struct CGSize {
  CGFloat width;
  CGFloat height;
};
struct CGRect {
  CGPoint origin;
  CGSize size;
};
struct CGVector {
  CGFloat dx;
  CGFloat dy;
};

inline constexpr CGPoint CGPointZero{0, 0};
inline constexpr CGSize CGSizeZero{0, 0};
inline constexpr CGRect CGRectZero{{0, 0}, {0, 0}};
// The "no rectangle" value: an intersection of disjoint rectangles.
inline constexpr CGRect CGRectNull{
    {std::numeric_limits<CGFloat>::infinity(), std::numeric_limits<CGFloat>::infinity()}, {0, 0}};
// Everything: the clip of a context before any clipping.
inline constexpr CGRect CGRectInfinite{{-8.5070587e37f, -8.5070587e37f}, {1.7014117e38f, 1.7014117e38f}};

inline constexpr CGPoint CGPointMake(CGFloat x, CGFloat y) {
  return CGPoint{x, y};
}
inline constexpr CGSize CGSizeMake(CGFloat w, CGFloat h) {
  return CGSize{w, h};
}
inline constexpr CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat w, CGFloat h) {
  return CGRect{{x, y}, {w, h}};
}

// A rectangle with a negative width or height, made positive (same area).
CGRect CGRectStandardize(CGRect r);
// The getters standardise first, as Core Graphics does.
CGFloat CGRectGetMinX(CGRect r);
CGFloat CGRectGetMidX(CGRect r);
CGFloat CGRectGetMaxX(CGRect r);
CGFloat CGRectGetMinY(CGRect r);
CGFloat CGRectGetMidY(CGRect r);
CGFloat CGRectGetMaxY(CGRect r);
CGFloat CGRectGetWidth(CGRect r);
CGFloat CGRectGetHeight(CGRect r);

bool CGPointEqualToPoint(CGPoint a, CGPoint b);
bool CGSizeEqualToSize(CGSize a, CGSize b);
bool CGRectEqualToRect(CGRect a, CGRect b);  // compares the standardised forms
bool CGRectIsNull(CGRect r);
bool CGRectIsEmpty(CGRect r);  // null, or zero width or height
bool CGRectIsInfinite(CGRect r);
// CGRectNull when the two do not overlap.
CGRect CGRectIntersection(CGRect a, CGRect b);
// A null rectangle does not widen the union.
CGRect CGRectUnion(CGRect a, CGRect b);
// The smallest rectangle with integral edges that holds `r`; null stays null.
CGRect CGRectIntegral(CGRect r);
CGRect CGRectOffset(CGRect r, CGFloat dx, CGFloat dy);
CGRect CGRectInset(CGRect r, CGFloat dx, CGFloat dy);  // null when nothing is left
bool CGRectContainsPoint(CGRect r, CGPoint p);
bool CGRectContainsRect(CGRect outer, CGRect inner);
bool CGRectIntersectsRect(CGRect a, CGRect b);
