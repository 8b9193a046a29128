// Rectangle and affine-transform arithmetic, in single precision as the
// geometry types are.
#include <CoreGraphics/CGAffineTransform.h>
#include <CoreGraphics/CGGeometry.h>

#include <algorithm>
#include <cmath>

// Computes on rectangles and affine maps passed and returned by value, with no shared state. A
// rectangle may come in with negative sizes, so most functions first bring it to the standard
// form, in which the origin is the smallest corner. The null rectangle is marked by an infinite
// origin and has to be tested before any arithmetic on it. Transforms treat points as row vectors,
// and the translate, scale and rotate helpers all reduce to one concatenation.
CGRect CGRectStandardize(CGRect r) {
  if (r.size.width < 0) {
    // The origin moves first, while the width is still negative: x 10 with width -4 becomes x 6
    // with width 4.
    r.origin.x += r.size.width;
    r.size.width = -r.size.width;
  }
  if (r.size.height < 0) {
    r.origin.y += r.size.height;
    r.size.height = -r.size.height;
  }
  return r;
}

CGFloat CGRectGetMinX(CGRect r) {
  return CGRectStandardize(r).origin.x;
}
CGFloat CGRectGetMinY(CGRect r) {
  return CGRectStandardize(r).origin.y;
}
CGFloat CGRectGetMaxX(CGRect r) {
  r = CGRectStandardize(r);
  return r.origin.x + r.size.width;
}
CGFloat CGRectGetMaxY(CGRect r) {
  r = CGRectStandardize(r);
  return r.origin.y + r.size.height;
}
CGFloat CGRectGetMidX(CGRect r) {
  r = CGRectStandardize(r);
  return r.origin.x + r.size.width / 2;
}
CGFloat CGRectGetMidY(CGRect r) {
  r = CGRectStandardize(r);
  return r.origin.y + r.size.height / 2;
}
CGFloat CGRectGetWidth(CGRect r) {
  return std::fabs(r.size.width);
}
CGFloat CGRectGetHeight(CGRect r) {
  return std::fabs(r.size.height);
}

bool CGPointEqualToPoint(CGPoint a, CGPoint b) {
  return a.x == b.x && a.y == b.y;
}
bool CGSizeEqualToSize(CGSize a, CGSize b) {
  return a.width == b.width && a.height == b.height;
}

bool CGRectIsNull(CGRect r) {
  // The origin alone decides; the size is not looked at.
  return std::isinf(r.origin.x) || std::isinf(r.origin.y);
}

bool CGRectIsInfinite(CGRect r) {
  return CGRectEqualToRect(r, CGRectInfinite);
}

bool CGRectIsEmpty(CGRect r) {
  // A negative size is not empty: width -4 still covers 4 units once standardized.
  return CGRectIsNull(r) || r.size.width == 0 || r.size.height == 0;
}

bool CGRectEqualToRect(CGRect a, CGRect b) {
  // Two null rectangles are equal whatever their sizes, and a null one never equals another kind.
  if (CGRectIsNull(a) || CGRectIsNull(b)) return CGRectIsNull(a) && CGRectIsNull(b);
  a = CGRectStandardize(a);
  b = CGRectStandardize(b);
  return CGPointEqualToPoint(a.origin, b.origin) && CGSizeEqualToSize(a.size, b.size);
}

CGRect CGRectIntersection(CGRect a, CGRect b) {
  if (CGRectIsNull(a) || CGRectIsNull(b)) return CGRectNull;
  a = CGRectStandardize(a);
  b = CGRectStandardize(b);
  CGFloat x0 = std::max(a.origin.x, b.origin.x);
  CGFloat y0 = std::max(a.origin.y, b.origin.y);
  CGFloat x1 = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
  CGFloat y1 = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
  // Strictly less: rectangles that share only an edge give a result of zero width or height, not
  // null. Callers that need area test CGRectIsEmpty.
  if (x1 < x0 || y1 < y0) return CGRectNull;
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

CGRect CGRectUnion(CGRect a, CGRect b) {
  // Null is the neutral element of a union. An empty rectangle that is not null still stretches
  // the result to its origin.
  if (CGRectIsNull(a)) return CGRectStandardize(b);
  if (CGRectIsNull(b)) return CGRectStandardize(a);
  a = CGRectStandardize(a);
  b = CGRectStandardize(b);
  CGFloat x0 = std::min(a.origin.x, b.origin.x);
  CGFloat y0 = std::min(a.origin.y, b.origin.y);
  CGFloat x1 = std::max(a.origin.x + a.size.width, b.origin.x + b.size.width);
  CGFloat y1 = std::max(a.origin.y + a.size.height, b.origin.y + b.size.height);
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

CGRect CGRectIntegral(CGRect r) {
  if (CGRectIsNull(r)) return r;
  r = CGRectStandardize(r);
  CGFloat x0 = std::floor(r.origin.x), y0 = std::floor(r.origin.y);
  // The far edge is rounded, not the size: x 1.2 with width 2.5 ends at 3.7, so the result runs
  // from 1 to 4 with width 3.
  CGFloat x1 = std::ceil(r.origin.x + r.size.width), y1 = std::ceil(r.origin.y + r.size.height);
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

CGRect CGRectOffset(CGRect r, CGFloat dx, CGFloat dy) {
  if (CGRectIsNull(r)) return r;
  r = CGRectStandardize(r);
  r.origin.x += dx;
  r.origin.y += dy;
  return r;
}

CGRect CGRectInset(CGRect r, CGFloat dx, CGFloat dy) {
  if (CGRectIsNull(r)) return r;
  r = CGRectStandardize(r);
  r.origin.x += dx;
  r.origin.y += dy;
  r.size.width -= 2 * dx;
  r.size.height -= 2 * dy;
  // Width 10 inset by 5 leaves a zero-width rectangle at the centre; inset by 6 it would be -2,
  // hence null. Negative insets grow the rectangle.
  if (r.size.width < 0 || r.size.height < 0) return CGRectNull;
  return r;
}

bool CGRectContainsPoint(CGRect r, CGPoint p) {
  if (CGRectIsNull(r)) return false;
  r = CGRectStandardize(r);
  // The minimum edges belong to the rectangle and the maximum edges do not, so a point on the
  // border of two adjacent tiles falls in one of them.
  return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y &&
         p.y < r.origin.y + r.size.height;
}

bool CGRectContainsRect(CGRect outer, CGRect inner) {
  if (CGRectIsNull(inner)) return true;
  // Inner lies inside when the union does not grow outer. With a null outer the union is inner
  // itself, which compares unequal.
  return CGRectEqualToRect(CGRectUnion(outer, inner), CGRectStandardize(outer));
}

bool CGRectIntersectsRect(CGRect a, CGRect b) {
  return !CGRectIsNull(CGRectIntersection(a, b));
}

CGAffineTransform CGAffineTransformMakeRotation(CGFloat angle) {
  CGFloat s = std::sin(angle), c = std::cos(angle);
  return CGAffineTransform{c, s, -s, c, 0, 0};
}

bool CGAffineTransformIsIdentity(CGAffineTransform t) {
  return CGAffineTransformEqualToTransform(t, CGAffineTransformIdentity);
}

bool CGAffineTransformEqualToTransform(CGAffineTransform p, CGAffineTransform q) {
  return p.a == q.a && p.b == q.b && p.c == q.c && p.d == q.d && p.tx == q.tx && p.ty == q.ty;
}

// Applies t1 first, then t2, so t2 also acts on the translation of t1: a move by 10 followed by a
// scale of 2 gives tx 20.
CGAffineTransform CGAffineTransformConcat(CGAffineTransform t1, CGAffineTransform t2) {
  return CGAffineTransform{t1.a * t2.a + t1.b * t2.c,           t1.a * t2.b + t1.b * t2.d,
                           t1.c * t2.a + t1.d * t2.c,           t1.c * t2.b + t1.d * t2.d,
                           t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

CGAffineTransform CGAffineTransformTranslate(CGAffineTransform t, CGFloat tx, CGFloat ty) {
  // The new step goes before t and is thus measured in t's own units: moving by 10 under a scale
  // of 2 shifts the result by 20.
  return CGAffineTransformConcat(CGAffineTransformMakeTranslation(tx, ty), t);
}

CGAffineTransform CGAffineTransformScale(CGAffineTransform t, CGFloat sx, CGFloat sy) {
  return CGAffineTransformConcat(CGAffineTransformMakeScale(sx, sy), t);
}

CGAffineTransform CGAffineTransformRotate(CGAffineTransform t, CGFloat angle) {
  return CGAffineTransformConcat(CGAffineTransformMakeRotation(angle), t);
}

CGAffineTransform CGAffineTransformInvert(CGAffineTransform t) {
  // In double precision: a float determinant of a large scale underflows.
  double det = double(t.a) * t.d - double(t.b) * t.c;
  // A map that cannot be inverted comes back unchanged, with no other sign of failure.
  if (det == 0 || !std::isfinite(det)) return t;
  double a = t.d / det, b = -t.b / det, c = -t.c / det, d = t.a / det;
  // The old translation is taken back through the inverted linear part. For scale 2 and tx 10, a
  // is 0.5 and tx is -5.
  double tx = -(t.tx * a + t.ty * c), ty = -(t.tx * b + t.ty * d);
  return CGAffineTransform{CGFloat(a), CGFloat(b), CGFloat(c), CGFloat(d), CGFloat(tx), CGFloat(ty)};
}

CGPoint CGPointApplyAffineTransform(CGPoint p, CGAffineTransform t) {
  return CGPoint{t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}

CGSize CGSizeApplyAffineTransform(CGSize s, CGAffineTransform t) {
  // A size has no position, so the translation is left out. A flipping map yields a negative
  // height.
  return CGSize{t.a * s.width + t.c * s.height, t.b * s.width + t.d * s.height};
}

CGRect CGRectApplyAffineTransform(CGRect r, CGAffineTransform t) {
  // An infinite origin multiplied by a zero coefficient would turn into NaN.
  if (CGRectIsNull(r)) return r;
  r = CGRectStandardize(r);
  CGPoint p[4] = {r.origin,
                  {r.origin.x + r.size.width, r.origin.y},
                  {r.origin.x, r.origin.y + r.size.height},
                  {r.origin.x + r.size.width, r.origin.y + r.size.height}};
  // Inverted bounds, so that the first corner replaces all four. The result is the upright box
  // around the mapped corners; a unit square turned by 45 degrees gives sides of about 1.41.
  CGFloat x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (CGPoint q : p) {
    q = CGPointApplyAffineTransform(q, t);
    x0 = std::min(x0, q.x);
    y0 = std::min(y0, q.y);
    x1 = std::max(x1, q.x);
    y1 = std::max(y1, q.y);
  }
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}
