// The properties of NSImageQRX and its simple methods: accessors that
// forward to one property of the image, the pixel extents over its
// representations, and the representation sizes.
//
// All run under the light guard; an object that holds no image answers 0,
// false or nil and ignores what it is set to.
#include <image/ImageAdditions.h>
#include <image/ImageMembers.h>

#include <plugin/Accessors.h>
#include <plugin/Geometry.h>
#include <plugin/Glue.h>
#include <plugin/Guard.h>
#include <plugin/Strings.h>
#include <plugin/Wrappers.h>

#include <AppKit/NSColor.h>
#include <AppKit/NSImage.h>
#include <AppKit/NSImageRep.h>
#include <Foundation/NSArray.h>

namespace nsimageqrx::image {
namespace {

using Flags = FlagAccessors<&ImageOf>;

// The getter of a pixel extent over the image's representations; 0 without
// an image.
template <NSInteger (*Extent)(NSImage*)>
RBInteger GetExtent(REALobject self, RBInteger) {
  return GuardedLight([&]() -> RBInteger {
    NSImage* image = ImageOf(self);
    // The test keeps a null image away from Extent, so the extent functions may count on having
    // one.
    return image ? Extent(image) : 0;
  });
}

// The pixel size of the representation at an index, with the bounds test.
template <NSInteger (NSImageRep::*Extent)() const>
RBInteger RepresentationExtent(REALobject self, RBInteger index, const char* method) {
  return GuardedLight([&]() -> RBInteger {
    NSImage* image = ImageOf(self);
    // This comes before the bounds test, so an empty object answers 0 for whatever index it is
    // given, without an exception.
    if (!image) return 0;
    NSArray* reps = image->representations();
    // Cocoa's count is unsigned; the signed copy lets the test and the exception work with
    // ordinary signed numbers.
    const auto count = static_cast<std::int64_t>(objc_send(reps, &NSArray::count));
    // With three representations 0 to 2 pass, while 3 and -1 raise. Testing here gives the host
    // its own exception, where objectAtIndex would throw a Cocoa one.
    if (index < 0 || index >= count) {
      RaiseOutOfBoundsException(index, count, method);
      return 0;
    }
    // The index is known to be non-negative here, so the cast to unsigned keeps its value. Extent
    // is a member pointer, pixelsHigh or pixelsWide, called on the representation found.
    return (static_cast<NSImageRep*>(reps->objectAtIndex(static_cast<NSUInteger>(index)))->*Extent)();
  });
}

}  // namespace

RBInteger cacheMode(REALobject self, RBInteger) {
  return GuardedLight(
      [&]() -> RBInteger { return static_cast<RBInteger>(objc_send(ImageOf(self), &NSImage::cacheMode)); });
}
void setCacheMode(REALobject self, RBInteger, RBInteger value) {
  GuardedLight(
      [&] { objc_send(ImageOf(self), &NSImage::setCacheMode, static_cast<NSImageCacheMode>(value)); });
}

REALobject size(REALobject self, RBInteger) {
  return GuardedLight([&]() -> REALobject {
    NSImage* image = ImageOf(self);
    // The explicit test makes an empty object answer nil; without it the host would get a size
    // object of 0 by 0.
    return image ? NewSizeObject(image->size()) : nullptr;
  });
}
void setSize(REALobject self, RBInteger, REALobject value) {
  // The size object is turned into an NSSize first; setSizeXY ends in the same Cocoa call.
  GuardedLight([&] { objc_send(ImageOf(self), &NSImage::setSize, SizeOfObject(value)); });
}

double height(REALobject self, RBInteger) {
  // A send to a nil image gives a zero size, so the field can be read without a test and an empty
  // object answers 0.
  return GuardedLight([&]() -> double { return objc_send(ImageOf(self), &NSImage::size).height; });
}
double width(REALobject self, RBInteger) {
  return GuardedLight([&]() -> double { return objc_send(ImageOf(self), &NSImage::size).width; });
}

REALstring name(REALobject self, RBInteger) {
  // NSString and CFString are interchangeable to Cocoa, which is why a CFString converter can take
  // the name directly.
  return GuardedLight([&] { return CFString2RBString(objc_send(ImageOf(self), &NSImage::name)); });
}

RBInteger representationsCount(REALobject self, RBInteger) {
  return GuardedLight([&]() -> RBInteger {
    // The image goes to the helper untested, so the helper has to accept null.
    return static_cast<RBInteger>(ImageAdditionsQRX::representationsCount(ImageOf(self)));
  });
}

REALstring accessibilityDescription(REALobject self, RBInteger) {
  return GuardedLight(
      [&] { return CFString2RBString(objc_send(ImageOf(self), &NSImage::accessibilityDescription)); });
}
void setAccessibilityDescription(REALobject self, RBInteger, REALstring value) {
  GuardedLight([&] {
    // The image is looked up first, so no string is made for an object that has nowhere to put it.
    if (NSImage* image = ImageOf(self)) image->setAccessibilityDescription(AutoreleasedNSString(value));
  });
}

REALobject backgroundColor(REALobject self, RBInteger) {
  return GuardedLight([&] { return NewNSColorQRX(objc_send(ImageOf(self), &NSImage::backgroundColor)); });
}
void setBackgroundColor(REALobject self, RBInteger, REALobject value) {
  GuardedLight([&] {
    // An NSColorQRX keeps its colour where instance data begins.
    auto* color = value ? static_cast<NSColor*>(WrappedObject(value)) : nullptr;
    // The colour may be null here; Cocoa then receives nil as the new background.
    objc_send(ImageOf(self), &NSImage::setBackgroundColor, color);
  });
}

void cancelIncrementalLoad(REALobject self) {
  GuardedLight([&] { objc_send(ImageOf(self), &NSImage::cancelIncrementalLoad); });
}
void recache(REALobject self) {
  GuardedLight([&] { objc_send(ImageOf(self), &NSImage::recache); });
}

namespace {
// An NSImageRepQRX keeps its representation where instance data begins.
NSImageRep* RepOf(REALobject rep) {
  // A null object passes through as a nil representation, which spares both callers a test.
  return rep ? static_cast<NSImageRep*>(WrappedObject(rep)) : nullptr;
}
}  // namespace

void addRepresentation(REALobject self, REALobject rep) {
  GuardedLight([&] { objc_send(ImageOf(self), &NSImage::addRepresentation, RepOf(rep)); });
}
void removeRepresentation(REALobject self, REALobject rep) {
  // Cocoa is given the native pointer, so rep must wrap the very representation the image holds; a
  // look-alike with equal pixels is a different object.
  GuardedLight([&] { objc_send(ImageOf(self), &NSImage::removeRepresentation, RepOf(rep)); });
}

RBInteger RepresentationHeight(REALobject self, RBInteger index) {
  // The text names the method in the out-of-bounds exception, so it has to follow the function's
  // name.
  return RepresentationExtent<&NSImageRep::pixelsHigh>(self, index, "RepresentationHeight");
}
RBInteger RepresentationWidth(REALobject self, RBInteger index) {
  return RepresentationExtent<&NSImageRep::pixelsWide>(self, index, "RepresentationWidth");
}

bool setName(REALobject self, REALstring value) {
  return GuardedLight([&] {
    NSImage* image = ImageOf(self);
    // False covers both an empty object and a name that Cocoa turns down.
    return image ? image->setName(AutoreleasedNSString(value)) : false;
  });
}

void setSizeXY(REALobject self, double width, double height) {
  // NSSize holds CGFloat fields, which are narrower than double on 32-bit systems, hence the
  // conversion step.
  GuardedLight([&] { objc_send(ImageOf(self), &NSImage::setSize, NarrowSize(width, height)); });
}

// Each word is used twice: isTemplate names the host function and, after NSImage::, the Cocoa
// method. The method is a template argument, so a misspelt pair fails to compile.
#define QRX_FLAG(getter, setter)                                   \
  RBBoolean getter(REALobject self, RBInteger param) {             \
    return Flags::Get<&NSImage::getter>(self, param);              \
  }                                                                \
  void setter(REALobject self, RBInteger param, RBBoolean value) { \
    Flags::Set<&NSImage::setter>(self, param, value);              \
  }
QRX_FLAG(isTemplate, setTemplate)
QRX_FLAG(isFlipped, setFlipped)
QRX_FLAG(cacheDepthMatchesImageDepth, setCacheDepthMatchesImageDepth)
QRX_FLAG(usesEPSOnResolutionMismatch, setUsesEPSOnResolutionMismatch)
QRX_FLAG(prefersColorMatch, setPrefersColorMatch)
QRX_FLAG(isCachedSeparately, setCachedSeparately)
QRX_FLAG(isDataRetained, setDataRetained)
QRX_FLAG(matchesOnMultipleResolution, setMatchesOnMultipleResolution)
QRX_FLAG(scalesWhenResized, setScalesWhenResized)
#undef QRX_FLAG

RBBoolean isValid(REALobject self, RBInteger param) {
  // Written by hand because QRX_FLAG makes a getter and a setter, and validity has no setter.
  return Flags::Get<&NSImage::isValid>(self, param);
}

RBInteger MinimumWidth(REALobject self, RBInteger param) {
  // The four extents differ only in the function given as template argument; GetExtent supplies
  // the guard and the null test.
  return GetExtent<&ImageAdditionsQRX::MinimumWidth>(self, param);
}
RBInteger MinimumHeight(REALobject self, RBInteger param) {
  return GetExtent<&ImageAdditionsQRX::MinimumHeight>(self, param);
}
RBInteger MaximumWidth(REALobject self, RBInteger param) {
  return GetExtent<&ImageAdditionsQRX::MaximumWidth>(self, param);
}
RBInteger MaximumHeight(REALobject self, RBInteger param) {
  return GetExtent<&ImageAdditionsQRX::MaximumHeight>(self, param);
}

}  // namespace nsimageqrx::image
