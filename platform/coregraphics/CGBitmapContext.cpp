// Bitmap contexts: the checked layouts of the pixels they draw into, their
// getters, and images of their contents.
#include <CoreGraphics/CGBitmapContext.h>

#include "coregraphics/ContextImpl.h"
#include "coregraphics/Memory.h"

#include <climits>
#include <cstdlib>
#include <cstring>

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

CGContextRef Create(void* data, size_t width, size_t height, size_t bitsPerComponent, size_t bytesPerRow,
                    CGColorSpaceRef space, CGBitmapInfo info, CGBitmapContextReleaseDataCallback release,
                    void* releaseInfo) {
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || bitsPerComponent != 8)
    return nullptr;
  const CGColorSpaceModel model = CGColorSpaceGetModel(space);
  size_t bitsPerPixel = 8;
  if (space && model == kCGColorSpaceModelRGB) bitsPerPixel = 32;
  std::optional<cg::PixelLayout> layout =
      cg::DescribeLayout(model, space != nullptr, bitsPerComponent, bitsPerPixel, info, false, true);
  if (!layout) return nullptr;
  const size_t minRow = cg::MinimumBytesPerRow(width, bitsPerPixel);
  if (bytesPerRow == 0)
    bytesPerRow = (minRow + 3) & ~size_t(3);
  else if (bytesPerRow < minRow)
    return nullptr;
  if (bytesPerRow > size_t(INT_MAX) || height > SIZE_MAX / bytesPerRow) return nullptr;

  auto impl = std::make_unique<CGContext::Impl>();
  if (!data) {
    if (bytesPerRow * height > kMaxOwnBytes) return nullptr;
    data = std::calloc(bytesPerRow * height, 1);
    if (!data) return nullptr;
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
  if (layout->pixman) impl->direct = cg::WrapBits(layout->pixman, int(width), int(height), data, bytesPerRow);
  impl->gs.clip = cg::Region(0, 0, int(width), int(height));
  return CGContextFactory::make(std::move(impl));
}

}  // namespace

CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo) {
  return Create(data, width, height, bitsPerComponent, bytesPerRow, space, bitmapInfo, nullptr, nullptr);
}

CGContextRef CGBitmapContextCreateWithData(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                           size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo,
                                           CGBitmapContextReleaseDataCallback releaseCallback,
                                           void* releaseInfo) {
  return Create(data, width, height, bitsPerComponent, bytesPerRow, space, bitmapInfo, releaseCallback,
                releaseInfo);
}

void* CGBitmapContextGetData(CGContextRef c) {
  auto* i = I(c);
  return i ? i->data : nullptr;
}
size_t CGBitmapContextGetWidth(CGContextRef c) {
  auto* i = I(c);
  return i ? i->width : 0;
}
size_t CGBitmapContextGetHeight(CGContextRef c) {
  auto* i = I(c);
  return i ? i->height : 0;
}
size_t CGBitmapContextGetBitsPerComponent(CGContextRef c) {
  auto* i = I(c);
  return i ? i->bitsPerComponent : 0;
}
size_t CGBitmapContextGetBitsPerPixel(CGContextRef c) {
  auto* i = I(c);
  return i ? i->bitsPerPixel : 0;
}
size_t CGBitmapContextGetBytesPerRow(CGContextRef c) {
  auto* i = I(c);
  return i ? i->bytesPerRow : 0;
}
CGColorSpaceRef CGBitmapContextGetColorSpace(CGContextRef c) {
  auto* i = I(c);
  return i ? i->space.get() : nullptr;
}
CGImageAlphaInfo CGBitmapContextGetAlphaInfo(CGContextRef c) {
  auto* i = I(c);
  return i ? CGImageAlphaInfo(i->bitmapInfo & kCGBitmapAlphaInfoMask) : kCGImageAlphaNone;
}
CGBitmapInfo CGBitmapContextGetBitmapInfo(CGContextRef c) {
  auto* i = I(c);
  return i ? i->bitmapInfo : 0;
}

CGImageRef CGBitmapContextCreateImage(CGContextRef c) {
  auto* i = I(c);
  if (!i) return nullptr;
  uint8_t* copy = nullptr;
  NSRef<CGDataProvider> provider =
      NSRef<CGDataProvider>::adopt(cg::NewOwnedProvider(i->bytesPerRow * i->height, &copy));
  if (!provider) return nullptr;
  std::memcpy(copy, i->data, i->bytesPerRow * i->height);
  return CGImageCreate(i->width, i->height, i->bitsPerComponent, i->bitsPerPixel, i->bytesPerRow,
                       i->space.get(), i->bitmapInfo, provider.get(), nullptr, true,
                       kCGRenderingIntentDefault);
}
