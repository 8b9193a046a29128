// Colour spaces. The device spaces are shared, immortal objects; the named
// generic and sRGB spaces are the same models under their names and draw
// exactly as the device spaces, since there is no colour management.
#include <CoreGraphics/CGColorSpace.h>

#include <Foundation/NSString.h>

#include <iterator>

class CGColorSpaceFactory {
 public:
  static CGColorSpace* makeImmortal(CGColorSpaceModel model, CFStringRef name) {
    CGColorSpace* s = CGColorSpace::alloc();
    s->model_ = model;
    s->name_ = name;
    s->makeImmortal();
    return s;
  }
};

namespace {

void SetUpCGColorSpace(Class cls) {
  QRXRegisterCFTypeID(cls, kQRXTypeIDCGColorSpace);
}

CGColorSpace* Shared(CGColorSpaceModel model, CFStringRef name) {
  return CGColorSpaceFactory::makeImmortal(model, name);
}

}  // namespace

OBJC_CLASS_IMPL_SETUP(CGColorSpace, SetUpCGColorSpace)

const CFStringRef kCGColorSpaceGenericRGB = CFSTR("kCGColorSpaceGenericRGB");
const CFStringRef kCGColorSpaceGenericRGBLinear = CFSTR("kCGColorSpaceGenericRGBLinear");
const CFStringRef kCGColorSpaceSRGB = CFSTR("kCGColorSpaceSRGB");
const CFStringRef kCGColorSpaceGenericGray = CFSTR("kCGColorSpaceGenericGray");
const CFStringRef kCGColorSpaceGenericGrayGamma2_2 = CFSTR("kCGColorSpaceGenericGrayGamma2_2");

size_t CGColorSpace::numberOfComponents() const {
  switch (model_) {
    case kCGColorSpaceModelMonochrome:
      return 1;
    case kCGColorSpaceModelRGB:
    case kCGColorSpaceModelLab:
      return 3;
    case kCGColorSpaceModelCMYK:
      return 4;
    default:
      return 0;
  }
}

bool CGColorSpace::isEqual(const NSObject* other) const {
  const CGColorSpace* o = objc_cast<CGColorSpace>(other);
  return o && o->model_ == model_;
}

NSString* CGColorSpace::description() const {
  const char* kind = model_ == kCGColorSpaceModelRGB          ? "RGB"
                     : model_ == kCGColorSpaceModelMonochrome ? "Gray"
                                                              : "?";
  if (name_)
    return NSString::stringWithFormat("<CGColorSpace %p> (kCGColorSpaceICCBased; %s; %@)", this, kind, name_);
  return NSString::stringWithFormat("<CGColorSpace %p> (kCGColorSpaceDevice%s)", this, kind);
}

CFTypeID CGColorSpaceGetTypeID() {
  return kQRXTypeIDCGColorSpace;
}

CGColorSpaceRef CGColorSpaceCreateDeviceRGB() {
  static CGColorSpace* const space = Shared(kCGColorSpaceModelRGB, nullptr);
  return space;
}

CGColorSpaceRef CGColorSpaceCreateDeviceGray() {
  static CGColorSpace* const space = Shared(kCGColorSpaceModelMonochrome, nullptr);
  return space;
}

CGColorSpaceRef CGColorSpaceCreateWithName(CFStringRef name) {
  struct Named {
    CFStringRef name;
    CGColorSpaceModel model;
  };
  static const Named table[] = {
      {kCGColorSpaceGenericRGB, kCGColorSpaceModelRGB},
      {kCGColorSpaceGenericRGBLinear, kCGColorSpaceModelRGB},
      {kCGColorSpaceSRGB, kCGColorSpaceModelRGB},
      {kCGColorSpaceGenericGray, kCGColorSpaceModelMonochrome},
      {kCGColorSpaceGenericGrayGamma2_2, kCGColorSpaceModelMonochrome},
  };
  static CGColorSpace* const spaces[] = {
      Shared(table[0].model, table[0].name), Shared(table[1].model, table[1].name),
      Shared(table[2].model, table[2].name), Shared(table[3].model, table[3].name),
      Shared(table[4].model, table[4].name),
  };
  if (!name) return nullptr;
  for (size_t i = 0; i < std::size(table); ++i)
    if (name->isEqualToString(table[i].name)) return spaces[i];
  return nullptr;
}

CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef space) {
  return objc_retain(space);
}
void CGColorSpaceRelease(CGColorSpaceRef space) {
  objc_release(space);
}

CGColorSpaceModel CGColorSpaceGetModel(CGColorSpaceRef space) {
  return space ? space->model() : kCGColorSpaceModelUnknown;
}

size_t CGColorSpaceGetNumberOfComponents(CGColorSpaceRef space) {
  return objc_send(space, &CGColorSpace::numberOfComponents);
}

CFStringRef CGColorSpaceCopyName(CGColorSpaceRef space) {
  return space ? objc_retain(space->name()) : nullptr;
}
