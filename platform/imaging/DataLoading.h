// Reading the bytes behind a URL: file URLs from the file system, http and
// https through the network fetcher.
#pragma once

#include <Foundation/NSData.h>

class NSURL;

namespace imaging {

// Autoreleased; nil for another scheme, a missing file or a failed fetch.
NSData* dataWithContentsOfURL(NSURL* url);

}  // namespace imaging
