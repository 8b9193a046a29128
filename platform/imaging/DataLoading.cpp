/*
 * Turns a path or URL into autoreleased data, or nil on failure. File URLs end in the same reader
 * as plain paths, while http and https go to the fetcher, and the file size limit is the fetcher's
 * default.
 */
#include "imaging/DataLoading.h"

#include <Foundation/NSString.h>
#include <Foundation/NSURL.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "foundation/UrlFetch.h"

namespace imaging {

size_t maxImageFileBytes() {
  return platform::FetchOptions{}.maxBytes;
}

NSData* dataWithContentsOfImageFile(const NSString* path) {
  const char* name = path ? path->fileSystemRepresentation() : nullptr;
  if (!name) return nullptr;
  // Non-blocking, so that opening a FIFO with no writer returns at once.
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // Checks the opened descriptor, not the path, so the file checked is the file read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      uint64_t(st.st_size) > maxImageFileBytes())
    return nullptr;
  const size_t size = size_t(st.st_size);
  // At least one byte is asked for, because malloc(0) may return null and an empty file would look
  // like a failed allocation.
  auto* bytes = static_cast<unsigned char*>(std::malloc(size ? size : 1));
  if (!bytes) return nullptr;
  size_t used = 0;
  while (used < size) {
    const ssize_t n = ::read(fd, bytes + used, size - used);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // shrunk while read: what is there is the file
    used += size_t(n);
  }
  // The data takes over the malloc'ed block and frees it.
  return NSData::dataWithBytesNoCopy(bytes, used, true);
}

NSData* dataWithContentsOfURL(NSURL* url) {
  if (!url) return nullptr;
  if (url->isFileURL()) {
    const char* path = url->fileSystemRepresentation();
    return path ? dataWithContentsOfImageFile(
                      NSString::stringWithFileSystemRepresentation(path, std::strlen(path)))
                : nullptr;
  }
  const std::string& text = url->absoluteText();
  if (!platform::isHttpUrl(text)) return nullptr;
  platform::FetchResult fetched = platform::fetchUrl(text);
  // An empty response counts as a failure, unlike an empty file.
  if (fetched.status != platform::FetchStatus::ok || fetched.body.empty()) return nullptr;
  return NSData::dataWithBytes(fetched.body.data(), fetched.body.size());
}

}  // namespace imaging
