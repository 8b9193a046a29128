#include "imaging/DataLoading.h"

#include <Foundation/NSString.h>
#include <Foundation/NSURL.h>

#include "foundation/UrlFetch.h"

namespace imaging {

NSData* dataWithContentsOfURL(NSURL* url) {
  if (!url) return nullptr;
  if (url->isFileURL()) {
    const char* path = url->fileSystemRepresentation();
    return path ? NSData::dataWithContentsOfFile(NSString::stringWithUTF8String(path)) : nullptr;
  }
  const std::string& text = url->absoluteText();
  if (!platform::isHttpUrl(text)) return nullptr;
  platform::FetchResult fetched = platform::fetchUrl(text);
  if (fetched.status != platform::FetchStatus::ok || fetched.body.empty()) return nullptr;
  return NSData::dataWithBytes(fetched.body.data(), fetched.body.size());
}

}  // namespace imaging
