// Host pictures (with a mask, black opaque and white transparent) made into
// native images.
#pragma once

#include <plugin/HostTypes.h>

class NSImage;
class CGImage;
using CGImageRef = CGImage*;

// An autoreleased NSImage of the picture and its mask (may be null), or nil
// (null picture, unreadable pixels, a mask of another size).
NSImage* NewNSImage(REALpicture picture, REALpicture mask);
// A CGImage of the picture and its mask (may be null) with a reference for
// the caller, or null.
CGImageRef CreateCGImageInternal(REALpicture picture, REALpicture mask);
