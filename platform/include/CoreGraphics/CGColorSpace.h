// Colour spaces. Every space but the device ones carries an ICC profile:
// the named spaces their own, the spaces made from ICC data the data's.
// Two spaces are equal when their profiles are the same (the profile's MD5),
// whatever name or data made them; a device space is equal only to itself.
// Drawing converts pixels from the image's space into the context's; the
// device spaces draw as sRGB (RGB), grey on sRGB's curve and the generic
// CMYK, so untagged pixels drawn into a device context stay as they are.
#pragma once

#include <CoreFoundation/CFData.h>
#include <CoreGraphics/CGBase.h>

#include <memory>

namespace colour {
class Profile;
}

class CGColorSpace;
using CGColorSpaceRef = CGColorSpace*;

enum CGColorSpaceModel : int32_t {
  kCGColorSpaceModelUnknown = -1,
  kCGColorSpaceModelMonochrome = 0,
  kCGColorSpaceModelRGB = 1,
  kCGColorSpaceModelCMYK = 2,
  kCGColorSpaceModelLab = 3,
  kCGColorSpaceModelDeviceN = 4,
  kCGColorSpaceModelIndexed = 5,
  kCGColorSpaceModelPattern = 6,
};

enum CGColorRenderingIntent : int32_t {
  kCGRenderingIntentDefault,
  kCGRenderingIntentAbsoluteColorimetric,
  kCGRenderingIntentRelativeColorimetric,
  kCGRenderingIntentPerceptual,
  kCGRenderingIntentSaturation,
};

// The names CGColorSpaceCreateWithName knows.
extern const CFStringRef kCGColorSpaceGenericRGB;
extern const CFStringRef kCGColorSpaceGenericRGBLinear;
extern const CFStringRef kCGColorSpaceSRGB;
extern const CFStringRef kCGColorSpaceGenericGray;
extern const CFStringRef kCGColorSpaceGenericGrayGamma2_2;
extern const CFStringRef kCGColorSpaceGenericCMYK;

CFTypeID CGColorSpaceGetTypeID();
// Each returns a reference for the caller (CGColorSpaceRelease).
CGColorSpaceRef CGColorSpaceCreateDeviceRGB();
CGColorSpaceRef CGColorSpaceCreateDeviceGray();
CGColorSpaceRef CGColorSpaceCreateDeviceCMYK();
// Null for a name it does not know.
CGColorSpaceRef CGColorSpaceCreateWithName(CFStringRef name);
// A space of the profile in `data` (a CFData); null for null, or for data
// that is not a grey, RGB or CMYK profile.
CGColorSpaceRef CGColorSpaceCreateWithICCData(CFTypeRef data);
// A space of a profile this platform already holds; null for null.
CGColorSpaceRef QRXColorSpaceCreateWithProfile(std::shared_ptr<const colour::Profile> profile);
// Null-tolerant, as Core Graphics' are.
CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef space);
void CGColorSpaceRelease(CGColorSpaceRef space);

// kCGColorSpaceModelUnknown and 0 for null.
CGColorSpaceModel CGColorSpaceGetModel(CGColorSpaceRef space);
size_t CGColorSpaceGetNumberOfComponents(CGColorSpaceRef space);
// The name the space was made with, with a reference for the caller; null
// for the device spaces and for null.
CFStringRef CGColorSpaceCopyName(CGColorSpaceRef space);
// The space's ICC profile, with a reference for the caller; null for the
// device spaces and for null.
CFDataRef CGColorSpaceCopyICCData(CGColorSpaceRef space);

// The object behind a CGColorSpaceRef; made only by the functions above.
class CGColorSpace : public NSObject {
  OBJC_CLASS(CGColorSpace, NSObject)
  CGColorSpaceModel model() const { return model_; }
  size_t numberOfComponents() const;
  CFStringRef name() const { return name_; }  // null for the device and ICC spaces
  bool isDevice() const { return device_; }
  // The space's own profile; null for the device spaces.
  const std::shared_ptr<const colour::Profile>& profile() const { return profile_; }
  // The profile its pixels are drawn through (a device space's stand-in).
  const std::shared_ptr<const colour::Profile>& drawingProfile() const;
  // Same profile (or the same device space).
  bool isEqual(const NSObject* other) const override;
  NSUInteger hash() const override;
  NSString* description() const override;

 protected:
  CGColorSpace();
  ~CGColorSpace() override;

 private:
  friend class CGColorSpaceFactory;
  CGColorSpaceModel model_ = kCGColorSpaceModelUnknown;
  CFStringRef name_ = nullptr;  // a constant string
  bool device_ = false;
  std::shared_ptr<const colour::Profile> profile_;
};
