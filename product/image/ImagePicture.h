// The members of NSImageQRX that take or return host pictures.
#pragma once

#include <plugin/HostTypes.h>

namespace nsimageqrx::image {

// Copies an image, or a rectangle of it, into new host pictures, and fills an object from a
// picture and its mask; the colour-space arguments have no effect.
REALpicture CopyPictureRectAlpha(REALobject self, RBInteger x, RBInteger y, RBInteger w, RBInteger h);
REALpicture CopyPictureAlpha(REALobject self);
REALpicture CopyPictureRect(REALobject self, RBInteger x, RBInteger y, RBInteger w, RBInteger h,
                            REALvariant colorSpace, REALobject background);
REALpicture CopyPicture(REALobject self, REALvariant colorSpace, REALobject background);
REALpicture CopyPictureMask(REALobject self);
REALpicture CopyPictureWithMask(REALobject self, REALvariant colorSpace);

// A picture that yields no image leaves the object empty, because the old image goes first.
bool initWithPicture(REALobject self, REALpicture picture, REALpicture mask);
void ConstructorPicture(REALobject self, REALpicture picture, REALpicture mask);

}  // namespace nsimageqrx::image
