// NSColor: RGB and white colours, calibrated or device, each with the Core
// Graphics colour it draws as.
#include <AppKit/NSColor.h>

#include <AppKit/NSColorSpace.h>
#include <AppKit/NSGraphicsContext.h>
#include <Foundation/NSException.h>

#include <algorithm>
#include <cmath>

// Builds colours from clamped components and pairs each with a Core Graphics colour made at the
// same time, so drawing needs no conversion later. The factories go through make, which picks the
// colour space by kind; they autorelease the result, while white, black and clear are created once
// and kept. Component getters raise when the colour belongs to the other family, RGB or white, so
// callers convert with colorUsingColorSpaceName first. Conversion goes through make again and
// leaves the source colour unchanged.
OBJC_CLASS_IMPL(NSColor)

namespace {

// NaN is caught first because std::clamp would pass it through: its comparisons are false for NaN.
// Otherwise 1.5 becomes 1 and -0.2 becomes 0.
CGFloat Clamp(CGFloat v) {
  return std::isnan(v) ? 0 : std::clamp(v, 0.0f, 1.0f);
}

// For the shared colours held in function statics, which are handed out repeatedly without a
// retain for the caller.
NSColor* Immortal(NSColor* c) {
  c->makeImmortal();
  return c;
}

}  // namespace

// Returns an owned object, so callers must autorelease it or keep it. White kinds use c0 as the
// white value and should pass 0 for c1 and c2, because isEqual and hash read all three components.
NSColor* NSColor::make(Kind kind, CGFloat c0, CGFloat c1, CGFloat c2, CGFloat alpha) {
  NSColor* c = alloc();
  c->kind_ = kind;
  c->c_[0] = Clamp(c0), c->c_[1] = Clamp(c1), c->c_[2] = Clamp(c2);
  c->alpha_ = Clamp(alpha);
  CGColorSpaceRef space = nullptr;
  switch (kind) {
    case Kind::calibratedRGB:
      space = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
      break;
    case Kind::deviceRGB:
      space = CGColorSpaceCreateDeviceRGB();
      break;
    case Kind::calibratedWhite:
      space = CGColorSpaceCreateWithName(kCGColorSpaceGenericGray);
      break;
    case Kind::deviceWhite:
      space = CGColorSpaceCreateDeviceGray();
      break;
  }
  // Core Graphics expects as many components as the space has, followed by alpha: four numbers for
  // RGB, two for grey. Passing the RGB array for a grey space would make it read c1 as alpha.
  const CGFloat rgb[] = {c->c_[0], c->c_[1], c->c_[2], c->alpha_};
  const CGFloat white[] = {c->c_[0], c->alpha_};
  c->cgColor_ = NSRef<::CGColor>::adopt(CGColorCreate(space, c->isRGB() ? rgb : white));
  // The colour holds its own reference to the space, so the one from the create call is given back
  // here.
  CGColorSpaceRelease(space);
  return c;
}

NSColor* NSColor::whiteColor() {
  // Built on first use; C++ runs a static's initializer once even when several threads arrive
  // together.
  static NSColor* const c = Immortal(make(Kind::calibratedWhite, 1, 0, 0, 1));
  return c;
}
NSColor* NSColor::blackColor() {
  static NSColor* const c = Immortal(make(Kind::calibratedWhite, 0, 0, 0, 1));
  return c;
}
NSColor* NSColor::clearColor() {
  static NSColor* const c = Immortal(make(Kind::calibratedWhite, 0, 0, 0, 0));
  return c;
}

NSColor* NSColor::colorWithCalibratedRed(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
  return make(Kind::calibratedRGB, red, green, blue, alpha)->autorelease();
}
NSColor* NSColor::colorWithDeviceRed(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
  return make(Kind::deviceRGB, red, green, blue, alpha)->autorelease();
}
NSColor* NSColor::colorWithCalibratedWhite(CGFloat white, CGFloat alpha) {
  return make(Kind::calibratedWhite, white, 0, 0, alpha)->autorelease();
}
NSColor* NSColor::colorWithDeviceWhite(CGFloat white, CGFloat alpha) {
  return make(Kind::deviceWhite, white, 0, 0, alpha)->autorelease();
}

// Shared by the getters of both families. Raising leaves the getter, so the return after a failed
// check is not reached. The selector is the name as the caller knows it, for the message.
void NSColor::raiseWrongSpace(const char* selector) const {
  NSException::raise(NSInvalidArgumentException,
                     "*** -%s not valid for the NSColor %@; need to first convert colorspace.", selector,
                     description());
}

CGFloat NSColor::redComponent() const {
  if (!isRGB()) raiseWrongSpace("redComponent");
  return c_[0];
}
CGFloat NSColor::greenComponent() const {
  if (!isRGB()) raiseWrongSpace("greenComponent");
  return c_[1];
}
CGFloat NSColor::blueComponent() const {
  if (!isRGB()) raiseWrongSpace("blueComponent");
  return c_[2];
}
// The check is the reverse of the RGB getters: an RGB colour has no single white value, even when
// its three components are equal.
CGFloat NSColor::whiteComponent() const {
  if (isRGB()) raiseWrongSpace("whiteComponent");
  return c_[0];
}

void NSColor::getRed(CGFloat* red, CGFloat* green, CGFloat* blue, CGFloat* alpha) const {
  // The check comes before any write, so a colour of the wrong family leaves the caller's
  // variables untouched. Null pointers mark values the caller does not want.
  if (!isRGB()) raiseWrongSpace("getRed:green:blue:alpha:");
  if (red) *red = c_[0];
  if (green) *green = c_[1];
  if (blue) *blue = c_[2];
  if (alpha) *alpha = alpha_;
}

void NSColor::getWhite(CGFloat* white, CGFloat* alpha) const {
  if (isRGB()) raiseWrongSpace("getWhite:alpha:");
  if (white) *white = c_[0];
  if (alpha) *alpha = alpha_;
}

NSString* NSColor::colorSpaceName() const {
  switch (kind_) {
    case Kind::calibratedRGB:
      return NSCalibratedRGBColorSpace;
    case Kind::deviceRGB:
      return NSDeviceRGBColorSpace;
    case Kind::calibratedWhite:
      return NSCalibratedWhiteColorSpace;
    case Kind::deviceWhite:
      return NSDeviceWhiteColorSpace;
  }
  // Reached only if kind_ holds none of the four values; the switch has no default, which lets a
  // compiler warn when a new kind is added.
  return nullptr;
}

// Returns the shared space object that matches the Core Graphics space make chose for this kind;
// the two switches must stay in step.
NSColorSpace* NSColor::colorSpace() const {
  switch (kind_) {
    case Kind::calibratedRGB:
      return NSColorSpace::genericRGBColorSpace();
    case Kind::deviceRGB:
      return NSColorSpace::deviceRGBColorSpace();
    case Kind::calibratedWhite:
      return NSColorSpace::genericGrayColorSpace();
    case Kind::deviceWhite:
      return NSColorSpace::deviceGrayColorSpace();
  }
  return nullptr;
}

NSColor* NSColor::colorUsingColorSpaceName(NSString* name) const {
  // No name means no conversion, and the same object comes back without a copy or an extra retain.
  if (!name) return const_cast<NSColor*>(this);
  Kind to;
  // Only spaces that have a kind can be a target. Names such as NSDeviceCMYKColorSpace match none
  // of the tests and give nil, so callers must check the result.
  if (name->isEqualToString(NSCalibratedRGBColorSpace))
    to = Kind::calibratedRGB;
  else if (name->isEqualToString(NSDeviceRGBColorSpace))
    to = Kind::deviceRGB;
  else if (name->isEqualToString(NSCalibratedWhiteColorSpace))
    to = Kind::calibratedWhite;
  else if (name->isEqualToString(NSDeviceWhiteColorSpace))
    to = Kind::deviceWhite;
  else
    return nullptr;
  if (to == kind_) return const_cast<NSColor*>(this);
  const bool toRGB = to == Kind::calibratedRGB || to == Kind::deviceRGB;
  // Within a family the numbers carry over unchanged, with no colour matching: calibrated RGB 0.2
  // 0.4 0.6 becomes device RGB 0.2 0.4 0.6.
  if (toRGB == isRGB()) return make(to, c_[0], c_[1], c_[2], alpha_)->autorelease();
  // Grey to RGB repeats the white value, so white 0.5 becomes 0.5 0.5 0.5. In the other direction
  // pure red becomes white 0.299, and full white stays 1 because the three weights add up to 1.
  if (toRGB) return make(to, c_[0], c_[0], c_[0], alpha_)->autorelease();
  // The luminance of the RGB colour (the weights grey drawing uses too).
  return make(to, 0.299f * c_[0] + 0.587f * c_[1] + 0.114f * c_[2], 0, 0, alpha_)->autorelease();
}

// The colour object keeps ownership; a caller that needs the result for longer must retain it.
CGColorRef NSColor::CGColor() const {
  return cgColor_.get();
}

void NSColor::set() const {
  setFill();
}

void NSColor::setFill() const {
  // With no current context on this thread there is nothing to colour, and the call does nothing.
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  if (context) CGContextSetFillColorWithColor(context->graphicsPort(), cgColor_.get());
}

NSString* NSColor::description() const {
  // Prints only the components the family uses, then alpha: half white, opaque and calibrated,
  // reads "NSCalibratedWhiteColorSpace 0.5 1".
  if (isRGB())
    return NSString::stringWithFormat("%@ %g %g %g %g", colorSpaceName(), double(c_[0]), double(c_[1]),
                                      double(c_[2]), double(alpha_));
  return NSString::stringWithFormat("%@ %g %g", colorSpaceName(), double(c_[0]), double(alpha_));
}

bool NSColor::isEqual(const NSObject* other) const {
  // Kind is part of equality and the floats are compared exactly, so calibrated white 1 and device
  // white 1 differ although their numbers agree.
  const NSColor* o = objc_cast<NSColor>(other);
  return o && o->kind_ == kind_ && o->alpha_ == alpha_ && std::equal(c_, c_ + 3, o->c_);
}

NSUInteger NSColor::hash() const {
  // Clamping keeps components between 0 and 1, so each rounds to 0 to 255 and fills one byte; 0.5
  // gives 128. Equal colours therefore hash alike, while colours closer than a rounding step may
  // share a hash and are told apart by isEqual.
  auto byte = [](CGFloat v) { return NSUInteger(std::lround(v * 255)); };
  return NSUInteger(kind_) << 32 ^ byte(c_[0]) << 24 ^ byte(c_[1]) << 16 ^ byte(c_[2]) << 8 ^ byte(alpha_);
}
