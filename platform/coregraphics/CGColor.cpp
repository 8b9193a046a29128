// Colours: a colour space and its components, alpha last.
#include <CoreGraphics/CGColor.h>

#include <algorithm>
#include <iterator>

// The components are copied and the space is retained, so callers may pass arrays from their
// stack. The count includes alpha.
class CGColorFactory {
 public:
  static CGColor* make(CGColorSpaceRef space, const CGFloat* components, size_t count) {
    CGColor* c = CGColor::alloc();
    c->space_ = NSRef<CGColorSpace>::retain(space);
    c->components_.assign(components, components + count);
    return c;
  }
};

namespace {
void SetUpCGColor(Class cls) {
  // Ties the class to the same type ID that CGColorGetTypeID returns.
  QRXRegisterCFTypeID(cls, kQRXTypeIDCGColor);
}
}  // namespace

OBJC_CLASS_IMPL_SETUP(CGColor, SetUpCGColor)

bool CGColor::isEqual(const NSObject* other) const {
  const CGColor* o = objc_cast<CGColor>(other);
  if (!o) return false;
  if (o == this) return true;
  // Components must match exactly, with no tolerance. The spaces may be different objects as long
  // as they compare equal, as with two made from the same ICC data.
  return o->components_ == components_ &&
         (o->space_ == space_ || (o->space_ && o->space_->isEqual(space_.get())));
}

CFTypeID CGColorGetTypeID() {
  return kQRXTypeIDCGColor;
}

CGColorRef CGColorCreate(CGColorSpaceRef space, const CGFloat* components) {
  if (!space || !components) return nullptr;
  size_t n = space->numberOfComponents();
  // A space of an unknown model has no components, so no colour can be made in it.
  if (n == 0) return nullptr;
  // The extra value is alpha: an RGB space has 3 components, so the caller's array must hold 4.
  return CGColorFactory::make(space, components, n + 1);
}

CGColorRef CGColorCreateGenericRGB(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
  const CGFloat c[] = {red, green, blue, alpha};
  // The named space is shared and immortal, so there is no reference to give back. If its profile
  // could not be made it is null, and so is the colour.
  return CGColorCreate(CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB), c);
}

CGColorRef CGColorCreateGenericGray(CGFloat gray, CGFloat alpha) {
  const CGFloat c[] = {gray, alpha};
  return CGColorCreate(CGColorSpaceCreateWithName(kCGColorSpaceGenericGray), c);
}

CGColorRef CGColorCreateCopyWithAlpha(CGColorRef color, CGFloat alpha) {
  if (!color) return nullptr;
  std::vector<CGFloat> c = color->components();
  // Alpha is the last component, and CGColorCreate stores at least two values, so there is one to
  // replace. The change is made on a copy because the original colour may be shared.
  c.back() = alpha;
  return CGColorFactory::make(color->colorSpace(), c.data(), c.size());
}

CGColorRef CGColorRetain(CGColorRef color) {
  return objc_retain(color);
}
void CGColorRelease(CGColorRef color) {
  objc_release(color);
}

CGColorSpaceRef CGColorGetColorSpace(CGColorRef color) {
  return color ? color->colorSpace() : nullptr;
}
size_t CGColorGetNumberOfComponents(CGColorRef color) {
  return color ? color->components().size() : 0;
}
const CGFloat* CGColorGetComponents(CGColorRef color) {
  // The pointer leads into the colour's own storage and is valid only while the colour lives.
  return color ? color->components().data() : nullptr;
}
CGFloat CGColorGetAlpha(CGColorRef color) {
  return color ? color->components().back() : 0;
}

bool CGColorEqualToColor(CGColorRef a, CGColorRef b) {
  // Two nulls are equal; a null and a colour are not.
  if (!a || !b) return a == b;
  return a->isEqual(b);
}
