// The URL and file-name parsers the plugin hands outside text to: URL text
// (with and without a base), file-system paths as bytes, and the Carbon
// path calls, then everything a caller reads back.
#include <Carbon/Files.h>
#include <CoreFoundation/CFURL.h>
#include <Foundation/NSAutoreleasePool.h>
#include <Foundation/NSException.h>
#include <Foundation/NSLog.h>
#include <Foundation/NSString.h>
#include <Foundation/NSURL.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void Touch(NSURL* url) {
  if (!url) return;
  (void)url->absoluteString();
  (void)url->path();
  (void)url->isFileURL();
  (void)url->lastPathComponent();
  char buffer[1024];
  (void)CFURLGetFileSystemRepresentation(reinterpret_cast<CFURLRef>(url), true,
                                         reinterpret_cast<UInt8*>(buffer), sizeof buffer);
}

void Parse(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // The first half may serve as a base for the second.
  const std::string first = bytes.substr(0, size / 2), second = bytes.substr(size / 2);
  NSString* text = NSString::stringWithUTF8String(bytes.c_str());
  NSURL* url = NSURL::URLWithString(text);
  Touch(url);
  if (NSURL* base = NSURL::URLWithString(NSString::stringWithUTF8String(first.c_str())))
    Touch(NSURL::URLWithString(NSString::stringWithUTF8String(second.c_str()), base));
  Touch(NSURL::fileURLWithFileSystemRepresentation(bytes.c_str(), size & 1, nullptr));
  if (text) Touch(NSURL::fileURLWithPath(text));
  // Paths that name nothing are refused; those that name something give a
  // reference, whose path is read back.
  FSRef ref;
  Boolean isDirectory = false;
  if (FSPathMakeRef(reinterpret_cast<const UInt8*>(bytes.c_str()), &ref, &isDirectory) == noErr) {
    UInt8 path[1024];
    (void)FSRefMakePath(&ref, path, sizeof path);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::SetLogToStandardError(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AutoreleasePoolScope pool;
  // Cocoa raises for some arguments (an empty path): that is an answer, not
  // a fault.
  try {
    Parse(data, size);
  } catch (NSException*) {
  }
  platform::TakeLoggedMessages();
  return 0;
}
