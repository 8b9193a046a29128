// NSImageQRX and host pictures: the image (or a rectangle of it) copied into
// new pictures, and images made from a picture and its mask.
#include <image/ImagePicture.h>

#include <image/ImageClass.h>
#include <image/ImageMembers.h>
#include <image/ImageSlot.h>

#include <picture/ImageToPicture.h>
#include <picture/PictureToImage.h>
#include <plugin/Guard.h>
#include <plugin/Wrappers.h>

#include <AppKit/NSColor.h>
#include <AppKit/NSImage.h>

#include <algorithm>
#include <limits>

namespace nsimageqrx::image {
namespace {

// Host Integers are pointer-sized; the picture calls take 32 bits. A value
// past that range saturates, so it is clipped or refused rather than
// wrapping around into another rectangle.
std::int32_t Narrow(RBInteger value) {
  return static_cast<std::int32_t>(std::clamp<RBInteger>(value, std::numeric_limits<std::int32_t>::min(),
                                                         std::numeric_limits<std::int32_t>::max()));
}

// The colour an NSColorQRX holds, or nil.
NSColor* ColorOf(REALobject color) {
  return color ? objc_cast<NSColor>(WrappedObject(color)) : nullptr;
}

template <class Body>
REALpicture WithPool(Body body) {
  return Guarded(kGuardPool, body);
}

}  // namespace

// The colour-space arguments play no part: pictures are drawn in the colour
// space of the host picture's own context.

REALpicture CopyPictureRectAlpha(REALobject self, RBInteger x, RBInteger y, RBInteger w, RBInteger h) {
  return WithPool(
      [&] { return NSImageCopyPictureRectAlpha(ImageOf(self), Narrow(x), Narrow(y), Narrow(w), Narrow(h)); });
}

REALpicture CopyPictureAlpha(REALobject self) {
  return WithPool([&] { return NSImageCopyPictureRectAlpha(ImageOf(self), 0, 0, 0, 0); });
}

REALpicture CopyPictureRect(REALobject self, RBInteger x, RBInteger y, RBInteger w, RBInteger h, REALvariant,
                            REALobject background) {
  return WithPool([&] {
    return NSImageCopyPictureRect(ImageOf(self), Narrow(x), Narrow(y), Narrow(w), Narrow(h),
                                  ColorOf(background));
  });
}

REALpicture CopyPicture(REALobject self, REALvariant, REALobject background) {
  return WithPool([&] { return NSImageCopyPictureRect(ImageOf(self), 0, 0, 0, 0, ColorOf(background)); });
}

REALpicture CopyPictureMask(REALobject self) {
  return WithPool([&] { return NSImageCopyPictureMask(ImageOf(self)); });
}

REALpicture CopyPictureWithMask(REALobject self, REALvariant) {
  return WithPool([&] { return NSImageCopyPictureWithMask(ImageOf(self)); });
}

bool initWithPicture(REALobject self, REALpicture picture, REALpicture mask) {
  // The instance takes a reference of its own to the autoreleased image.
  return ReplaceImage(self, [&] { return objc_retain(NewNSImage(picture, mask)); });
}

void ConstructorPicture(REALobject self, REALpicture picture, REALpicture mask) {
  initWithPicture(self, picture, mask);
}

}  // namespace nsimageqrx::image
