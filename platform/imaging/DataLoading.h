// Reading the bytes behind a URL: file URLs from the file system, http and
// https through the network fetcher.
#pragma once

#include <Foundation/NSData.h>

#include <cstddef>

class NSString;
class NSURL;

namespace imaging {

// The most an image file may hold, as for an image fetched from the network.
size_t maxImageFileBytes();

// The bytes of an image file, autoreleased; nil for a missing file, one
// that is not a regular file (a device, a FIFO, a folder: reading them
// could block or never end) or one larger than maxImageFileBytes(). A
// symbolic link is followed to what it names, which must be a regular file.
NSData* dataWithContentsOfImageFile(const NSString* path);

// Autoreleased; nil for another scheme, a missing file or a failed fetch.
NSData* dataWithContentsOfURL(NSURL* url);

}  // namespace imaging
