// NSColor: RGB and white colours in the calibrated (generic) and device
// spaces, and the current drawing colour of the current context.
#pragma once

#include <AppKit/NSGraphics.h>
#include <CoreGraphics/CGColor.h>
#include <Foundation/NSString.h>

class NSColorSpace;

class NSColor : public NSObject {
  OBJC_CLASS(NSColor, NSObject)
  // Shared calibrated-white colours.
  static NSColor* whiteColor();
  static NSColor* blackColor();
  static NSColor* clearColor();  // white 0, alpha 0
  // Autoreleased. Components are clamped to 0..1.
  static NSColor* colorWithCalibratedRed(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
  static NSColor* colorWithDeviceRed(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
  static NSColor* colorWithCalibratedWhite(CGFloat white, CGFloat alpha);
  static NSColor* colorWithDeviceWhite(CGFloat white, CGFloat alpha);

  // As in AppKit, the RGB getters raise NSInvalidArgumentException on a
  // white colour and whiteComponent on an RGB one: convert first with
  // colorUsingColorSpaceName:. alphaComponent works on both.
  CGFloat redComponent() const;
  CGFloat greenComponent() const;
  CGFloat blueComponent() const;
  CGFloat whiteComponent() const;
  CGFloat alphaComponent() const { return alpha_; }
  // Null pointers are skipped.
  void getRed(CGFloat* red, CGFloat* green, CGFloat* blue, CGFloat* alpha) const;
  void getWhite(CGFloat* white, CGFloat* alpha) const;

  NSString* colorSpaceName() const;  // NSCalibratedRGBColorSpace, ...
  NSColorSpace* colorSpace() const;  // the shared space of the colour's kind
  // The colour in the named space (RGB or white, calibrated or device),
  // autoreleased; the receiver itself when it is already in that space; nil
  // for a space it cannot be converted to.
  NSColor* colorUsingColorSpaceName(NSString* name) const;
  // The colour as a Core Graphics colour that lives as long as the receiver.
  CGColorRef CGColor() const;

  // Makes the colour the fill colour of the current context; nothing
  // without a current context.
  void set() const;
  void setFill() const;

  NSString* description() const override;
  bool isEqual(const NSObject* other) const override;
  NSUInteger hash() const override;

 protected:
  NSColor() = default;

 private:
  enum class Kind : uint8_t { calibratedRGB, deviceRGB, calibratedWhite, deviceWhite };
  // With one reference for the caller.
  static NSColor* make(Kind kind, CGFloat c0, CGFloat c1, CGFloat c2, CGFloat alpha);
  bool isRGB() const { return kind_ == Kind::calibratedRGB || kind_ == Kind::deviceRGB; }
  [[noreturn]] void raiseWrongSpace(const char* selector) const;

  Kind kind_ = Kind::calibratedWhite;
  CGFloat c_[3] = {0, 0, 0};  // red, green, blue; or white in c_[0]
  CGFloat alpha_ = 1;
  NSRef<::CGColor> cgColor_;
};
