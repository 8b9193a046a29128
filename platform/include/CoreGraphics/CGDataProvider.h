// Data providers: the bytes behind an image.
#pragma once

#include <CoreGraphics/CGBase.h>

class CGDataProvider;
using CGDataProviderRef = CGDataProvider*;
class NSData;
using CFDataRef = NSData*;  // as Core Foundation's CFData.h declares it

// Called once when the provider goes away, with the info and the bytes it
// was made with.
using CGDataProviderReleaseDataCallback = void (*)(void* info, const void* data, size_t size);

CFTypeID CGDataProviderGetTypeID();
// Borrows the bytes until the release callback (which may be null) is
// called. Null for null data with a non-zero size.
CGDataProviderRef CGDataProviderCreateWithData(void* info, const void* data, size_t size,
                                               CGDataProviderReleaseDataCallback releaseData);
// Retains the data. Null for null.
CGDataProviderRef CGDataProviderCreateWithCFData(CFDataRef data);
CGDataProviderRef CGDataProviderRetain(CGDataProviderRef provider);  // null-tolerant
void CGDataProviderRelease(CGDataProviderRef provider);              // null-tolerant
// A copy of the bytes with a reference for the caller; null for null.
CFDataRef CGDataProviderCopyData(CGDataProviderRef provider);

// The provider's bytes in place (valid while the provider lives) and their
// count; null and 0 for null. For the platform's own readers, which would
// otherwise copy every image.
const void* QRXDataProviderGetBytePointer(CGDataProviderRef provider);
size_t QRXDataProviderGetSize(CGDataProviderRef provider);

// The object behind a CGDataProviderRef; made only by the functions above.
class CGDataProvider : public NSObject {
  OBJC_CLASS(CGDataProvider, NSObject)
  const void* bytes() const { return bytes_; }
  size_t size() const { return size_; }

 protected:
  CGDataProvider() = default;
  ~CGDataProvider() override;

 private:
  friend class CGDataProviderFactory;
  void* info_ = nullptr;
  const void* bytes_ = nullptr;
  size_t size_ = 0;
  CGDataProviderReleaseDataCallback release_ = nullptr;
  NSRef<NSObject> data_;  // the CFData it was made from, if any
};
