// Images: immutable pixels described by a layout, read through a data
// provider. Rows run top to bottom (row 0 is the top of the image).
//
// Layouts that can be drawn (8 bits per component unless said otherwise):
//   RGB, 32 bits per pixel, alpha info 1 to 6, byte order default/32Big
//     (bytes as the alpha info names them: A,R,G,B or R,G,B,A) or 32Little
//     (the 32-bit word reversed: B,G,R,A or A,B,G,R);
//   RGB, 24 bits per pixel, no alpha (R,G,B);
//   RGB, 16 bits per component, 48 or 64 bits per pixel (byte order 16Little
//     or 16Big/default);
//   grey, 1, 2, 4, 8 or 16 bits per pixel without alpha, or 8 or 16 bits
//     per component with alpha first or last;
//   alpha only (kCGImageAlphaOnly, null colour space), 8 bits per pixel;
//   image masks (CGImageMaskCreate) of 1, 2, 4 or 8 bits per component.
// Other layouts give null at creation.
#pragma once

#include <CoreGraphics/CGColorSpace.h>
#include <CoreGraphics/CGDataProvider.h>
#include <CoreGraphics/CGGeometry.h>

class CGImage;
using CGImageRef = CGImage*;

// Plain constants rather than enumerations, so that an alpha info and a
// byte order combine with | without a cast.
using CGImageAlphaInfo = uint32_t;
inline constexpr CGImageAlphaInfo kCGImageAlphaNone = 0;
inline constexpr CGImageAlphaInfo kCGImageAlphaPremultipliedLast = 1;
inline constexpr CGImageAlphaInfo kCGImageAlphaPremultipliedFirst = 2;
inline constexpr CGImageAlphaInfo kCGImageAlphaLast = 3;
inline constexpr CGImageAlphaInfo kCGImageAlphaFirst = 4;
inline constexpr CGImageAlphaInfo kCGImageAlphaNoneSkipLast = 5;
inline constexpr CGImageAlphaInfo kCGImageAlphaNoneSkipFirst = 6;
inline constexpr CGImageAlphaInfo kCGImageAlphaOnly = 7;

using CGBitmapInfo = uint32_t;
inline constexpr CGBitmapInfo kCGBitmapAlphaInfoMask = 0x1F;
inline constexpr CGBitmapInfo kCGBitmapFloatComponents = 1 << 8;
inline constexpr CGBitmapInfo kCGBitmapByteOrderMask = 0x7000;
inline constexpr CGBitmapInfo kCGBitmapByteOrderDefault = 0 << 12;
inline constexpr CGBitmapInfo kCGBitmapByteOrder16Little = 1 << 12;
inline constexpr CGBitmapInfo kCGBitmapByteOrder32Little = 2 << 12;
inline constexpr CGBitmapInfo kCGBitmapByteOrder16Big = 3 << 12;
inline constexpr CGBitmapInfo kCGBitmapByteOrder32Big = 4 << 12;
// The processor's own orders (x86 is little-endian).
inline constexpr CGBitmapInfo kCGBitmapByteOrder16Host = kCGBitmapByteOrder16Little;
inline constexpr CGBitmapInfo kCGBitmapByteOrder32Host = kCGBitmapByteOrder32Little;

CFTypeID CGImageGetTypeID();

// Null when the layout is not one of the above, the provider is null or
// holds fewer bytes than the rows need, or a size is zero, negative or so
// large that the byte count overflows. `decode` (null for none) holds a
// (low, high) pair per colour component; the samples are mapped linearly
// onto that range.
CGImageRef CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                         size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo,
                         CGDataProviderRef provider, const CGFloat* decode, bool shouldInterpolate,
                         CGColorRenderingIntent intent);
// A stencil: a sample of 0 paints, a sample of the maximum (1 after decode)
// masks out. Drawn, it paints the fill colour where it lets paint through.
CGImageRef CGImageMaskCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                             size_t bytesPerRow, CGDataProviderRef provider, const CGFloat* decode,
                             bool shouldInterpolate);
// The image with its alpha multiplied by a mask, which is either an image
// mask (alpha 1 - S) or a device-grey image without alpha (alpha S). A mask
// of another size is scaled to fit the image. The result holds premultiplied
// pixels (kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little).
// Null for null arguments, a mask of another kind, or an image that is
// itself a mask.
CGImageRef CGImageCreateWithMask(CGImageRef image, CGImageRef mask);
// The part of the image inside `rect` (pixels, origin at the top left),
// made integral and cut to the image. Null when nothing is left.
CGImageRef CGImageCreateWithImageInRect(CGImageRef image, CGRect rect);
CGImageRef CGImageCreateCopy(CGImageRef image);
CGImageRef CGImageRetain(CGImageRef image);  // null-tolerant
void CGImageRelease(CGImageRef image);       // null-tolerant

// 0, null or false for null.
size_t CGImageGetWidth(CGImageRef image);
size_t CGImageGetHeight(CGImageRef image);
size_t CGImageGetBitsPerComponent(CGImageRef image);
size_t CGImageGetBitsPerPixel(CGImageRef image);
size_t CGImageGetBytesPerRow(CGImageRef image);
CGImageAlphaInfo CGImageGetAlphaInfo(CGImageRef image);
CGBitmapInfo CGImageGetBitmapInfo(CGImageRef image);
CGColorSpaceRef CGImageGetColorSpace(CGImageRef image);      // not retained; null for masks
CGDataProviderRef CGImageGetDataProvider(CGImageRef image);  // not retained
const CGFloat* CGImageGetDecode(CGImageRef image);
bool CGImageGetShouldInterpolate(CGImageRef image);
CGColorRenderingIntent CGImageGetRenderingIntent(CGImageRef image);
bool CGImageIsMask(CGImageRef image);

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// The object behind a CGImageRef; made only by the functions above.
class CGImage : public NSObject {
  OBJC_CLASS(CGImage, NSObject)
  // What CGImageCreate was given, checked.
  struct Layout {
    size_t width = 0, height = 0;
    size_t bitsPerComponent = 0, bitsPerPixel = 0, bytesPerRow = 0;
    CGBitmapInfo bitmapInfo = 0;
    bool isMask = false;
    bool shouldInterpolate = false;
    CGColorRenderingIntent intent = kCGRenderingIntentDefault;
    std::vector<CGFloat> decode;  // empty: none
  };
  const Layout& layout() const { return layout_; }
  CGColorSpaceRef colorSpace() const { return space_.get(); }
  CGDataProviderRef dataProvider() const { return provider_.get(); }

  // The drawing code's form of the pixels, made on first use (thread-safe)
  // and kept; not drawable when its memory could not be had, which a later
  // call tries again when the decoded-byte limit refused it.
  struct Pixels;
  const Pixels& pixels() const;
  // Whether pixels() has been made and kept.
  bool pixelsMade() const { return pixelsMade_.load(std::memory_order_acquire) != nullptr; }
  // The last copy of the pixels converted into another colour space for
  // drawing (kept by the colour transform code).
  struct ConvertedSlot {
    std::mutex mutex;
    std::shared_ptr<const void> value;
  };
  ConvertedSlot& convertedSlot() const { return converted_; }

 protected:
  CGImage();
  ~CGImage() override;

 private:
  friend class CGImageFactory;
  Layout layout_;
  NSRef<CGColorSpace> space_;
  NSRef<CGDataProvider> provider_;
  mutable std::mutex pixelsMutex_;  // held while the drawing form is made
  mutable std::atomic<const Pixels*> pixelsMade_{nullptr};
  mutable std::unique_ptr<Pixels> pixels_;
  mutable ConvertedSlot converted_;
};
