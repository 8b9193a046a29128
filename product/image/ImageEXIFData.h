// The EXIF data of an NSImageQRX: the first EXIF dictionary among the
// image's bitmap representations, as a host Dictionary.
#pragma once

#include <plugin/HostTypes.h>

class NSDictionary;
class NSImage;

namespace ImageAdditionsQRX {
// The first EXIF dictionary among the bitmap representations; nil when none
// has one.
NSDictionary* EXIFData(NSImage* image);
}  // namespace ImageAdditionsQRX

namespace nsimageqrx::image {
// The EXIFData property's getter: a new host Dictionary, or nil.
REALobject EXIFData(REALobject self, RBInteger param);
}  // namespace nsimageqrx::image
