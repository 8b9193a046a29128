// Images: checked layouts over data providers, masks, parts, and the
// premultiplied form the drawing code reads.
#include <CoreGraphics/CGImage.h>

#include "coregraphics/Failures.h"
#include "coregraphics/ImagePixels.h"
#include "coregraphics/Memory.h"

#include <climits>
#include <cmath>
#include <cstring>

// Builds images as a checked layout over a data provider and turns their samples into a form
// pixman can read. Every new image goes through Create, whose checks on size, format and byte
// count the later code relies on without repeating them. Drawing then asks pixels(), which uses
// the provider's bytes in place where pixman can read them and otherwise converts them once and
// keeps the copy, under a lock. A caller that wants no whole copy asks FormIsAPendingCopy and
// converts bands with PremultipliedRows. Masking and cropping write new pixels into an owned
// provider and go back through Create.
class CGImageFactory {
 public:
  static CGImage* make(const CGImage::Layout& layout, CGColorSpaceRef space, CGDataProviderRef provider) {
    CGImage* image = CGImage::alloc();
    image->layout_ = layout;
    image->space_ = NSRef<CGColorSpace>::retain(space);
    image->provider_ = NSRef<CGDataProvider>::retain(provider);
    return image;
  }
};

namespace {

void SetUpCGImage(Class cls) {
  QRXRegisterCFTypeID(cls, kQRXTypeIDCGImage);
}

// Gives the length of a decode array, which has two values per component: 6 for rgb, 2 for grey or
// a mask. Other models give 0, so a decode array passed for them is dropped.
size_t ColourComponents(const cg::PixelLayout& l) {
  switch (l.model) {
    case cg::PixelLayout::Model::rgb:
      return 3;
    case cg::PixelLayout::Model::grey:
    case cg::PixelLayout::Model::mask:
      return 1;
    default:
      return 0;
  }
}

// Rows of `height` pixels each `rowBytes` long, `stride` apart: the bytes
// they span, or 0 on overflow.
size_t SpanBytes(size_t height, size_t stride, size_t rowBytes) {
  if (height == 0) return 0;
  // The test is turned round into a division so that it cannot overflow itself; a stride of 0
  // skips it, as it would divide by zero.
  if (stride && height - 1 > (SIZE_MAX - rowBytes) / stride) return 0;
  // The last row counts only its pixels, not its padding: 3 rows of 10 bytes, 16 apart, span 2 *
  // 16 + 10 = 42 bytes.
  return (height - 1) * stride + rowBytes;
}

CGImageRef Create(CGImage::Layout layout, CGColorSpaceRef space, CGDataProviderRef provider,
                  const CGFloat* decode) {
  // pixman and the converters take int sizes, so the casts from size_t further down depend on this
  // limit.
  if (!provider || layout.width == 0 || layout.height == 0 || layout.width > INT_MAX ||
      layout.height > INT_MAX)
    return nullptr;
  std::optional<cg::PixelLayout> l =
      cg::DescribeLayout(CGColorSpaceGetModel(space), space != nullptr, layout.bitsPerComponent,
                         layout.bitsPerPixel, layout.bitmapInfo, layout.isMask, false);
  if (!l) return nullptr;
  size_t rowBytes = cg::MinimumBytesPerRow(layout.width, layout.bitsPerPixel);
  if (rowBytes == 0 || layout.bytesPerRow < rowBytes) return nullptr;
  size_t need = SpanBytes(layout.height, layout.bytesPerRow, rowBytes);
  // Height and rowBytes are above 0 here, so a need of 0 can only mean overflow.
  if (need == 0 || provider->size() < need) return nullptr;
  // The values are copied, so the caller's array need not outlive the call; it must hold two
  // values for each colour component.
  if (decode) layout.decode.assign(decode, decode + 2 * ColourComponents(*l));
  return CGImageFactory::make(layout, space, provider);
}

}  // namespace

OBJC_CLASS_IMPL_SETUP(CGImage, SetUpCGImage)

CGImage::CGImage() = default;
CGImage::~CGImage() = default;

namespace cg {
PixelLayout LayoutOf(const CGImage* image) {
  const CGImage::Layout& l = image->layout();
  // The optional is dereferenced unchecked because Create accepted the image with these same
  // arguments. A change to the arguments in one place must be made in the other.
  return *DescribeLayout(CGColorSpaceGetModel(image->colorSpace()), image->colorSpace() != nullptr,
                         l.bitsPerComponent, l.bitsPerPixel, l.bitmapInfo, l.isMask, false);
}
}  // namespace cg

namespace {
// Whether pixman reads the image's own bytes as they are.
bool ReadInPlace(const CGImage& image, const cg::PixelLayout& l) {
  const CGImage::Layout& layout = image.layout();
  // A decode array changes the sample values, so it forces a copy. pixman reads rows as 32-bit
  // words and takes an int stride, hence the tests on the address and the row length.
  return l.pixman && layout.decode.empty() &&
         reinterpret_cast<uintptr_t>(image.dataProvider()->bytes()) % 4 == 0 && layout.bytesPerRow % 4 == 0 &&
         layout.bytesPerRow <= size_t(INT_MAX);
}
}  // namespace

namespace cg {
// True while pixels() would still have to make a four-byte colour copy. Once one exists the answer
// is false, so that drawing uses it instead of converting bands again. Masks and alpha-only images
// are left out because their copy is one byte per pixel, not premultiplied colour.
bool FormIsAPendingCopy(const CGImage& image) {
  if (image.pixelsMade()) return false;
  const PixelLayout l = LayoutOf(&image);
  return l.model != PixelLayout::Model::mask && l.model != PixelLayout::Model::alphaOnly &&
         !ReadInPlace(image, l);
}

PixmanImage PremultipliedRows(const CGImage& image, int y0, int rows, ImageBuffer& buffer) {
  const CGImage::Layout& l = image.layout();
  const size_t stride = l.width * 4;
  if (y0 < 0 || rows <= 0 || size_t(y0) + size_t(rows) > l.height || stride > size_t(INT_MAX)) return nullptr;
  // The buffer is sized by the first call and reused as it is, so no later call may ask for more
  // rows than the first. DrawInBands keeps to this, as only its last band can be shorter.
  if (!buffer) buffer = AllocateImageBuffer(stride * size_t(rows));
  if (!buffer) return nullptr;
  const auto* data = static_cast<const uint8_t*>(image.dataProvider()->bytes()) + size_t(y0) * l.bytesPerRow;
  ConvertRows(LayoutOf(&image), data, l.bytesPerRow, int(l.width), rows,
              l.decode.empty() ? nullptr : l.decode.data(), buffer.get(), stride);
  // The result points into `buffer`, so it must be painted before the next call overwrites the
  // rows.
  return WrapBits(PIXMAN_a8r8g8b8, int(l.width), rows, buffer.get(), stride);
}
}  // namespace cg

const CGImage::Pixels& CGImage::pixels() const {
  // The acquire pairs with the release store at the end: a thread that sees the pointer also sees
  // the finished Pixels, and takes no lock.
  if (const Pixels* made = pixelsMade_.load(std::memory_order_acquire)) return *made;
  std::lock_guard lock(pixelsMutex_);
  // Another thread may have made the form while this one waited. The mutex already orders the two,
  // so a relaxed load is enough.
  if (const Pixels* made = pixelsMade_.load(std::memory_order_relaxed)) return *made;
  auto p = std::make_unique<Pixels>();
  const cg::PixelLayout l = cg::LayoutOf(this);
  const auto* data = static_cast<const uint8_t*>(provider_->bytes());
  p->width = int(layout_.width);
  p->height = int(layout_.height);
  if (ReadInPlace(*this, l)) {
    p->format = l.pixman;
    p->bits = data;
    p->stride = layout_.bytesPerRow;
  } else {
    const bool alpha =
        l.model == cg::PixelLayout::Model::mask || l.model == cg::PixelLayout::Model::alphaOnly;
    // Alpha rows are rounded up to a multiple of 4 bytes as pixman requires: a width of 5 gives 8.
    // Colour rows of 4 bytes per pixel need no rounding.
    size_t stride = alpha ? (layout_.width + 3) & ~size_t(3) : layout_.width * 4;
    // A size beyond pixman's int stride or beyond size_t is not converted; the form kept then has
    // a width and height but no bits.
    if (stride <= size_t(INT_MAX) && layout_.height <= SIZE_MAX / stride) {
      // Refused by the decoded-byte limit, the copy may fit a later draw
      // that holds less: nothing is kept.
      if (!support::fitsDecodedBytes(stride * layout_.height)) {
        // Static because a reference is returned; pixelsMade_ stays null, so the next call tries
        // again.
        static const Pixels kRefused;
        return kRefused;
      }
      p->owned = cg::AllocateImageBuffer(stride * layout_.height);
      if (p->owned) {
        cg::ConvertRows(l, data, layout_.bytesPerRow, p->width, p->height,
                        layout_.decode.empty() ? nullptr : layout_.decode.data(), p->owned.get(), stride);
        p->format = alpha ? PIXMAN_a8 : PIXMAN_a8r8g8b8;
        p->bits = p->owned.get();
        p->stride = stride;
      }
    }
  }
  // The owner is set before the pointer is published. Once stored, the form is never replaced
  // here, so the references handed out hold for the life of the image.
  pixels_ = std::move(p);
  pixelsMade_.store(pixels_.get(), std::memory_order_release);
  return *pixels_;
}

cg::PixmanImage CGImage::Pixels::image() const {
  if (!drawable()) return nullptr;
  // Each call makes a new wrapper, so a transform or filter set on one does not carry over to the
  // next draw. The bits stay with the CGImage, which must outlive the wrapper.
  return cg::WrapBits(format, width, height, bits, stride);
}

cg::PixmanImage CGImage::Pixels::part(int x, int y, int w, int h) const {
  // Comparing x with width - w avoids the sum x + w, which could overflow an int.
  if (!drawable() || x < 0 || y < 0 || w <= 0 || h <= 0 || x > width - w || y > height - h) return nullptr;
  // With 4-byte pixels and a stride of 40, the part at (3, 2) starts at byte 2 * 40 + 3 * 4 = 92.
  // The stride stays that of the whole image.
  const uint8_t* start = bits + size_t(y) * stride + size_t(x) * size_t(PIXMAN_FORMAT_BPP(format) / 8);
  return cg::WrapBits(format, w, h, start, stride);
}

CFTypeID CGImageGetTypeID() {
  return kQRXTypeIDCGImage;
}

CGImageRef CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                         size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo,
                         CGDataProviderRef provider, const CGFloat* decode, bool shouldInterpolate,
                         CGColorRenderingIntent intent) {
  CGImage::Layout l;
  l.width = width, l.height = height;
  l.bitsPerComponent = bitsPerComponent, l.bitsPerPixel = bitsPerPixel, l.bytesPerRow = bytesPerRow;
  l.bitmapInfo = bitmapInfo;
  l.shouldInterpolate = shouldInterpolate;
  l.intent = intent;
  return Create(l, space, provider, decode);
}

CGImageRef CGImageMaskCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                             size_t bytesPerRow, CGDataProviderRef provider, const CGFloat* decode,
                             bool shouldInterpolate) {
  CGImage::Layout l;
  l.width = width, l.height = height;
  l.bitsPerComponent = bitsPerComponent, l.bitsPerPixel = bitsPerPixel, l.bytesPerRow = bytesPerRow;
  // This flag, not the missing colour space, is what makes drawing paint the fill colour through
  // the image.
  l.isMask = true;
  l.shouldInterpolate = shouldInterpolate;
  return Create(l, nullptr, provider, decode);
}

// Bakes the mask into a new premultiplied image, so the result depends on neither argument's
// pixels. The mask may be an image mask or a grey image, of any size; it is stretched over the
// whole image.
CGImageRef CGImageCreateWithMask(CGImageRef image, CGImageRef mask) {
  if (!image || !mask || image->layout().isMask) return nullptr;
  if (cg::FailsNow(cg::Failing::imageWithMask)) return nullptr;
  const cg::PixelLayout maskLayout = cg::LayoutOf(mask);
  const bool imageMask = mask->layout().isMask;
  if (!imageMask && (maskLayout.model != cg::PixelLayout::Model::grey || maskLayout.a >= 0)) return nullptr;

  const CGImage::Pixels& src = image->pixels();
  if (!src.drawable()) return nullptr;
  const size_t w = image->layout().width, h = image->layout().height;
  // Keeps the row length within an int for pixman and the product w * 4 * h within size_t.
  if (w > size_t(INT_MAX) / 4 || h > SIZE_MAX / (w * 4)) return nullptr;
  uint8_t* bytes = nullptr;
  NSRef<CGDataProvider> provider = NSRef<CGDataProvider>::adopt(cg::NewOwnedProvider(w * 4 * h, &bytes));
  if (!provider) return nullptr;
  cg::PixmanImage dst = cg::WrapBits(PIXMAN_a8r8g8b8, int(w), int(h), bytes, w * 4);
  cg::PixmanImage from = src.image();
  if (!dst || !from) return nullptr;
  // SRC overwrites the destination, and pixman converts the source's format on the way, giving
  // full alpha to formats without any.
  pixman_image_composite32(PIXMAN_OP_SRC, from.get(), nullptr, dst.get(), 0, 0, 0, 0, 0, 0, int(w), int(h));

  // The mask as alpha: an image mask already is (1 - S); grey samples are
  // their own alpha.
  const size_t mw = mask->layout().width, mh = mask->layout().height;
  // Declared outside the branch because `alpha` only points at this memory, which must last until
  // the final composite.
  cg::ImageBuffer greyAlpha;
  cg::PixmanImage alpha;
  if (imageMask) {
    alpha = mask->pixels().image();
  } else {
    size_t stride = (mw + 3) & ~size_t(3);
    if (mh > SIZE_MAX / stride) return nullptr;
    greyAlpha = cg::AllocateImageBuffer(stride * mh);
    if (!greyAlpha) return nullptr;
    // The raw samples are read instead of mask->pixels(), which would give grey as colour, not as
    // alpha.
    cg::GreyRowsAsAlpha(maskLayout, static_cast<const uint8_t*>(mask->dataProvider()->bytes()),
                        mask->layout().bytesPerRow, int(mw), int(mh),
                        mask->layout().decode.empty() ? nullptr : mask->layout().decode.data(),
                        greyAlpha.get(), stride);
    alpha = cg::WrapBits(PIXMAN_a8, int(mw), int(mh), greyAlpha.get(), stride);
  }
  if (!alpha) return nullptr;
  if (mw != w || mh != h) {
    pixman_transform_t t;
    // The transform leads from image pixels to mask pixels: for a mask 50 wide on an image 100
    // wide the scale is 0.5, so the centre of pixel 10, at 10.5, reads the mask at 5.25.
    pixman_transform_init_scale(&t, cg::ToFixed(double(mw) / double(w)), cg::ToFixed(double(mh) / double(h)));
    pixman_image_set_transform(alpha.get(), &t);
    pixman_image_set_filter(alpha.get(),
                            mask->layout().shouldInterpolate ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST,
                            nullptr, 0);
    // Bilinear sampling at the border reaches past the mask. Repeating the edge pixels keeps the
    // image's rim from fading, as samples outside would otherwise count as transparent.
    pixman_image_set_repeat(alpha.get(), PIXMAN_REPEAT_PAD);
  }
  // dst = dst x mask alpha
  pixman_image_composite32(PIXMAN_OP_IN_REVERSE, alpha.get(), nullptr, dst.get(), 0, 0, 0, 0, 0, 0, int(w),
                           int(h));

  CGImage::Layout l;
  l.width = w, l.height = h;
  l.bitsPerComponent = 8, l.bitsPerPixel = 32, l.bytesPerRow = w * 4;
  // Describes the words pixman has just written: alpha in the top byte, colour already multiplied
  // by it.
  l.bitmapInfo = kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little;
  l.shouldInterpolate = image->layout().shouldInterpolate;
  l.intent = image->layout().intent;
  // The pixels are RGB by now whatever the source was, so a grey or other space would no longer
  // fit the layout.
  CGColorSpaceRef space = CGColorSpaceGetModel(image->colorSpace()) == kCGColorSpaceModelRGB
                              ? image->colorSpace()
                              : CGColorSpaceCreateDeviceRGB();
  return Create(l, space, provider.get(), nullptr);
}

// Copies the part into tightly packed rows of the same pixel format, so a small part does not keep
// a large source in memory.
CGImageRef CGImageCreateWithImageInRect(CGImageRef image, CGRect rect) {
  if (!image) return nullptr;
  const CGImage::Layout& src = image->layout();
  // The rectangle grows outwards to whole pixels before it is cut to the image: x from 1.5 to 3.5
  // becomes 1 to 4, three pixels wide.
  CGRect r =
      CGRectIntersection(CGRectIntegral(rect), CGRectMake(0, 0, CGFloat(src.width), CGFloat(src.height)));
  if (CGRectIsEmpty(r)) return nullptr;
  // Single precision holds every integer up to 2^24 exactly; beyond, the
  // corners are what the float says they are.
  const size_t x0 = size_t(r.origin.x), y0 = size_t(r.origin.y);
  // The float size may have been rounded up: a width of 16777219 becomes 16777220, and with x0 at
  // 0 the minimum brings it back.
  const size_t w = std::min(size_t(r.size.width), src.width - x0),
               h = std::min(size_t(r.size.height), src.height - y0);
  if (w == 0 || h == 0) return nullptr;
  const size_t rowBytes = cg::MinimumBytesPerRow(w, src.bitsPerPixel);
  if (rowBytes == 0 || h > SIZE_MAX / rowBytes) return nullptr;
  uint8_t* bytes = nullptr;
  NSRef<CGDataProvider> provider = NSRef<CGDataProvider>::adopt(cg::NewOwnedProvider(rowBytes * h, &bytes));
  if (!provider) return nullptr;
  const auto* from = static_cast<const uint8_t*>(image->dataProvider()->bytes());
  const size_t bpp = src.bitsPerPixel;
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* row = from + (y0 + y) * src.bytesPerRow;
    uint8_t* out = bytes + y * rowBytes;
    if (bpp % 8 == 0) {
      std::memcpy(out, row + x0 * (bpp / 8), rowBytes);
      continue;
    }
    // Samples narrower than a byte, most significant bits first.
    for (size_t x = 0; x < w; ++x) {
      // Both are offsets in bits from the start of their row.
      size_t in = (x0 + x) * bpp, at = x * bpp;
      unsigned max = (1u << bpp) - 1;
      // With 2-bit pixels and x0 = 1, the first pixel has in = 2, so the byte is shifted right by
      // 8 - 2 - 2 = 4 and masked with 3. This needs samples that do not cross a byte, as with 1, 2
      // or 4 bits.
      unsigned v = (row[in / 8] >> (8 - bpp - in % 8)) & max;
      // OR alone is enough because the owned provider starts out zeroed; the unused bits at the
      // end of a row stay 0.
      out[at / 8] = uint8_t(out[at / 8] | v << (8 - bpp - at % 8));
    }
  }
  // Format, mask flag, interpolation and intent carry over; only the size and row length differ.
  CGImage::Layout l = src;
  l.width = w, l.height = h, l.bytesPerRow = rowBytes;
  return Create(l, image->colorSpace(), provider.get(), src.decode.empty() ? nullptr : src.decode.data());
}

CGImageRef CGImageCreateCopy(CGImageRef image) {
  // Nothing here alters an image's layout or bytes once it is made, so another reference serves as
  // the copy, and it needs its own release.
  return objc_retain(image);
}

CGImageRef CGImageRetain(CGImageRef image) {
  return objc_retain(image);
}
void CGImageRelease(CGImageRef image) {
  objc_release(image);
}

size_t CGImageGetWidth(CGImageRef image) {
  return image ? image->layout().width : 0;
}
size_t CGImageGetHeight(CGImageRef image) {
  return image ? image->layout().height : 0;
}
size_t CGImageGetBitsPerComponent(CGImageRef image) {
  return image ? image->layout().bitsPerComponent : 0;
}
size_t CGImageGetBitsPerPixel(CGImageRef image) {
  return image ? image->layout().bitsPerPixel : 0;
}
size_t CGImageGetBytesPerRow(CGImageRef image) {
  return image ? image->layout().bytesPerRow : 0;
}
CGImageAlphaInfo CGImageGetAlphaInfo(CGImageRef image) {
  // The alpha kind is only some of the bits of bitmapInfo; the byte order and other flags are
  // masked off.
  return image ? image->layout().bitmapInfo & kCGBitmapAlphaInfoMask : kCGImageAlphaNone;
}
CGBitmapInfo CGImageGetBitmapInfo(CGImageRef image) {
  return image ? image->layout().bitmapInfo : 0;
}
CGColorSpaceRef CGImageGetColorSpace(CGImageRef image) {
  // Not retained for the caller, who must retain it to keep it beyond the image. Image masks have
  // none and give null.
  return image ? image->colorSpace() : nullptr;
}
CGDataProviderRef CGImageGetDataProvider(CGImageRef image) {
  return image ? image->dataProvider() : nullptr;
}
const CGFloat* CGImageGetDecode(CGImageRef image) {
  // Null also stands for an image with no decode array. The pointer leads into the image's own
  // storage and is valid only while the image lives.
  return image && !image->layout().decode.empty() ? image->layout().decode.data() : nullptr;
}
bool CGImageGetShouldInterpolate(CGImageRef image) {
  return image && image->layout().shouldInterpolate;
}
CGColorRenderingIntent CGImageGetRenderingIntent(CGImageRef image) {
  return image ? image->layout().intent : kCGRenderingIntentDefault;
}
bool CGImageIsMask(CGImageRef image) {
  return image && image->layout().isMask;
}
