// CFURL: the Core Foundation calls on URLs, over the same NSURL objects.
#include <CoreFoundation/CFURL.h>

#include <Foundation/NSAutoreleasePool.h>

#include <cstring>
#include <string>

CFTypeID CFURLGetTypeID() {
  return kQRXTypeIDURL;
}

CFURLRef CFURLCreateWithString(CFAllocatorRef, CFStringRef string, CFURLRef baseURL) {
  // A null base is passed on and means that the string stands alone.
  return string ? NSURL::createWithText(string->utf8(), baseURL) : nullptr;
}

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef filePath, CFURLPathStyle style,
                                       Boolean isDirectory) {
  // Other path styles are refused rather than converted.
  if (!filePath || style != kCFURLPOSIXPathStyle) return nullptr;
  return NSURL::createFileURL(filePath->fileSystemRepresentation(), isDirectory, nullptr);
}

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const std::uint8_t* buffer, CFIndex bufLen,
                                                 Boolean isDirectory) {
  if (!buffer || bufLen <= 0) return nullptr;
  // The length bounds the path, so the buffer needs no terminator.
  return NSURL::createFileURL(std::string_view(reinterpret_cast<const char*>(buffer), bufLen), isDirectory,
                              nullptr);
}

CFURLRef CFURLCopyAbsoluteURL(CFURLRef url) {
  if (!url) return nullptr;
  // Without a base the URL is already absolute and the same object is returned, retained so that
  // the caller owns one reference on either branch.
  return url->baseURL() ? NSURL::createWithText(url->absoluteText(), nullptr) : url->retain();
}

CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef, CFURLRef url) {
  return objc_send(url, &NSURL::createCopyDeletingLastPathComponent);
}

CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef, CFURLRef url, CFStringRef pathComponent,
                                               Boolean isDirectory) {
  return objc_send(url, &NSURL::createCopyAppendingPathComponent, pathComponent, isDirectory != 0);
}

CFStringRef CFURLGetString(CFURLRef url) {
  return objc_send(url, &NSURL::relativeString);
}

CFURLRef CFURLGetBaseURL(CFURLRef url) {
  return objc_send(url, &NSURL::baseURL);
}

namespace {

// One reference for the caller on a string that an NSURL accessor makes
// autoreleased; the pool of its own keeps the call usable without one.
template <class Make>
CFStringRef Copied(CFURLRef url, Make make) {
  if (!url) return nullptr;
  AutoreleasePoolScope pool;
  // The retain happens before pool is destroyed on return. In the other order the string could be
  // gone when the pool drains.
  return objc_retain(make(url));
}

}  // namespace

CFStringRef CFURLCopyScheme(CFURLRef url) {
  return Copied(url, [](CFURLRef u) { return u->scheme(); });
}

CFStringRef CFURLCopyHostName(CFURLRef url) {
  return Copied(url, [](CFURLRef u) { return u->host(); });
}

CFStringRef CFURLCopyLastPathComponent(CFURLRef url) {
  return Copied(url, [](CFURLRef u) { return u->lastPathComponent(); });
}

CFStringRef CFURLCopyPathExtension(CFURLRef url) {
  // The accessor may give an empty string for a path without an extension; callers of this
  // function get null instead. So "a.txt" gives "txt" and "a" gives null.
  return Copied(url, [](CFURLRef u) {
    NSString* extension = u->pathExtension();
    return extension && extension->length() ? extension : nullptr;
  });
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle style) {
  if (style != kCFURLPOSIXPathStyle) return nullptr;
  // A path that does not decode and an empty path both give null.
  return Copied(url, [](CFURLRef u) -> NSString* {
    std::string path;
    return u->decodedPath(path) && !path.empty() ? NSString::fromUTF8(path) : nullptr;
  });
}

Boolean CFURLHasDirectoryPath(CFURLRef url) {
  return objc_send(url, &NSURL::hasDirectoryPath);
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, std::uint8_t* buffer,
                                         CFIndex maxBufLen) {
  if (!url || !buffer || maxBufLen <= 0) return false;
  std::string path;
  // A URL without a base has nothing to resolve against, so it takes this branch whatever the flag
  // says.
  if (resolveAgainstBase || !url->baseURL()) {
    const char* bytes = url->fileSystemRepresentation();
    if (!bytes) return false;
    path = bytes;
  } else {
    // The path as the relative URL writes it.
    if (!url->baseURL()->isFileURL()) return false;
    // Parsing the relative string again without a base keeps the base's directories out of the
    // path. The result is adopted, so its reference is dropped on every way out.
    NSRef<NSURL> relative =
        NSRef<NSURL>::adopt(NSURL::createWithText(url->relativeString()->utf8(), nullptr));
    // An embedded zero byte is refused because a reader of the C string would see a shorter,
    // different path.
    if (!relative || !relative->decodedPath(path) || path.empty() || path.find('\0') != std::string::npos)
      return false;
  }
  // The terminator needs its own byte: "/tmp" fits in 5 bytes but not in 4. On failure the buffer
  // is untouched, as the path is never cut short.
  if (path.size() + 1 > static_cast<size_t>(maxBufLen)) return false;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return true;
}
