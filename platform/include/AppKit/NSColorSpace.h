// NSColorSpace: AppKit's colour spaces, each backed by a Core Graphics one
// (and so by its profile): two are equal when their profiles are.
#pragma once

#include <CoreGraphics/CGColorSpace.h>
#include <Foundation/NSData.h>
#include <Foundation/NSString.h>

enum NSColorSpaceModel : NSInteger {
  NSUnknownColorSpaceModel = -1,
  NSGrayColorSpaceModel = 0,
  NSRGBColorSpaceModel = 1,
  NSCMYKColorSpaceModel = 2,
  NSLABColorSpaceModel = 3,
  NSDeviceNColorSpaceModel = 4,
  NSIndexedColorSpaceModel = 5,
  NSPatternColorSpaceModel = 6,
};

class NSColorSpace : public NSObject {
  OBJC_CLASS(NSColorSpace, NSObject)
  // Shared instances; not to be released.
  static NSColorSpace* genericRGBColorSpace();
  static NSColorSpace* deviceRGBColorSpace();
  static NSColorSpace* genericGrayColorSpace();
  static NSColorSpace* deviceGrayColorSpace();
  static NSColorSpace* sRGBColorSpace();
  static NSColorSpace* genericGamma22GrayColorSpace();
  static NSColorSpace* genericCMYKColorSpace();
  static NSColorSpace* deviceCMYKColorSpace();

  // A space around a Core Graphics one (retained); nil for null or for a
  // model other than grey, RGB and CMYK.
  NSColorSpace* initWithCGColorSpace(CGColorSpaceRef space);
  // A space of an ICC profile; nil for data that is not a grey, RGB or
  // CMYK profile.
  NSColorSpace* initWithICCProfileData(NSData* data);
  // The profile (autoreleased); nil for the device spaces.
  NSData* ICCProfileData() const;

  NSColorSpaceModel colorSpaceModel() const;
  NSInteger numberOfColorComponents() const;
  NSString* localizedName() const;                               // e.g. "Generic RGB colorspace"
  CGColorSpaceRef CGColorSpace() const { return space_.get(); }  // not retained

  NSString* description() const override;
  bool isEqual(const NSObject* other) const override;
  NSUInteger hash() const override;

 protected:
  NSColorSpace() = default;

 private:
  NSRef<::CGColorSpace> space_;
  NSRef<NSString> name_;
};
