// Colours: components in a colour space, the last one alpha.
#pragma once

#include <CoreGraphics/CGColorSpace.h>

#include <vector>

class CGColor;
using CGColorRef = CGColor*;

CFTypeID CGColorGetTypeID();
// Copies the space's number of components plus alpha. Null for a null space
// or null components, and for spaces without components (pattern, unknown).
CGColorRef CGColorCreate(CGColorSpaceRef space, const CGFloat* components);
CGColorRef CGColorCreateGenericRGB(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
CGColorRef CGColorCreateGenericGray(CGFloat gray, CGFloat alpha);
CGColorRef CGColorCreateCopyWithAlpha(CGColorRef color, CGFloat alpha);
CGColorRef CGColorRetain(CGColorRef color);  // null-tolerant
void CGColorRelease(CGColorRef color);       // null-tolerant

// Null / 0 for null.
CGColorSpaceRef CGColorGetColorSpace(CGColorRef color);  // not retained
size_t CGColorGetNumberOfComponents(CGColorRef color);   // alpha included
const CGFloat* CGColorGetComponents(CGColorRef color);   // lives as long as the colour
CGFloat CGColorGetAlpha(CGColorRef color);
bool CGColorEqualToColor(CGColorRef a, CGColorRef b);

// The object behind a CGColorRef; made only by the functions above.
class CGColor : public NSObject {
  OBJC_CLASS(CGColor, NSObject)
  CGColorSpaceRef colorSpace() const { return space_.get(); }
  const std::vector<CGFloat>& components() const { return components_; }  // alpha last
  bool isEqual(const NSObject* other) const override;

 protected:
  CGColor() = default;

 private:
  friend class CGColorFactory;
  NSRef<CGColorSpace> space_;
  std::vector<CGFloat> components_;
};
