// The EXIF data of an NSImageQRX.
#include <image/ImageEXIFData.h>
#include <image/ImageMembers.h>

#include <convert/ObjectValues.h>
#include <plugin/Guard.h>

#include <AppKit/NSBitmapImageRep.h>
#include <AppKit/NSImage.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>

NSDictionary* ImageAdditionsQRX::EXIFData(NSImage* image) {
  NSArray* representations = objc_send(image, &NSImage::representations);
  const NSUInteger count = objc_send(representations, &NSArray::count);
  for (NSUInteger i = 0; i < count; ++i) {
    // Representations of other kinds, such as PDF, give nil here and are skipped.
    auto* bitmap = objc_cast<NSBitmapImageRep>(representations->objectAtIndex(i));
    if (!bitmap) continue;
    // A bitmap without EXIF data does not end the search, and a value of another type counts as
    // none.
    if (auto* exif = objc_cast<NSDictionary>(bitmap->valueForProperty(NSImageEXIFData))) return exif;
  }
  return nullptr;
}

namespace nsimageqrx::image {

// The unnamed parameter is part of the property getter's signature and is not used.
REALobject EXIFData(REALobject self, RBInteger) {
  return GuardedLight([&] { return NSDictionaryRB(ImageAdditionsQRX::EXIFData(ImageOf(self))); });
}

}  // namespace nsimageqrx::image
