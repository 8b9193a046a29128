// Paths, as far as the platform draws them: subpaths of straight lines
// (rectangles and polygons).
#pragma once

#include <CoreGraphics/CGAffineTransform.h>

#include <vector>

class CGPath;
using CGPathRef = const CGPath*;
using CGMutablePathRef = CGPath*;

enum CGPathElementType : int32_t {
  kCGPathElementMoveToPoint,
  kCGPathElementAddLineToPoint,
  kCGPathElementAddQuadCurveToPoint,
  kCGPathElementAddCurveToPoint,
  kCGPathElementCloseSubpath,
};
struct CGPathElement {
  CGPathElementType type;
  CGPoint* points;  // one point for move and line, none for close
};
using CGPathApplierFunction = void (*)(void* info, const CGPathElement* element);

CFTypeID CGPathGetTypeID();
CGMutablePathRef CGPathCreateMutable();
CGMutablePathRef CGPathCreateMutableCopy(CGPathRef path);  // null for null
CGPathRef CGPathRetain(CGPathRef path);                    // null-tolerant
void CGPathRelease(CGPathRef path);                        // null-tolerant

// `m` (null for none) transforms the points before they are added.
void CGPathMoveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y);
void CGPathAddLineToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y);
void CGPathCloseSubpath(CGMutablePathRef path);
// A closed subpath of the four corners, counter-clockwise from the origin.
void CGPathAddRect(CGMutablePathRef path, const CGAffineTransform* m, CGRect rect);
void CGPathAddRects(CGMutablePathRef path, const CGAffineTransform* m, const CGRect* rects, size_t count);

bool CGPathIsEmpty(CGPathRef path);  // true for null
bool CGPathEqualToPath(CGPathRef a, CGPathRef b);
// Calls `function` for each element, in order.
void CGPathApply(CGPathRef path, void* info, CGPathApplierFunction function);
// The bounds of every point; CGRectNull for an empty path.
CGRect CGPathGetBoundingBox(CGPathRef path);

// Newer systems only: defined in the newer-system library, so these are null
// in a process that has not loaded it. Test them for presence.
__attribute__((weak)) CGRect CGPathGetPathBoundingBox(CGPathRef path);
__attribute__((weak)) CGPathRef CGPathCreateCopyByTransformingPath(CGPathRef path,
                                                                   const CGAffineTransform* transform);

// The object behind a CGPathRef.
class CGPath : public NSObject {
  OBJC_CLASS(CGPath, NSObject)
  struct Element {
    CGPathElementType type;
    CGPoint point;  // unused for a close
  };
  const std::vector<Element>& elements() const { return elements_; }
  std::vector<Element>& elements() { return elements_; }
  bool isEqual(const NSObject* other) const override;

 protected:
  CGPath() = default;

 private:
  std::vector<Element> elements_;
};
