// Bitmap contexts: the checked layouts of the pixels they draw into, their
// getters, and images of their contents.
#include <CoreGraphics/CGBitmapContext.h>

#include "coregraphics/ContextImpl.h"
#include "coregraphics/Memory.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <type_traits>

// Puts a finished Impl into a new CGContext, which takes over its ownership. The caller receives
// the one reference that alloc made.
class CGContextFactory {
 public:
  static CGContext* make(std::unique_ptr<CGContext::Impl> impl) {
    CGContext* c = CGContext::alloc();
    c->impl_ = std::move(impl);
    return c;
  }
};

using cg::I;

namespace {

// Memory a context allocates for itself stays below this; pixman's
// fixed-point coordinates limit each side to 32767 pixels anyway.
constexpr size_t kMaxOwnBytes = size_t(1) << 30;
constexpr size_t kMaxSide = 32767;

// Both public creators end here. For caller-supplied memory, each check that can return null comes
// before the release callback is recorded, so after a failure the memory is still the caller's to
// free.
CGContextRef Create(void* data, size_t width, size_t height, size_t bitsPerComponent, size_t bytesPerRow,
                    CGColorSpaceRef space, CGBitmapInfo info, CGBitmapContextReleaseDataCallback release,
                    void* releaseInfo) {
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || bitsPerComponent != 8)
    return nullptr;
  const CGColorSpaceModel model = CGColorSpaceGetModel(space);
  // Pixels are 32 bits for an RGB space and 8 bits for anything else, including no space at all.
  // DescribeLayout then decides whether that size, the model and the bitmap info go together.
  size_t bitsPerPixel = 8;
  if (space && model == kCGColorSpaceModelRGB) bitsPerPixel = 32;
  std::optional<cg::PixelLayout> layout =
      cg::DescribeLayout(model, space != nullptr, bitsPerComponent, bitsPerPixel, info, false, true);
  if (!layout) return nullptr;
  const size_t minRow = cg::MinimumBytesPerRow(width, bitsPerPixel);
  // Zero asks for a computed row size, the minimum rounded up to a multiple of 4: a minimum of 5
  // becomes 8, and 20 stays 20. A row size given by the caller is used as it is, provided that a
  // row of pixels fits.
  if (bytesPerRow == 0)
    bytesPerRow = (minRow + 3) & ~size_t(3);
  else if (bytesPerRow < minRow)
    return nullptr;
  // After this, bytesPerRow * height cannot wrap around. The allocation below and
  // CGBitmapContextCreateImage both multiply the two without checking again.
  if (bytesPerRow > size_t(INT_MAX) || height > SIZE_MAX / bytesPerRow) return nullptr;

  auto impl = std::make_unique<CGContext::Impl>();
  if (!data) {
    // The cap applies only to memory allocated here; a caller's own buffer may be larger.
    if (bytesPerRow * height > kMaxOwnBytes) return nullptr;
    // A new bitmap starts with all bytes zero, while a caller's buffer keeps its contents.
    data = std::calloc(bytesPerRow * height, 1);
    if (!data) return nullptr;
    // Set only for the calloc'ed block, to mark it as the context's own. For caller memory the
    // flag stays unset and the callback, which may be null, is kept instead.
    impl->ownsData = true;
  } else {
    impl->releaseCallback = release;
    impl->releaseInfo = releaseInfo;
  }
  impl->data = static_cast<uint8_t*>(data);
  impl->width = width, impl->height = height;
  impl->bitsPerComponent = bitsPerComponent, impl->bitsPerPixel = bitsPerPixel;
  impl->bytesPerRow = bytesPerRow;
  impl->bitmapInfo = info;
  impl->space = NSRef<CGColorSpace>::retain(space);
  impl->layout = *layout;
  // The pixman image shares the context's memory instead of copying it. Layouts without a pixman
  // format leave direct unset.
  if (layout->pixman) impl->direct = cg::WrapBits(layout->pixman, int(width), int(height), data, bytesPerRow);
  // Drawing starts out clipped to the whole bitmap.
  impl->gs.clip = cg::Region(0, 0, int(width), int(height));
  return CGContextFactory::make(std::move(impl));
}

}  // namespace

CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo) {
  // Without a release callback, the buffer remains the caller's to free, and it has to outlive the
  // context.
  return Create(data, width, height, bitsPerComponent, bytesPerRow, space, bitmapInfo, nullptr, nullptr);
}

CGContextRef CGBitmapContextCreateWithData(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                           size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo,
                                           CGBitmapContextReleaseDataCallback releaseCallback,
                                           void* releaseInfo) {
  return Create(data, width, height, bitsPerComponent, bytesPerRow, space, bitmapInfo, releaseCallback,
                releaseInfo);
}

namespace {
// A field of the context's state; zero for null.
template <auto Field>
auto Get(CGContextRef c) {
  auto* i = I(c);
  // The zero has the field's own type, so a pointer field gives null and a number gives 0.
  return i ? i->*Field : std::remove_cvref_t<decltype(i->*Field)>{};
}
}  // namespace

void* CGBitmapContextGetData(CGContextRef c) {
  return Get<&CGContext::Impl::data>(c);
}
size_t CGBitmapContextGetWidth(CGContextRef c) {
  return Get<&CGContext::Impl::width>(c);
}
size_t CGBitmapContextGetHeight(CGContextRef c) {
  return Get<&CGContext::Impl::height>(c);
}
size_t CGBitmapContextGetBitsPerComponent(CGContextRef c) {
  return Get<&CGContext::Impl::bitsPerComponent>(c);
}
size_t CGBitmapContextGetBitsPerPixel(CGContextRef c) {
  return Get<&CGContext::Impl::bitsPerPixel>(c);
}
size_t CGBitmapContextGetBytesPerRow(CGContextRef c) {
  return Get<&CGContext::Impl::bytesPerRow>(c);
}
CGBitmapInfo CGBitmapContextGetBitmapInfo(CGContextRef c) {
  return Get<&CGContext::Impl::bitmapInfo>(c);
}
CGImageAlphaInfo CGBitmapContextGetAlphaInfo(CGContextRef c) {
  return CGBitmapContextGetBitmapInfo(c) & kCGBitmapAlphaInfoMask;
}
CGColorSpaceRef CGBitmapContextGetColorSpace(CGContextRef c) {
  auto* i = I(c);
  // The space is held in an NSRef, so the plain pointer is handed out instead of going through
  // Get. The caller gets no reference of its own.
  return i ? i->space.get() : nullptr;
}

CGImageRef CGBitmapContextCreateImage(CGContextRef c) {
  auto* i = I(c);
  if (!i) return nullptr;
  uint8_t* copy = nullptr;
  // The provider owns the block that copy points to, and adopt takes over the new provider's
  // reference, which is dropped when this function returns.
  NSRef<CGDataProvider> provider =
      NSRef<CGDataProvider>::adopt(cg::NewOwnedProvider(i->bytesPerRow * i->height, &copy));
  if (!provider) return nullptr;
  // Whole rows are copied, padding included, so the image can use the same bytesPerRow. Later
  // drawing into the context does not change the image.
  std::memcpy(copy, i->data, i->bytesPerRow * i->height);
  return CGImageCreate(i->width, i->height, i->bitsPerComponent, i->bitsPerPixel, i->bytesPerRow,
                       i->space.get(), i->bitmapInfo, provider.get(), nullptr, true,
                       kCGRenderingIntentDefault);
}
