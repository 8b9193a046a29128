// Data providers: borrowed bytes with a release callback, or a retained
// CFData.
#include <CoreGraphics/CGDataProvider.h>

#include <CoreFoundation/CFData.h>

#include "coregraphics/Memory.h"

// Wraps a run of bytes in a reference-counted object that either borrows them, calling a release
// callback at the end, or keeps the CFData that owns them alive. Both create calls go through the
// factory, which fills in the fields, and the destructor runs the callback if there is one.
// NewOwnedProvider uses that same callback path to hand out zeroed memory that is freed, with its
// byte count, when the last reference goes.
class CGDataProviderFactory {
 public:
  static CGDataProvider* make(void* info, const void* bytes, size_t size,
                              CGDataProviderReleaseDataCallback release, NSObject* data) {
    CGDataProvider* p = CGDataProvider::alloc();
    p->info_ = info;
    p->bytes_ = bytes;
    p->size_ = size;
    p->release_ = release;
    p->data_ = NSRef<NSObject>::retain(data);
    return p;
  }
};

namespace {
void SetUpCGDataProvider(Class cls) {
  // Without this entry CFGetTypeID would answer kQRXTypeIDNone for a provider.
  QRXRegisterCFTypeID(cls, kQRXTypeIDCGDataProvider);
}
}  // namespace

OBJC_CLASS_IMPL_SETUP(CGDataProvider, SetUpCGDataProvider)

CGDataProvider::~CGDataProvider() {
  if (release_) release_(info_, bytes_, size_);
}

CFTypeID CGDataProviderGetTypeID() {
  return kQRXTypeIDCGDataProvider;
}

CGDataProviderRef CGDataProviderCreateWithData(void* info, const void* data, size_t size,
                                               CGDataProviderReleaseDataCallback releaseData) {
  // Null bytes pass only with size 0, so code that sees a size above 0 may read from the pointer.
  if (!data && size) return nullptr;
  return CGDataProviderFactory::make(info, data, size, releaseData, nullptr);
}

CGDataProviderRef CGDataProviderCreateWithCFData(CFDataRef data) {
  if (!data) return nullptr;
  return CGDataProviderFactory::make(nullptr, CFDataGetBytePtr(data), size_t(CFDataGetLength(data)), nullptr,
                                     data);
}

CGDataProviderRef CGDataProviderRetain(CGDataProviderRef provider) {
  return objc_retain(provider);
}
void CGDataProviderRelease(CGDataProviderRef provider) {
  objc_release(provider);
}

CFDataRef CGDataProviderCopyData(CGDataProviderRef provider) {
  if (!provider) return nullptr;
  // The caller gets its own copy of the bytes, which may outlive the provider.
  return CFDataCreate(kCFAllocatorDefault, static_cast<const std::uint8_t*>(provider->bytes()),
                      CFIndex(provider->size()));
}

const void* QRXDataProviderGetBytePointer(CGDataProviderRef provider) {
  return provider ? provider->bytes() : nullptr;
}
size_t QRXDataProviderGetSize(CGDataProviderRef provider) {
  return provider ? provider->size() : 0;
}

CGDataProviderRef cg::NewOwnedProvider(size_t size, uint8_t** bytes) {
  // The count is held as long as the bytes: the provider's info.
  auto hold = std::make_unique<support::DecodedBytesHold>();
  // The limit is asked first, so a refusal costs no allocation.
  if (!hold->reserve(size)) return nullptr;
  // calloc may return null for 0 bytes, which would read as failure, so an empty provider still
  // asks for one byte.
  void* p = std::calloc(size ? size : 1, 1);
  if (!p) return nullptr;
  *bytes = static_cast<uint8_t*>(p);
  // Ownership of the count passes to the callback, which frees the bytes before it gives the count
  // back.
  return CGDataProviderCreateWithData(hold.release(), p, size, [](void* info, const void* data, size_t) {
    std::free(const_cast<void*>(data));
    delete static_cast<support::DecodedBytesHold*>(info);
  });
}
