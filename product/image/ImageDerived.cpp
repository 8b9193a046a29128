// Derived images: scaled and faded copies, and the representations as host
// objects.
#include <image/ImageAdditions.h>
#include <image/ImageMembers.h>

#include <plugin/Geometry.h>
#include <plugin/Glue.h>
#include <plugin/Guard.h>
#include <plugin/HostRef.h>
#include <plugin/Wrappers.h>

#include <AppKit/NSImage.h>
#include <AppKit/NSImageRep.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSEnumerator.h>

namespace nsimageqrx::image {
namespace {

// A new NSImageQRX of what `derive` makes of the object's image; nil without
// an image.
template <class Derive>
REALobject Derived(REALobject self, Derive derive) {
  // The wrapping happens inside the guard, so an autoreleased image from derive is still alive
  // when NewNSImageQRX gets it. derive runs only when there is an image, so the lambdas below need
  // no nil test.
  return Guarded(kGuardPool, [&]() -> REALobject {
    NSImage* image = ImageOf(self);
    return image ? NewNSImageQRX(derive(image)) : nullptr;
  });
}

}  // namespace

REALobject imageByScalingToSize1(REALobject self, double width, double height) {
  return Derived(self, [&](NSImage* image) {
    return ImageAdditionsQRX::imageByScalingToSizeQRX(image, NarrowSize(width, height));
  });
}

// The fraction is narrowed to float but not limited to a range here.
REALobject imageByFadingToFraction(REALobject self, double fraction) {
  return Derived(self, [&](NSImage* image) {
    return ImageAdditionsQRX::imageByFadingToFraction(image, static_cast<float>(fraction));
  });
}

REALobject imageByScalingToSize2(REALobject self, double width, double height, double fraction) {
  return Derived(self, [&](NSImage* image) {
    return ImageAdditionsQRX::imageByScalingToSizeQRX(image, NarrowSize(width, height),
                                                      static_cast<float>(fraction));
  });
}

// Host booleans arrive as numbers, so any value other than 0 counts as true.
REALobject imageByScalingToSize3(REALobject self, double width, double height, double fraction,
                                 RBBoolean flip, RBBoolean proportionally) {
  return Derived(self, [&](NSImage* image) {
    return ImageAdditionsQRX::imageByScalingToSizeQRX(
        image, NarrowSize(width, height), static_cast<float>(fraction), flip != 0, proportionally != 0);
  });
}

// The array is made before the guard is entered, so that a failure inside still leaves something
// to return. The bound of -1 makes it empty. Three representations are then stored at 0, 1 and 2,
// in the order the image lists them.
REALarray representations(REALobject self) {
  // The array is the result in every case, filled as far as it got.
  HostObjectRef held =
      HostObjectRef::adopt(reinterpret_cast<REALobject>(REALCreateArray(kREALArrayTypeObject, -1)));
  auto array = reinterpret_cast<REALarray>(held.get());
  Guarded(kGuardPool, [&] {
    NSImage* image = ImageOf(self);
    NSEnumerator* reps = objc_send(objc_send(image, &NSImage::representations), &NSArray::objectEnumerator);
    Class base = objc_lookUpClass("NSImageRep");
    std::int32_t index = 0;
    while (NSObject* rep = objc_send(reps, &NSEnumerator::nextObject)) {
      // Adopting the new wrapper means that this reference is given up at the end of each pass,
      // after the insertion.
      HostObjectRef wrapper = HostObjectRef::adopt(NewNSObjectQRX(rep, base));
      REALInsertArrayValueObject(array, index++, wrapper.get());
    }
  });
  // release hands the reference to the caller; with get, held would drop the array on return.
  return reinterpret_cast<REALarray>(held.release());
}

}  // namespace nsimageqrx::image
