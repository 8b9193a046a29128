// AppKit's colour spaces over Core Graphics ones, and the colour-space names.
#include <AppKit/NSColorSpace.h>

#include <AppKit/NSGraphics.h>
#include <Foundation/NSData.h>

#include "colour/Profile.h"

// Wraps Core Graphics colour spaces in objects that also carry a readable name, and defines the
// names by which colours refer to their spaces. Every wrapper is set up by initWithCGColorSpace,
// whether it comes from ICC data or from one of the shared accessors, and that initializer accepts
// RGB, grey and CMYK only. The shared accessors build their object on first use and return the
// same one afterwards. The queries then read the space and name stored at that time.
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

// Passes on nil when the initializer refuses the space, so an accessor's static may hold nil for
// good; the check keeps makeImmortal from being called on it.
NSColorSpace* Shared(CGColorSpaceRef space) {
  NSColorSpace* s = NSColorSpace::alloc()->initWithCGColorSpace(space);
  if (s) s->makeImmortal();
  return s;
}

// The name must be one Core Graphics knows; the space it yields goes through the same model check
// as any other.
NSColorSpace* SharedNamed(CFStringRef name) {
  return Shared(CGColorSpaceCreateWithName(name));
}

// The localized names: by the Core Graphics space's name, a device space's
// model, or the profile's own description.
NSString* NameFor(CGColorSpaceRef space) {
  // Serves as the fallback where neither a name nor a profile text decides. Callers have already
  // limited it to three models, so whatever is not RGB or CMYK is grey.
  const CGColorSpaceModel model = CGColorSpaceGetModel(space);
  // Device spaces are dealt with first, by model alone, before a name or a profile is asked for.
  if (space->isDevice()) {
    return model == kCGColorSpaceModelRGB    ? CFSTR("Device RGB colorspace")
           : model == kCGColorSpaceModelCMYK ? CFSTR("Device CMYK colorspace")
                                             : CFSTR("Device Gray colorspace");
  }
  CFStringRef name = space->name();
  // A space without a name is described by its profile. If that text is empty, the model still
  // gives a usable name, such as "RGB colorspace".
  if (!name) {
    const std::string& text = space->profile()->description();
    if (!text.empty()) return NSString::stringWithUTF8String(text.c_str());
    return model == kCGColorSpaceModelRGB    ? CFSTR("RGB colorspace")
           : model == kCGColorSpaceModelCMYK ? CFSTR("CMYK colorspace")
                                             : CFSTR("Gray colorspace");
  }
  // These names need wording of their own. The last line covers the remaining named spaces by
  // model, so generic RGB and generic grey end there.
  if (name->isEqualToString(kCGColorSpaceSRGB)) return CFSTR("sRGB IEC61966-2.1");
  if (name->isEqualToString(kCGColorSpaceGenericRGBLinear)) return CFSTR("Generic RGB Linear colorspace");
  if (name->isEqualToString(kCGColorSpaceGenericGrayGamma2_2)) return CFSTR("Generic Gray Gamma 2.2 Profile");
  if (name->isEqualToString(kCGColorSpaceGenericCMYK)) return CFSTR("Generic CMYK colorspace");
  return model == kCGColorSpaceModelRGB ? CFSTR("Generic RGB colorspace") : CFSTR("Generic Gray colorspace");
}

}  // namespace

NSColorSpace* NSColorSpace::initWithCGColorSpace(CGColorSpaceRef space) {
  const CGColorSpaceModel model = CGColorSpaceGetModel(space);
  // Other models, such as Lab, indexed or pattern, have no counterpart in colorSpaceModel and are
  // refused.
  if (model != kCGColorSpaceModelRGB && model != kCGColorSpaceModelMonochrome &&
      model != kCGColorSpaceModelCMYK) {
    // A failed init gives up the object that alloc made, so callers simply take the nil and must
    // not release anything.
    release();
    return nullptr;
  }
  // Takes a reference of its own; the caller's reference to the space is unaffected.
  space_ = NSRef<::CGColorSpace>::retain(space);
  // The name is worked out once here, and both localizedName and description return this stored
  // string.
  name_ = NSRef<NSString>::retain(NameFor(space));
  return this;
}

NSColorSpace* NSColorSpace::initWithICCProfileData(NSData* data) {
  // The create call returns an owned space, so it is adopted. The initializer retains it again for
  // the object, and the local reference goes when this function returns.
  NSRef<::CGColorSpace> space = NSRef<::CGColorSpace>::adopt(CGColorSpaceCreateWithICCData(data));
  return initWithCGColorSpace(space.get());
}

NSData* NSColorSpace::ICCProfileData() const {
  // The copy is owned by this function, hence the autorelease; a space without ICC data gives nil.
  NSData* data = CGColorSpaceCopyICCData(space_.get());
  return data ? data->autorelease() : nullptr;
}

// The static makes every call return the same object, so colours of one kind share it and isEqual
// can answer by pointer. The other accessors follow the same pattern.
NSColorSpace* NSColorSpace::genericRGBColorSpace() {
  static NSColorSpace* const s = SharedNamed(kCGColorSpaceGenericRGB);
  return s;
}
NSColorSpace* NSColorSpace::deviceRGBColorSpace() {
  // Device spaces come from their own create calls rather than from a name, which is why this uses
  // Shared directly.
  static NSColorSpace* const s = Shared(CGColorSpaceCreateDeviceRGB());
  return s;
}
NSColorSpace* NSColorSpace::genericGrayColorSpace() {
  static NSColorSpace* const s = SharedNamed(kCGColorSpaceGenericGray);
  return s;
}
NSColorSpace* NSColorSpace::genericGamma22GrayColorSpace() {
  static NSColorSpace* const s = SharedNamed(kCGColorSpaceGenericGrayGamma2_2);
  return s;
}
NSColorSpace* NSColorSpace::deviceGrayColorSpace() {
  static NSColorSpace* const s = Shared(CGColorSpaceCreateDeviceGray());
  return s;
}
NSColorSpace* NSColorSpace::sRGBColorSpace() {
  static NSColorSpace* const s = SharedNamed(kCGColorSpaceSRGB);
  return s;
}
NSColorSpace* NSColorSpace::genericCMYKColorSpace() {
  static NSColorSpace* const s = SharedNamed(kCGColorSpaceGenericCMYK);
  return s;
}
NSColorSpace* NSColorSpace::deviceCMYKColorSpace() {
  static NSColorSpace* const s = Shared(CGColorSpaceCreateDeviceCMYK());
  return s;
}

NSColorSpaceModel NSColorSpace::colorSpaceModel() const {
  switch (CGColorSpaceGetModel(space_.get())) {
    case kCGColorSpaceModelRGB:
      return NSRGBColorSpaceModel;
    case kCGColorSpaceModelCMYK:
      return NSCMYKColorSpaceModel;
    // The initializer lets in only three models, so what is left for the default is monochrome.
    default:
      return NSGrayColorSpaceModel;
  }
}

NSInteger NSColorSpace::numberOfColorComponents() const {
  // Counts colour components without alpha: 3 for RGB, 4 for CMYK, 1 for grey.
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
  // Another class or nil is unequal. The pointer test settles the shared objects cheaply; two
  // separately made wrappers are equal when their Core Graphics spaces are, whatever their names
  // say.
  return o && (o == this || space_->isEqual(o->space_.get()));
}

NSUInteger NSColorSpace::hash() const {
  // Taken from the same space that isEqual compares, and not from the name, so that both rest on
  // one source.
  return space_->hash();
}
