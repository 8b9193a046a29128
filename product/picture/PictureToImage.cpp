// Picture to image: the host renders the picture where host and system can;
// otherwise the pixels are read through picture readers.
#include <picture/PictureToImage.h>

#include <picture/PictureEditor.h>
#include <plugin/Glue.h>
#include <plugin/HostRef.h>
#include <plugin/NativeInit.h>

#include <AppKit/NSBitmapImageRep.h>
#include <AppKit/NSGraphics.h>
#include <AppKit/NSImage.h>
#include <CoreGraphics/CGBitmapContext.h>
#include <CoreGraphics/CGColorSpace.h>
#include <CoreGraphics/CGImage.h>
#include <CoreGraphics/CGPath.h>

namespace {

// Only present on newer systems; tested for presence, never called.
bool SystemHasPathBoundingBox() {
  return &CGPathGetPathBoundingBox != nullptr;
}
bool SystemHasTransformedPathCopies() {
  return &CGPathCreateCopyByTransformingPath != nullptr;
}

// A bitmap of 8-bit RGB samples (and premultiplied alpha) that owns its
// memory; nil when it cannot be made.
NSRef<NSBitmapImageRep> NewBitmap(std::int32_t width, std::int32_t height, bool alpha) {
  return NSRef<NSBitmapImageRep>::adopt(AllocInit<NSBitmapImageRep>([&](NSBitmapImageRep* fresh) {
    return fresh->initWithBitmapDataPlanes(nullptr, width, height, 8, alpha ? 4 : 3, alpha, false,
                                           NSCalibratedRGBColorSpace, 0, 0);
  }));
}

// The reader's pixels, and the mask's when there is one, walked row by row
// with the bitmap's: `pixel(colour, maskGrey, px)` writes bitmap pixel px
// (maskGrey is 0 without a mask).
template <class Pixel>
void CopyPixels(PictureReader& reader, PictureReader* mask, NSBitmapImageRep* bitmap, Pixel pixel) {
  std::uint8_t* out = bitmap->bitmapData();
  const NSInteger outRow = bitmap->bytesPerRow();
  const NSInteger step = bitmap->bitsPerPixel() / 8;
  for (std::int32_t y = 0; y < reader.height(); ++y) {
    const std::uint32_t* in = reader.Row();
    const std::uint32_t* m = mask ? mask->Row() : nullptr;
    std::uint8_t* px = out;
    for (std::int32_t x = 0; x < reader.width(); ++x, px += step)
      pixel(SplitPixel(in[x], reader.format()), m ? SplitPixel(m[x], mask->format()).r : std::uint8_t{0}, px);
    reader.MoveToRow(y + 1);
    if (mask) mask->MoveToRow(y + 1);
    out += outRow;
  }
}

void CopyOpaque(PictureReader& reader, NSBitmapImageRep* bitmap) {
  CopyPixels(reader, nullptr, bitmap, [](PixelRGB c, std::uint8_t, std::uint8_t* px) {
    px[0] = c.r;
    px[1] = c.g;
    px[2] = c.b;
  });
}

// x * a / 255 rounded down (the division by a constant compiles to a
// multiply and shift).
inline std::uint8_t MulDiv255(unsigned x, unsigned a) {
  return static_cast<std::uint8_t>(x * a / 255u);
}

// Black in the mask is opaque: alpha is the mask's grey level inverted.
void CopyMasked(PictureReader& reader, PictureReader& mask, NSBitmapImageRep* bitmap) {
  CopyPixels(reader, &mask, bitmap, [](PixelRGB c, std::uint8_t maskGrey, std::uint8_t* px) {
    const unsigned a = 255u - maskGrey;
    px[0] = MulDiv255(c.r, a);
    px[1] = MulDiv255(c.g, a);
    px[2] = MulDiv255(c.b, a);
    px[3] = static_cast<std::uint8_t>(a);
  });
}

NSImage* ImageOfBitmap(NSBitmapImageRep* bitmap, NSSize initialSize, NSSize size) {
  NSImage* image =
      objc_autorelease(AllocInit<NSImage>([&](NSImage* fresh) { return fresh->initWithSize(initialSize); }));
  if (!image) return nullptr;
  image->addRepresentation(bitmap);
  image->setSize(size);
  return image;
}

NSSize SizeOf(const PictureEditor& editor) {
  return NSMakeSize(static_cast<CGFloat>(editor.width()), static_cast<CGFloat>(editor.height()));
}

NSImage* NewMaskedImage(REALpicture picture, REALpicture mask) {
  PictureReader reader;
  PictureReader maskReader;
  if (!reader.Open(picture) || !maskReader.Open(mask)) return nullptr;
  if (reader.width() != maskReader.width() || reader.height() != maskReader.height()) return nullptr;
  NSRef<NSBitmapImageRep> bitmap = NewBitmap(reader.width(), reader.height(), true);
  if (!bitmap) return nullptr;
  CopyMasked(reader, maskReader, bitmap.get());
  return ImageOfBitmap(bitmap.get(), SizeOf(reader), SizeOf(reader));
}

NSImage* NewOpaqueImage(REALpicture picture) {
  if (SystemHasPathBoundingBox()) {
    if (NSRef<CGImage> rendered = NSRef<CGImage>::adopt(REALCopyPictureCGImage(picture))) {
      const NSSize size = NSMakeSize(static_cast<CGFloat>(CGImageGetWidth(rendered.get())),
                                     static_cast<CGFloat>(CGImageGetHeight(rendered.get())));
      NSImage* image = objc_autorelease(
          AllocInit<NSImage>([&](NSImage* fresh) { return fresh->initWithCGImage(rendered.get(), size); }));
      if (image) return image;
    }
  }
  // A mask the picture already carries (none is made for it).
  if (HostObjectRef mask = HostObjectRef::adopt(REALGetPictureMask(picture, false)))
    return NewMaskedImage(picture, mask.get());
  PictureReader reader;
  if (!reader.Open(picture)) return nullptr;
  NSRef<NSBitmapImageRep> bitmap = NewBitmap(reader.width(), reader.height(), false);
  if (!bitmap) return nullptr;
  CopyOpaque(reader, bitmap.get());
  return ImageOfBitmap(bitmap.get(), NSMakeSize(0, 0), SizeOf(reader));
}

// The mask's grey levels inverted (black opaque becomes alpha 255) and
// applied to the image; the image itself when the grey copy cannot be made.
NSRef<CGImage> ApplyMask(NSRef<CGImage> image, CGImageRef mask) {
  const std::size_t w = CGImageGetWidth(mask);
  const std::size_t h = CGImageGetHeight(mask);
  NSRef<CGColorSpace> grey = NSRef<CGColorSpace>::adopt(CGColorSpaceCreateDeviceGray());
  if (!grey) return image;
  NSRef<CGContext> context =
      NSRef<CGContext>::adopt(CGBitmapContextCreate(nullptr, w, h, 8, 0, grey.get(), kCGImageAlphaNone));
  if (!context) return image;
  CGContextDrawImage(context.get(), CGRectMake(0, 0, static_cast<CGFloat>(w), static_cast<CGFloat>(h)), mask);
  auto* bytes = static_cast<std::uint8_t*>(CGBitmapContextGetData(context.get()));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(context.get());
  for (std::size_t r = 0; r < h; ++r)
    for (std::size_t c = 0; c < w; ++c)
      bytes[r * rowBytes + c] = static_cast<std::uint8_t>(255 - bytes[r * rowBytes + c]);
  NSRef<CGImage> inverted = NSRef<CGImage>::adopt(CGBitmapContextCreateImage(context.get()));
  if (!inverted) return image;
  return NSRef<CGImage>::adopt(CGImageCreateWithMask(image.get(), inverted.get()));
}

// Step one of CreateCGImageInternal: a fresh copy of the picture, with the
// mask drawn into the copy's own mask, rendered by the host.
CGImageRef RenderedByHost(REALpicture picture, REALpicture mask) {
  const std::int32_t width = IntProperty(picture, "Width");
  const std::int32_t height = IntProperty(picture, "Height");
  HostObjectRef copy = HostObjectRef::adopt(REALNewPicture(width, height, 32));
  if (!copy) return nullptr;
  GraphicsDrawPicture(copy.get(), picture, 0, 0, width, height, 0, 0, width, height);
  if (HostObjectRef copyMask = HostObjectRef::adopt(REALGetPictureMask(copy.get(), true)))
    GraphicsDrawPicture(copyMask.get(), mask, 0, 0, width, height, 0, 0, width, height);
  return REALCopyPictureCGImage(copy.get());
}

}  // namespace

NSImage* NewNSImage(REALpicture picture, REALpicture mask) {
  if (!picture) return nullptr;
  return mask ? NewMaskedImage(picture, mask) : NewOpaqueImage(picture);
}

CGImageRef CreateCGImageInternal(REALpicture picture, REALpicture mask) {
  if (!picture) return nullptr;
  if (SystemHasTransformedPathCopies())
    if (CGImageRef rendered = RenderedByHost(picture, mask)) return rendered;

  const PictureLock locked = PictureLock::OfType(picture, kPictureTypeBitmapContext);
  if (!locked || !locked.bitmapContext()) return nullptr;
  NSRef<CGImage> image = NSRef<CGImage>::adopt(CGBitmapContextCreateImage(locked.bitmapContext()));
  if (!image || !mask) return image.release();

  const PictureLock maskLocked = PictureLock::OfType(mask, kPictureTypeBitmapContext);
  if (!maskLocked || !maskLocked.bitmapContext()) return image.release();
  NSRef<CGImage> maskImage = NSRef<CGImage>::adopt(CGBitmapContextCreateImage(maskLocked.bitmapContext()));
  if (!maskImage) return image.release();
  return ApplyMask(std::move(image), maskImage.get()).release();
}
