// Colour spaces. Device RGB and device grey are real; the generic and sRGB
// spaces are named spaces of the same models that draw as the device spaces
// (there is no colour management, so no conversion between them happens).
#pragma once

#include <CoreGraphics/CGBase.h>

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

CFTypeID CGColorSpaceGetTypeID();
// Each returns a reference for the caller (CGColorSpaceRelease).
CGColorSpaceRef CGColorSpaceCreateDeviceRGB();
CGColorSpaceRef CGColorSpaceCreateDeviceGray();
// Null for a name it does not know.
CGColorSpaceRef CGColorSpaceCreateWithName(CFStringRef name);
// Null-tolerant, as Core Graphics' are.
CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef space);
void CGColorSpaceRelease(CGColorSpaceRef space);

// kCGColorSpaceModelUnknown and 0 for null.
CGColorSpaceModel CGColorSpaceGetModel(CGColorSpaceRef space);
size_t CGColorSpaceGetNumberOfComponents(CGColorSpaceRef space);
// The name the space was made with, with a reference for the caller; null
// for the device spaces and for null.
CFStringRef CGColorSpaceCopyName(CGColorSpaceRef space);

// The object behind a CGColorSpaceRef; made only by the functions above.
class CGColorSpace : public NSObject {
  OBJC_CLASS(CGColorSpace, NSObject)
  CGColorSpaceModel model() const { return model_; }
  size_t numberOfComponents() const;
  CFStringRef name() const { return name_; }  // null for the device spaces
  // Spaces of the same model draw alike; this is the test for that.
  bool isEqual(const NSObject* other) const override;
  NSString* description() const override;

 protected:
  CGColorSpace() = default;

 private:
  friend class CGColorSpaceFactory;
  CGColorSpaceModel model_ = kCGColorSpaceModelUnknown;
  CFStringRef name_ = nullptr;  // a constant string
};
