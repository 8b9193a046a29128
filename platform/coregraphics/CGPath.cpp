// Paths of straight lines: what the platform needs of them (rectangles and
// polygons, their bounds, and walking their elements).
#include <CoreGraphics/CGPath.h>

#include <algorithm>
#include <cmath>

namespace {
void SetUpCGPath(Class cls) {
  QRXRegisterCFTypeID(cls, kQRXTypeIDCGPath);
}

// The matrix is applied when a point is added, so elements hold final coordinates and later
// changes to the matrix don't reach them. A null matrix leaves the point as given.
CGPoint Apply(const CGAffineTransform* m, CGFloat x, CGFloat y) {
  CGPoint p{x, y};
  return m ? CGPointApplyAffineTransform(p, *m) : p;
}
}  // namespace

OBJC_CLASS_IMPL_SETUP(CGPath, SetUpCGPath)

bool CGPath::isEqual(const NSObject* other) const {
  const CGPath* o = objc_cast<CGPath>(other);
  if (!o || o->elements_.size() != elements_.size()) return false;
  for (size_t i = 0; i < elements_.size(); ++i) {
    const Element &a = elements_[i], &b = o->elements_[i];
    // Order and starting corner count: the same rectangle begun at another corner is not equal.
    // The point of a close is only filler, so it is not compared.
    if (a.type != b.type || (a.type != kCGPathElementCloseSubpath && !CGPointEqualToPoint(a.point, b.point)))
      return false;
  }
  return true;
}

CFTypeID CGPathGetTypeID() {
  return kQRXTypeIDCGPath;
}

CGMutablePathRef CGPathCreateMutable() {
  return CGPath::alloc();
}

CGMutablePathRef CGPathCreateMutableCopy(CGPathRef path) {
  // The copy gets its own element list, so adding to either path leaves the other alone.
  if (!path) return nullptr;
  CGPath* copy = CGPath::alloc();
  copy->elements() = path->elements();
  return copy;
}

CGPathRef CGPathRetain(CGPathRef path) {
  if (path) const_cast<CGPath*>(path)->retain();
  return path;
}

void CGPathRelease(CGPathRef path) {
  objc_release(path);
}

void CGPathMoveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y) {
  if (path) path->elements().push_back({kCGPathElementMoveToPoint, Apply(m, x, y)});
}

void CGPathAddLineToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y) {
  // Only an empty path lacks a current point here; a line right after a close is stored as a line.
  if (!path) return;
  // A line with no current point starts the subpath there, as Core Graphics does.
  CGPathElementType type =
      path->elements().empty() ? kCGPathElementMoveToPoint : kCGPathElementAddLineToPoint;
  path->elements().push_back({type, Apply(m, x, y)});
}

void CGPathCloseSubpath(CGMutablePathRef path) {
  // A close on an empty path or straight after another close is dropped, so these functions never
  // store two in a row.
  if (path && !path->elements().empty() && path->elements().back().type != kCGPathElementCloseSubpath)
    path->elements().push_back({kCGPathElementCloseSubpath, CGPointZero});
}

void CGPathAddRect(CGMutablePathRef path, const CGAffineTransform* m, CGRect rect) {
  if (!path) return;
  // The size is not normalised: a negative width puts x1 left of x0 and reverses the turn. Origin
  // (10, 20) with size (30, 40) gives a move to (10, 20), lines to (40, 20), (40, 60) and (10,
  // 60), then a close.
  const CGFloat x0 = rect.origin.x, y0 = rect.origin.y;
  const CGFloat x1 = x0 + rect.size.width, y1 = y0 + rect.size.height;
  CGPathMoveToPoint(path, m, x0, y0);
  CGPathAddLineToPoint(path, m, x1, y0);
  CGPathAddLineToPoint(path, m, x1, y1);
  CGPathAddLineToPoint(path, m, x0, y1);
  CGPathCloseSubpath(path);
}

void CGPathAddRects(CGMutablePathRef path, const CGAffineTransform* m, const CGRect* rects, size_t count) {
  if (!rects) return;
  for (size_t i = 0; i < count; ++i)
    CGPathAddRect(path, m, rects[i]);
}

bool CGPathIsEmpty(CGPathRef path) {
  return !path || path->elements().empty();
}

bool CGPathEqualToPath(CGPathRef a, CGPathRef b) {
  // Two nulls are equal, but null and an empty path are not, though CGPathIsEmpty is true for
  // both.
  if (!a || !b) return a == b;
  return a->isEqual(b);
}

void CGPathApply(CGPathRef path, void* info, CGPathApplierFunction function) {
  if (!path || !function) return;
  for (const CGPath::Element& e : path->elements()) {
    // The callback gets a local copy that lasts only for the call, so writing to it does not alter
    // the path. It must not add elements to this path, which is being iterated.
    CGPoint point = e.point;
    CGPathElement element{e.type, e.type == kCGPathElementCloseSubpath ? nullptr : &point};
    function(info, &element);
  }
}

CGRect CGPathGetBoundingBox(CGPathRef path) {
  if (CGPathIsEmpty(path)) return CGRectNull;
  CGFloat x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const CGPath::Element& e : path->elements()) {
    // A close stores CGPointZero, which would stretch the box to the origin.
    if (e.type == kCGPathElementCloseSubpath) continue;
    x0 = std::min(x0, e.point.x), x1 = std::max(x1, e.point.x);
    y0 = std::min(y0, e.point.y), y1 = std::max(y1, e.point.y);
  }
  // Still inverted means no x was taken in. A lone move gives a rectangle of zero size instead.
  if (x0 > x1) return CGRectNull;
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}
