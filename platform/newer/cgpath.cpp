// The two path calls that only newer systems have. Processes that play an
// older system do not load this library, and the weak references to these
// functions stay null there.
#include <CoreGraphics/CGPath.h>

#include <utility>

namespace {
void AddTransformed(void* info, const CGPathElement* e) {
  auto* out = static_cast<std::pair<CGMutablePathRef, const CGAffineTransform*>*>(info);
  switch (e->type) {
    case kCGPathElementMoveToPoint:
      CGPathMoveToPoint(out->first, out->second, e->points[0].x, e->points[0].y);
      break;
    case kCGPathElementAddLineToPoint:
      CGPathAddLineToPoint(out->first, out->second, e->points[0].x, e->points[0].y);
      break;
    case kCGPathElementCloseSubpath:
      CGPathCloseSubpath(out->first);
      break;
    default:
      break;
  }
}
}  // namespace

// Paths of straight lines have no control points, so the path's bounding
// box is the box of its points.
CGRect CGPathGetPathBoundingBox(CGPathRef path) {
  return CGPathGetBoundingBox(path);
}

CGPathRef CGPathCreateCopyByTransformingPath(CGPathRef path, const CGAffineTransform* transform) {
  if (!path) return nullptr;
  CGMutablePathRef copy = CGPathCreateMutable();
  std::pair<CGMutablePathRef, const CGAffineTransform*> info{copy, transform};
  CGPathApply(path, &info, &AddTransformed);
  return copy;
}
