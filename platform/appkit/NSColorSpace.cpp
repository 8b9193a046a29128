// AppKit's colour spaces over Core Graphics ones, and the colour-space names.
#include <AppKit/NSColorSpace.h>

#include <AppKit/NSGraphics.h>

NSString* const NSCalibratedWhiteColorSpace = CFSTR("NSCalibratedWhiteColorSpace");
NSString* const NSCalibratedBlackColorSpace = CFSTR("NSCalibratedBlackColorSpace");
NSString* const NSCalibratedRGBColorSpace = CFSTR("NSCalibratedRGBColorSpace");
NSString* const NSDeviceWhiteColorSpace = CFSTR("NSDeviceWhiteColorSpace");
NSString* const NSDeviceBlackColorSpace = CFSTR("NSDeviceBlackColorSpace");
NSString* const NSDeviceRGBColorSpace = CFSTR("NSDeviceRGBColorSpace");
NSString* const NSDeviceCMYKColorSpace = CFSTR("NSDeviceCMYKColorSpace");
NSString* const NSNamedColorSpace = CFSTR("NSNamedColorSpace");
NSString* const NSPatternColorSpace = CFSTR("NSPatternColorSpace");
NSString* const NSCustomColorSpace = CFSTR("NSCustomColorSpace");

OBJC_CLASS_IMPL(NSColorSpace)

namespace {

NSColorSpace* Shared(CGColorSpaceRef space) {
  NSColorSpace* s = NSColorSpace::alloc()->initWithCGColorSpace(space);
  s->makeImmortal();
  return s;
}

// The localized names by the Core Graphics space's name (null: a device space).
NSString* NameFor(CGColorSpaceRef space) {
  const bool rgb = CGColorSpaceGetModel(space) == kCGColorSpaceModelRGB;
  CFStringRef name = space->name();
  if (!name) return rgb ? CFSTR("Device RGB colorspace") : CFSTR("Device Gray colorspace");
  if (name->isEqualToString(kCGColorSpaceSRGB)) return CFSTR("sRGB IEC61966-2.1");
  if (name->isEqualToString(kCGColorSpaceGenericRGBLinear)) return CFSTR("Generic RGB Linear colorspace");
  if (name->isEqualToString(kCGColorSpaceGenericGrayGamma2_2)) return CFSTR("Generic Gray Gamma 2.2 Profile");
  return rgb ? CFSTR("Generic RGB colorspace") : CFSTR("Generic Gray colorspace");
}

}  // namespace

NSColorSpace* NSColorSpace::initWithCGColorSpace(CGColorSpaceRef space) {
  const CGColorSpaceModel model = CGColorSpaceGetModel(space);
  if (model != kCGColorSpaceModelRGB && model != kCGColorSpaceModelMonochrome) {
    release();
    return nullptr;
  }
  space_ = NSRef<::CGColorSpace>::retain(space);
  name_ = NSRef<NSString>::retain(NameFor(space));
  return this;
}

NSColorSpace* NSColorSpace::genericRGBColorSpace() {
  static NSColorSpace* const s = Shared(CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB));
  return s;
}
NSColorSpace* NSColorSpace::deviceRGBColorSpace() {
  static NSColorSpace* const s = Shared(CGColorSpaceCreateDeviceRGB());
  return s;
}
NSColorSpace* NSColorSpace::genericGrayColorSpace() {
  static NSColorSpace* const s = Shared(CGColorSpaceCreateWithName(kCGColorSpaceGenericGray));
  return s;
}
NSColorSpace* NSColorSpace::deviceGrayColorSpace() {
  static NSColorSpace* const s = Shared(CGColorSpaceCreateDeviceGray());
  return s;
}
NSColorSpace* NSColorSpace::sRGBColorSpace() {
  static NSColorSpace* const s = Shared(CGColorSpaceCreateWithName(kCGColorSpaceSRGB));
  return s;
}

NSColorSpaceModel NSColorSpace::colorSpaceModel() const {
  return CGColorSpaceGetModel(space_.get()) == kCGColorSpaceModelRGB ? NSRGBColorSpaceModel
                                                                     : NSGrayColorSpaceModel;
}

NSInteger NSColorSpace::numberOfColorComponents() const {
  return NSInteger(CGColorSpaceGetNumberOfComponents(space_.get()));
}

NSString* NSColorSpace::localizedName() const {
  return name_.get();
}

NSString* NSColorSpace::description() const {
  return name_.get();
}

bool NSColorSpace::isEqual(const NSObject* other) const {
  const NSColorSpace* o = objc_cast<NSColorSpace>(other);
  return o && (o == this || (o->name_->isEqualToString(name_.get())));
}
