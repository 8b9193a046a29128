// NSBitmapImageRep: making bitmaps (from parameters, data, Core Graphics
// images), the lazy decode, the layout, pixel access, Core Graphics images
// of the pixels and drawing. Encoding and properties live beside it.
#include <AppKit/NSBitmapImageRep.h>
#include <AppKit/NSColor.h>
#include <AppKit/NSColorSpace.h>
#include <AppKit/NSGraphicsContext.h>
#include <CoreGraphics/CGBitmapContext.h>
#include <Foundation/NSException.h>
#include <Foundation/NSLog.h>
#include <support/Ref.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <string_view>

#include "codecs/Convert.h"
#include "codecs/LargeBuffer.h"
#include "codecs/exif/Exif.h"
#include "colour/Profile.h"
#include "imaging/BitmapImpl.h"
#include "imaging/Drawing.h"
#include "imaging/FormatNames.h"
#include "imaging/Orientation.h"

namespace {

// Counts decode attempts for the whole process, read by totalDecodeCount. It goes up before the
// decoder runs, so failed attempts count too. It is atomic because each bitmap's mutex guards only
// that bitmap's own Impl.
std::atomic<uint64_t> gDecodes{0};

// Binds selectors to the C++ methods. Instance methods go through objc_imp. The class methods are
// static members, which take neither receiver nor selector, so each gets a captureless lambda that
// drops those two arguments, and the unary plus turns it into a plain function pointer that can be
// cast to IMP.
void SetUpNSBitmapImageRep(Class cls) {
  using B = NSBitmapImageRep;
  cls->addInstanceMethod("bitsPerPixel", objc_imp<&B::bitsPerPixel>());
  cls->addInstanceMethod("bytesPerRow", objc_imp<&B::bytesPerRow>());
  cls->addInstanceMethod("bytesPerPlane", objc_imp<&B::bytesPerPlane>());
  cls->addInstanceMethod("samplesPerPixel", objc_imp<&B::samplesPerPixel>());
  cls->addInstanceMethod("isPlanar", objc_imp<&B::isPlanar>());
  cls->addInstanceMethod("numberOfPlanes", objc_imp<&B::numberOfPlanes>());
  cls->addInstanceMethod("bitmapFormat", objc_imp<&B::bitmapFormat>());
  cls->addInstanceMethod("colorSpace", objc_imp<&B::colorSpace>());
  cls->addInstanceMethod("bitmapData", objc_imp<&B::bitmapData>());
  cls->addInstanceMethod("getBitmapDataPlanes:", objc_imp<&B::getBitmapDataPlanes>());
  cls->addInstanceMethod("colorAtX:y:", objc_imp<&B::colorAtX>());
  cls->addInstanceMethod("setColor:atX:y:", objc_imp<&B::setColor>());
  cls->addInstanceMethod("getPixel:atX:y:", objc_imp<&B::getPixel>());
  cls->addInstanceMethod("setPixel:atX:y:", objc_imp<&B::setPixel>());
  cls->addInstanceMethod("CGImage", objc_imp<&B::CGImage>());
  cls->addInstanceMethod("TIFFRepresentation", objc_imp<&B::TIFFRepresentation>());
  cls->addInstanceMethod("TIFFRepresentationUsingCompression:factor:",
                         objc_imp<&B::TIFFRepresentationUsingCompression>());
  cls->addInstanceMethod("representationUsingType:properties:", objc_imp<&B::representationUsingType>());
  cls->addInstanceMethod("valueForProperty:", objc_imp<&B::valueForProperty>());
  cls->addInstanceMethod("setProperty:withValue:", objc_imp<&B::setProperty>());
  cls->addInstanceMethod("canBeCompressedUsing:", objc_imp<&B::canBeCompressedUsing>());
  cls->addInstanceMethod("bitmapImageRepByRetaggingWithColorSpace:",
                         objc_imp<&B::bitmapImageRepByRetaggingWithColorSpace>());
  cls->addInstanceMethod("initWithData:", objc_imp<&B::initWithData>());
  cls->addInstanceMethod("initWithCGImage:", objc_imp<&B::initWithCGImage>());
  cls->addClassMethod("imageRepWithData:",
                      reinterpret_cast<IMP>(+[](void*, SEL, NSData* d) { return B::imageRepWithData(d); }));
  cls->addClassMethod("imageRepsWithData:",
                      reinterpret_cast<IMP>(+[](void*, SEL, NSData* d) { return B::imageRepsWithData(d); }));
  cls->addClassMethod("canInitWithData:",
                      reinterpret_cast<IMP>(+[](void*, SEL, NSData* d) { return B::canInitWithData(d); }));
  cls->addClassMethod("imageUnfilteredTypes",
                      reinterpret_cast<IMP>(+[](void*, SEL) { return B::imageUnfilteredTypes(); }));
  cls->addClassMethod("imageUnfilteredFileTypes",
                      reinterpret_cast<IMP>(+[](void*, SEL) { return B::imageUnfilteredFileTypes(); }));
  cls->addClassMethod("TIFFRepresentationOfImageRepsInArray:",
                      reinterpret_cast<IMP>(+[](void*, SEL, NSArray* a) {
                        return B::TIFFRepresentationOfImageRepsInArray(a);
                      }));
}

// Gives a view with no copy, so the data must outlive every use of it. The pointer is dereferenced
// at once, so callers test for null first.
codecs::ByteView bytesOf(NSData* data) {
  return {static_cast<const uint8_t*>(data->bytes()), size_t(data->length())};
}

// Takes only the geometry and sample description of a codec bitmap, not its pixels. The alpha
// flags are set only when there is alpha, so an opaque bitmap never carries them, whatever its
// alphaFirst and alphaPremultiplied say. For example, 8-bit RGBA with straight alpha last gets
// NSAlphaNonpremultipliedBitmapFormat alone.
imaging::Layout layoutOf(const codecs::Bitmap& b) {
  imaging::Layout l;
  l.width = b.width;
  l.height = b.height;
  l.bitsPerSample = b.bitsPerSample;
  l.samplesPerPixel = b.samplesPerPixel;
  l.hasAlpha = b.hasAlpha;
  l.planar = b.planar;
  l.format = 0;
  if (b.hasAlpha && b.alphaFirst) l.format |= NSAlphaFirstBitmapFormat;
  if (b.hasAlpha && !b.alphaPremultiplied) l.format |= NSAlphaNonpremultipliedBitmapFormat;
  if (b.floatingPoint) l.format |= NSFloatingPointSamplesBitmapFormat;
  l.bitsPerPixel = b.bitsPerPixel();
  l.bytesPerRow = b.bytesPerRow;
  l.model = b.colorModel;
  return l;
}

// Points for pixels at a resolution (72 dpi when the file gives none).
CGFloat pointsFor(uint32_t pixels, double dpi) {
  // 300 pixels at 150 dpi give 300 * 72 / 150 = 144 points. A resolution of zero or less takes one
  // point per pixel, which also avoids the division by zero.
  return dpi > 0 ? CGFloat(pixels * 72.0 / dpi) : CGFloat(pixels);
}

// The data provider over shared pixels: the image keeps them alive.
CGDataProviderRef sharedProvider(std::shared_ptr<std::vector<uint8_t>> pixels) {
  // The provider holds one reference through a heap-allocated shared_ptr, and its release callback
  // deletes that. The extra reference is also what others test: pixelsWillChange copies the buffer
  // when the count is above one, and LentPixels then refuses to lend it.
  auto* owner = new std::shared_ptr<std::vector<uint8_t>>(std::move(pixels));
  return CGDataProviderCreateWithData(owner, (*owner)->data(), (*owner)->size(),
                                      [](void* info, const void*, size_t) {
                                        delete static_cast<std::shared_ptr<std::vector<uint8_t>>*>(info);
                                      });
}

// The Core Graphics layout of a bitmap layout, when it has one.
bool cgLayout(const imaging::Layout& l, CGBitmapInfo& info, bool& grey) {
  // These layouts have no Core Graphics form here, so callers convert the pixels instead. The two
  // output arguments mean something only when the result is true, since `grey` may be set before a
  // later test fails.
  if (l.planar || l.inverted || l.floating() || l.model == codecs::ColorModel::cmyk) return false;
  const bool premultiplied = l.premultiplied(), first = l.alphaFirst();
  CGBitmapInfo alpha = kCGImageAlphaNone;
  if (l.hasAlpha && premultiplied)
    alpha = first ? kCGImageAlphaPremultipliedFirst : kCGImageAlphaPremultipliedLast;
  else if (l.hasAlpha)
    alpha = first ? kCGImageAlphaFirst : kCGImageAlphaLast;
  grey = l.model == codecs::ColorModel::grey;
  // The bits a pixel needs without padding. Comparing it with bitsPerPixel tells packed pixels
  // from padded ones: 8-bit RGB needs 24, so 32 bits without alpha means one spare byte.
  const uint32_t packed = l.bitsPerSample * l.samplesPerPixel;
  if (grey) {
    // Grey is taken only as packed 8-bit samples: 8 bits a pixel alone, or 16 with alpha.
    if (l.bitsPerSample != 8 || l.bitsPerPixel != packed) return false;
    info = alpha;
    return true;
  }
  if (l.bitsPerSample == 8) {
    if (l.bitsPerPixel == 24 && !l.hasAlpha) {
      info = kCGImageAlphaNone;
      return true;
    }
    // With alpha the fourth byte is a sample. Without it, the byte after red, green and blue is
    // padding, and NoneSkipLast makes Core Graphics ignore its value.
    if (l.bitsPerPixel == 32) {
      info = l.hasAlpha ? alpha : kCGImageAlphaNoneSkipLast;
      return true;
    }
    return false;
  }
  // Packed 16-bit RGB is 48 bits a pixel, or 64 with alpha. The byte order flag declares that the
  // low byte of each sample comes first in memory.
  if (l.bitsPerSample == 16 && l.bitsPerPixel == packed) {
    info = alpha | kCGBitmapByteOrder16Little;
    return true;
  }
  return false;
}

// The image's colour space: the file's (adopted; null for none) when it is
// of the pixels' model, else the device space of that model.
NSRef<CGColorSpace> drawingSpace(CGColorSpaceRef fileSpace, bool grey) {
  // Takes over the caller's reference, so a space that does not fit is released on return. Handing
  // RGB pixels a grey space would give CGImageCreate a component count that does not match, hence
  // the fall back to the device space.
  NSRef<CGColorSpace> space = NSRef<CGColorSpace>::adopt(fileSpace);
  const CGColorSpaceModel model = grey ? kCGColorSpaceModelMonochrome : kCGColorSpaceModelRGB;
  if (space && CGColorSpaceGetModel(space.get()) == model) return space;
  return NSRef<CGColorSpace>::adopt(grey ? CGColorSpaceCreateDeviceGray() : CGColorSpaceCreateDeviceRGB());
}

NSRef<CGImage> imageOver(const imaging::Layout& l, CGBitmapInfo info, bool grey, CGDataProviderRef provider,
                         CGColorSpaceRef fileSpace) {
  // Consumes both the provider and fileSpace, so callers must not release either afterwards.
  NSRef<CGColorSpace> space = drawingSpace(fileSpace, grey);
  CGImageRef image = CGImageCreate(l.width, l.height, l.bitsPerSample, l.bitsPerPixel, l.bytesPerRow,
                                   space.get(), info, provider, nullptr, true, kCGRenderingIntentDefault);
  // A created image holds its own reference to the provider. Dropping ours here, whether or not
  // the image was made, lets the shared pixels go when the last image does.
  CGDataProviderRelease(provider);
  return NSRef<CGImage>::adopt(image);
}

// A Core Graphics image of plain pixels the codec layer made (moved in).
NSRef<CGImage> imageOfCodecBitmap(codecs::Bitmap&& b) {
  // A layout Core Graphics can show is used as it is. Anything else goes once through
  // codecs::convert to 8-bit samples, with CMYK becoming RGB, and is then tested again, because
  // the converted layout has to pass the same check.
  imaging::Layout l = layoutOf(b);
  CGBitmapInfo info = 0;
  bool grey = false;
  if (!cgLayout(l, info, grey)) {
    codecs::Target target;
    target.bitsPerSample = 8;
    if (b.colorModel == codecs::ColorModel::cmyk) target.model = codecs::ColorModel::rgb;
    codecs::Bitmap plain;
    if (codecs::convert(b, target, plain) != codecs::Result::ok) return nullptr;
    if (plain.colorModel == codecs::ColorModel::rgb && plain.samplesPerPixel == 3) {
      // 24-bit RGB draws directly; nothing else to do.
    }
    b = std::move(plain);
    l = layoutOf(b);
    if (!cgLayout(l, info, grey)) {
      // RGB with alpha that convert left unpadded is 32 bits; grey with
      // alpha 16: both are drawable, so only odd remainders end here.
      return nullptr;
    }
  }
  // The space is read after any conversion, so it describes the pixels actually shown. When it is
  // of the wrong model for them, imageOver replaces it.
  CGColorSpaceRef space = imaging::fileColorSpace(b);
  // Moving the vector avoids a second copy of the image. That is possible because `l` already
  // holds the size and row length imageOver needs.
  auto pixels = std::make_shared<std::vector<uint8_t>>(std::move(b.pixels));
  return imageOver(l, info, grey, sharedProvider(std::move(pixels)), space);
}

// Lets CGImage notice writes made through a pointer the bitmap handed out. It reads every byte of
// every plane, so its cost grows with the bitmap, and CGImage calls it only once the pixels are
// exposed.
size_t hashPixels(const NSBitmapImageRep::Impl& impl) {
  size_t h = 0;
  for (uint32_t p = 0; p < impl.layout.planeCount(); ++p) {
    std::string_view bytes(reinterpret_cast<const char*>(impl.plane(p)), impl.layout.bytesPerPlane());
    // The multiplication happens before the exclusive or, so the order of the planes matters: two
    // planes that trade contents give another hash.
    h = h * 1000003u ^ std::hash<std::string_view>{}(bytes);
  }
  return h;
}

// getTIFFCompressionTypes hands out a pointer to this array. It has static storage, so callers may
// keep the pointer but must not free it.
const NSTIFFCompression kCompressions[] = {NSTIFFCompressionNone,      NSTIFFCompressionCCITTFAX3,
                                           NSTIFFCompressionCCITTFAX4, NSTIFFCompressionLZW,
                                           NSTIFFCompressionJPEG,      NSTIFFCompressionPackBits};

}  // namespace

OBJC_CLASS_IMPL_SETUP(NSBitmapImageRep, SetUpNSBitmapImageRep)

NSBitmapImageRep::NSBitmapImageRep() : impl_(std::make_unique<Impl>()) {}
// Defaulted here, where BitmapImpl.h has been included, because destroying a unique_ptr needs the
// complete Impl type.
NSBitmapImageRep::~NSBitmapImageRep() = default;

namespace imaging {

// Turns a decoded bitmap into the rep's own pixels and leaves `b` stripped of its buffers. It does
// not touch the inherited NSImageRep fields or fieldsSynced; syncFields copies the layout there
// when a getter first asks.
void adoptCodecBitmap(NSBitmapImageRep::Impl& impl, codecs::Bitmap&& b) {
  impl.layout = layoutOf(b);
  // Decoded pixels are kept for the next decoding of about their size.
  impl.buffer = std::shared_ptr<std::vector<uint8_t>>(new std::vector<uint8_t>(std::move(b.pixels)),
                                                      [](std::vector<uint8_t>* pixels) {
                                                        // The deleter runs when the last owner lets go,
                                                        // which may be an image's data provider rather than
                                                        // the rep. It can therefore run outside the rep's
                                                        // mutex. The storage is moved out first, then the
                                                        // emptied vector object is deleted.
                                                        codecs::keepLarge(std::move(*pixels));
                                                        delete pixels;
                                                      });
  impl.borrowedPlanes = false;
  impl.hasPixels = true;
  impl.meta = std::move(b.meta);
  impl.dpiX = b.dpiX;
  impl.dpiY = b.dpiY;
  impl.icc = std::move(b.iccProfile);
  impl.exif = std::move(b.exif);
}

// Like bitmapData, but without setting pixelsExposed, so later images go on sharing the buffer
// instead of taking a snapshot. The caller must therefore finish writing before an image of the
// rep is made, since nothing would notice later writes. Null when the data cannot be decoded.
unsigned char* pixelsToFill(NSBitmapImageRep* rep) {
  NSBitmapImageRep::Impl& impl = rep->impl();
  std::lock_guard lock(impl.mutex);
  if (!impl.ensurePixels()) return nullptr;
  impl.pixelsWillChange();
  return impl.plane(0);
}

}  // namespace imaging

// The lazy decode behind nearly everything that needs a layout or pixels. It takes no lock itself:
// the rep's methods hold the mutex around it, while setUpFromData calls it before the rep is
// handed to anyone. After a success hasPixels makes further calls return at once.
bool NSBitmapImageRep::Impl::ensurePixels() {
  if (hasPixels) return true;
  // A failed decode is remembered, so a getter called many times on broken data costs one attempt,
  // not one per call.
  if (!source || source->decodeFailed) return false;
  codecs::DecodeOptions options;
  options.frame = source->frame;
  options.directoryOffset = source->header.directoryOffset;
  if (source->format == codecs::Format::gif) {
    // Kept in the Impl so that it outlives this call; the options only borrow the pointer.
    if (!gifProgress) gifProgress = std::make_unique<codecs::GifProgress>();
    options.gifProgress = gifProgress.get();
  }
  codecs::Bitmap b;
  ++gDecodes;
  ++stats.fullDecodes;
  const support::DecodeScope scope;  // the oriented copy counts with the decode
  codecs::Result decoded = codecs::decode(source->bytes(), b, options);
  // The turn happens before the layout is taken from `b`, so a quarter turn gives a layout with
  // width and height already exchanged.
  if (decoded == codecs::Result::ok) decoded = imaging::applyOrientation(b, source->orientation);
  if (decoded != codecs::Result::ok) {
    // The one refusal a caller can act on (a larger limit) is said.
    if (decoded == codecs::Result::tooLarge)
      NSLog(CFSTR("NSBitmapImageRep: the image needs more memory than the decoded-byte limit of %llu bytes"),
            static_cast<unsigned long long>(support::decodedByteLimit()));
    source->decodeFailed = true;
    return false;
  }
  // 1 is the upright orientation, so only higher values mean the pixels were turned. `source`
  // itself stays even when its data is let go below, because its format and orientation may still
  // be asked for.
  orientationApplied = source->orientation > 1;
  // A still image read whole needs its file no more (another frame, or
  // EXIF read from the file, would): letting the bytes go takes the file's
  // size off everything done with the pixels from now on.
  if (const codecs::FormatInfo* row = codecs::find(source->format);
      row && !row->frames && source->header.exifLength == 0)
    source->data.reset();
  stats.lastWidth = b.width;
  stats.lastHeight = b.height;
  // Sets hasPixels, which from here on keeps ensurePixels and scaledImageFor away from the source
  // bytes. That matters because the step above may have dropped them.
  imaging::adoptCodecBitmap(*this, std::move(b));
  scaledImage.reset();  // the full image serves every size from now on
  return true;
}

// Must run before a write and before plane pointers are fetched. It may replace the buffer, and a
// pointer taken earlier would then write into pixels that belong to an image. Borrowed planes have
// no buffer, so for them only the cached images are dropped.
void NSBitmapImageRep::Impl::pixelsWillChange() {
  // Images made from shared pixels keep what they showed.
  if (buffer && buffer.use_count() > 1) buffer = std::make_shared<std::vector<uint8_t>>(*buffer);
  image.reset();
  scaledImage.reset();
}

namespace imaging {
namespace {

// Each plane of a planar bitmap holds one sample of a pixel, so 8-bit RGB takes 8 bits there and
// 24 when interleaved.
uint32_t packedBits(const Layout& l) {
  return l.planar ? l.bitsPerSample : l.bitsPerSample * l.samplesPerPixel;
}

// Everything of the codec bitmap but its rows.
void describeCodecBitmap(const NSBitmapImageRep::Impl& impl, codecs::Bitmap& out) {
  const Layout& l = impl.layout;
  // Starting from a fresh bitmap clears whatever an earlier use left. The caller still has to set
  // bytesPerRow and the pixels. A codec bitmap has no field set here for inverted samples, so they
  // must be turned round before they are handed over.
  out = codecs::Bitmap();
  out.width = l.width;
  out.height = l.height;
  out.bitsPerSample = uint8_t(l.bitsPerSample);
  out.samplesPerPixel = uint8_t(l.samplesPerPixel);
  out.hasAlpha = l.hasAlpha;
  out.alphaPremultiplied = l.premultiplied();
  out.alphaFirst = l.alphaFirst();
  out.floatingPoint = l.floating();
  out.planar = l.planar;
  out.colorModel = l.model;
  out.iccProfile = imaging::profileForEncoding(impl);
}

}  // namespace
}  // namespace imaging

// Copies the pixels out in a form the codecs take, by the cheapest of three ways: the whole buffer
// when it is already packed, pixel by pixel for whole-byte 8-bit samples, and sample by sample for
// the rest. Only the first keeps the row padding; the others write tight rows.
bool NSBitmapImageRep::Impl::codecBitmap(codecs::Bitmap& out) {
  if (!ensurePixels()) return false;
  const imaging::Layout& l = layout;
  imaging::describeCodecBitmap(*this, out);
  const uint32_t packed = imaging::packedBits(l);
  // The copy counts against the decode in progress before it is taken.
  if (!borrowedPlanes && !l.inverted && l.bitsPerPixel == packed) {
    if (!support::reserveDecodedBytes(buffer->size())) return false;
    out.bytesPerRow = l.bytesPerRow;
    out.pixels = *buffer;
    return true;
  }
  // Planes are stored one after another, so the row count is height times planes: 100 by 50 planar
  // 8-bit RGB is 150 rows of 100 bytes, 15000 in all. A product that overflows, or a size over the
  // decode budget, ends here before memory is taken.
  size_t bytes = 0;
  if (!codecs::rowBytes(l.width, packed, out.bytesPerRow) ||
      !codecs::checkedMul(out.bytesPerRow, size_t(l.height) * l.planeCount(), bytes) ||
      !support::reserveDecodedBytes(bytes))
    return false;
  out.pixels.assign(bytes, 0);
  if (!l.planar && !l.inverted && l.bitsPerSample == 8 && l.bitsPerPixel % 8 == 0) {
    // Padded bytes (Core Graphics' 32-bit RGB): row by row, pixel by pixel.
    const size_t in = l.bitsPerPixel / 8, kept = l.samplesPerPixel;
    // With 32-bit pixels of three samples, `from` moves by 4 and `to` by 3, which drops each
    // fourth byte. Row starts are computed afresh from the two row lengths, so padding at the end
    // of a source row is skipped too.
    for (uint32_t y = 0; y < l.height; ++y) {
      const uint8_t* from = plane(0) + size_t(y) * l.bytesPerRow;
      uint8_t* to = out.pixels.data() + size_t(y) * out.bytesPerRow;
      for (uint32_t x = 0; x < l.width; ++x, from += in, to += kept)
        std::memcpy(to, from, kept);
    }
    return true;
  }
  // The destination differs from the source only in being packed and not inverted, so readSample
  // and writeSample find the same sample at different places in the two layouts.
  imaging::Layout target = l;
  target.bitsPerPixel = packed;
  target.bytesPerRow = out.bytesPerRow;
  target.inverted = false;
  uint8_t* from[5];
  planes(from);
  uint8_t* to[5] = {};
  for (uint32_t p = 0; p < l.planeCount(); ++p)
    to[p] = out.pixels.data() + size_t(p) * target.bytesPerPlane();
  const uint32_t colors = l.samplesPerPixel - (l.hasAlpha ? 1 : 0);
  const uint32_t firstColor = l.alphaFirst() ? 1 : 0;
  // Shifting a 32-bit value by 32 is undefined, so that depth gets its maximum written out. For 8
  // bits it is 255, and an inverted sample of 55 becomes 200. Alpha is left out of the inversion.
  const uint32_t max = l.bitsPerSample >= 32 ? 0xFFFFFFFFu : (1u << l.bitsPerSample) - 1;
  for (uint32_t y = 0; y < l.height; ++y)
    for (uint32_t x = 0; x < l.width; ++x)
      for (uint32_t s = 0; s < l.samplesPerPixel; ++s) {
        uint32_t v = imaging::readSample(l, from, x, y, s);
        if (l.inverted && s >= firstColor && s < firstColor + colors) v = max - v;
        imaging::writeSample(target, to, x, y, s, v);
      }
  return true;
}

namespace imaging {

// Lends the rep's own buffer to `bitmap` instead of copying it, and the destructor takes it back.
// Until then the rep's buffer is not its own pixels, so the rep must not be read or drawn.
// `bitmap` has to outlive this object and keep the pixels unchanged.
LentPixels::LentPixels(NSBitmapImageRep::Impl& impl, codecs::Bitmap& bitmap) : impl_(impl), bitmap_(bitmap) {
  if (!impl.ensurePixels()) return;
  const imaging::Layout& l = impl.layout;
  // An image sharing the buffer sees the same vector, so swapping or squeezing it would change
  // what that image shows. Borrowed and inverted pixels cannot be lent as they are either.
  const bool alone = !impl.borrowedPlanes && !l.inverted && impl.buffer && impl.buffer.use_count() == 1;
  // Lent or copied, the pixels count as a copy would.
  if (alone && (l.bitsPerPixel == packedBits(l) || squeeze())) {
    // squeeze may already have moved the pixels when the budget refuses them, so they are put back
    // before leaving. ok_ is not set on that path.
    if (!support::reserveDecodedBytes(impl.buffer->size())) {
      if (storedBytes_) spread();
      return;
    }
    describeCodecBitmap(impl, bitmap);
    // Squeezed rows are shorter: 100 pixels take 300 bytes instead of 400.
    bitmap.bytesPerRow = storedBytes_ ? size_t(l.width) * keptBytes_ : l.bytesPerRow;
    // Swapping exchanges the storage without copying a pixel. After a squeeze the vector keeps its
    // full size, so the bytes past width * height * keptBytes_ are leftovers and not image data.
    bitmap.pixels.swap(*impl.buffer);
    lent_ = ok_ = true;
    return;
  }
  // The copy leaves lent_ unset, so the destructor has nothing to give back.
  ok_ = impl.codecBitmap(bitmap);
}

LentPixels::~LentPixels() {
  if (!lent_) return;
  // The buffer has to be back in the rep before spread runs, because spread works on impl_.buffer.
  impl_.buffer->swap(bitmap_.pixels);
  if (storedBytes_) spread();
}

// 8-bit pixels followed by bytes of padding (Core Graphics' 32-bit RGB), in
// rows without padding of their own, are moved together at the start of
// the buffer; any other layout is left for a copy. False, with nothing
// moved, when the padding differs from pixel to pixel and there is no
// memory to keep it.
bool LentPixels::squeeze() {
  const imaging::Layout& l = impl_.layout;
  if (l.planar || l.bitsPerSample != 8 || l.bitsPerPixel % 8 != 0) return false;
  // Samples are one byte each here, so the sample count is also the byte count. `pad` would wrap
  // if `stored` were the smaller, but the test below rejects that before it is used.
  const size_t stored = l.bitsPerPixel / 8, kept = l.samplesPerPixel, pad = stored - kept;
  const size_t pixels = size_t(l.width) * l.height;
  // Rows must follow each other without a gap, so that pixel i starts at i * stored across the
  // whole image and one loop can run over all rows.
  if (stored <= kept || l.bytesPerRow != size_t(l.width) * stored || impl_.buffer->size() < pixels * stored)
    return false;
  uint8_t* base = impl_.buffer->data();
  bool uniform = true;
  if (stored == 4 && kept == 3) {
    // Core Graphics' 32-bit RGB, nearly every canvas: whole blocks of the
    // padding compared without a branch per pixel.
    for (size_t i = 0; i < pixels && uniform; i += 4096) {
      bool same = true;
      for (size_t j = i, end = std::min(pixels, i + 4096); j < end; ++j)
        same &= base[j * 4 + 3] == base[3];
      uniform = same;
    }
  } else {
    for (size_t i = 0; i < pixels && uniform; ++i)
      for (size_t b = 0; b < pad; ++b)
        uniform = uniform && base[i * stored + kept + b] == base[kept];
  }
  // Differing padding is saved before anything moves, since the squeezed pixels overwrite it. If
  // there is no memory, nothing has been changed yet, and the constructor falls back to a copy.
  if (!uniform) {
    try {
      pads_.resize(pixels * pad);
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (size_t i = 0; i < pixels; ++i)
      std::memcpy(pads_.data() + i * pad, base + i * stored + kept, pad);
  }
  // Read before the loop below, because pixel 1's first byte lands on this very offset.
  pad_ = base[kept];
  // Each pixel moves to an offset no later than its own, so moving them in
  // order never overwrites one not yet moved.
  if (stored == 4 && kept == 3) {
    // A word at a time: its fourth byte lands where the next pixel's first
    // goes, which is written next, and which lies before that pixel's own
    // bytes, so nothing unread is lost.
    for (size_t i = 0; i < pixels; ++i) {
      // Pixel 1 is read from bytes 4 to 7 and written to 3 to 6; byte 6 is then overwritten by the
      // first byte of pixel 2. For n pixels the last write ends at 3n + 1, which is within the 4n
      // bytes of the buffer.
      uint32_t word;
      std::memcpy(&word, base + i * 4, 4);
      std::memcpy(base + i * 3, &word, 4);
    }
  } else {
    for (size_t i = 0; i < pixels; ++i)
      for (size_t b = 0; b < kept; ++b)
        base[i * kept + b] = base[i * stored + b];
  }
  // A storedBytes_ other than zero is the mark that the pixels are squeezed. The constructor and
  // destructor test it to know whether spread is needed, so it is set only when everything has
  // moved.
  storedBytes_ = stored;
  keptBytes_ = kept;
  return true;
}

// The pixels back at their places, last first, with their padding.
void LentPixels::spread() {
  // Undoes squeeze from the sizes it recorded. Going forwards would destroy pixels: with 3 bytes
  // spread to 4, pixel 1 goes to bytes 4 to 7, while pixel 2 still waits squeezed at 6 to 8.
  const size_t stored = storedBytes_, kept = keptBytes_, pad = stored - kept;
  const size_t pixels = size_t(impl_.layout.width) * impl_.layout.height;
  uint8_t* base = impl_.buffer->data();
  if (stored == 4 && kept == 3 && pads_.empty()) {
    // Last first, a word at a time: the word read at 3i runs one byte into
    // pixel i + 1's squeezed bytes, already moved out, and is replaced by
    // the padding; the word written at 4i lies past every pixel still to move.
    static_assert(std::endian::native == std::endian::little, "the pixel's fourth byte is the word's top");
    // On a little-endian machine the top byte of a word is the fourth in memory, where the padding
    // belongs. A pad_ of 0xFF gives 0xFF000000.
    const uint32_t padWord = uint32_t(pad_) << 24;
    for (size_t i = pixels; i-- > 0;) {
      uint32_t word;
      std::memcpy(&word, base + i * 3, 4);  // the buffer holds 4 bytes a pixel
      word = (word & 0x00FFFFFFu) | padWord;
      std::memcpy(base + i * 4, &word, 4);
    }
    return;
  }
  for (size_t i = pixels; i-- > 0;) {
    // The bytes within a pixel go last first as well, as the two places can overlap. Pixel 1 moves
    // from bytes 3 to 5 to bytes 4 to 6, and copying byte 3 to 4 first would lose the old byte 4.
    for (size_t b = kept; b-- > 0;)
      base[i * stored + b] = base[i * kept + b];
    if (pads_.empty())
      std::memset(base + i * stored + kept, pad_, pad);
    else
      std::memcpy(base + i * stored + kept, pads_.data() + i * pad, pad);
  }
}

}  // namespace imaging

// Making bitmaps.

NSBitmapImageRep* NSBitmapImageRep::initWithBitmapDataPlanes(unsigned char** planes, NSInteger width,
                                                             NSInteger height, NSInteger bitsPerSample,
                                                             NSInteger samplesPerPixel, bool hasAlpha,
                                                             bool isPlanar, NSString* colorSpaceName,
                                                             NSInteger bytesPerRow, NSInteger bitsPerPixel) {
  // A format of 0 means integer samples with alpha last and premultiplied.
  return initWithBitmapDataPlanes(planes, width, height, bitsPerSample, samplesPerPixel, hasAlpha, isPlanar,
                                  colorSpaceName, 0, bytesPerRow, bitsPerPixel);
}

// Checks the description, then either borrows the caller's planes or allocates zeroed pixels, and
// last fills the inherited fields. On failure it releases the receiver and returns null, so
// callers must go on with the returned pointer and never with the one they called it on.
NSBitmapImageRep* NSBitmapImageRep::initWithBitmapDataPlanes(unsigned char** planes, NSInteger width,
                                                             NSInteger height, NSInteger bitsPerSample,
                                                             NSInteger samplesPerPixel, bool hasAlpha,
                                                             bool isPlanar, NSString* colorSpaceName,
                                                             NSBitmapFormat format, NSInteger bytesPerRow,
                                                             NSInteger bitsPerPixel) {
  imaging::Layout l;
  // The layout keeps these values in 32 bits, so larger or negative ones are refused before the
  // casts could wrap them to something plausible.
  const auto fits = [](NSInteger v) { return v >= 0 && v <= NSInteger(UINT32_MAX); };
  bool ok = fits(width) && fits(height) && fits(bitsPerSample) && fits(samplesPerPixel) &&
            fits(bitsPerPixel) && bytesPerRow >= 0 &&
            imaging::modelForColorSpaceName(colorSpaceName, l.model, l.inverted);
  if (ok) {
    l.width = uint32_t(width);
    l.height = uint32_t(height);
    l.bitsPerSample = uint32_t(bitsPerSample);
    l.samplesPerPixel = uint32_t(samplesPerPixel);
    l.hasAlpha = hasAlpha;
    l.planar = isPlanar;
    l.format = format;
    l.bitsPerPixel = uint32_t(bitsPerPixel);
    l.bytesPerRow = size_t(bytesPerRow);
    // A zero for bytesPerRow or bitsPerPixel asks for the value to be worked out, and the two
    // flags say which of them the caller gave.
    ok = imaging::completeLayout(l, bytesPerRow != 0, bitsPerPixel != 0);
  }
  // Borrowed memory is neither copied nor freed, so it must stay valid as long as the rep uses it.
  // Each plane the layout calls for must be there; a null first plane asks for own memory instead.
  if (ok && planes && planes[0]) {
    for (uint32_t p = 0; p < l.planeCount(); ++p)
      if (!planes[p]) ok = false;
    if (ok) {
      for (uint32_t p = 0; p < l.planeCount(); ++p)
        impl_->borrowed[p] = planes[p];
      impl_->borrowedPlanes = true;
    }
  } else if (ok) {
    try {
      // All planes share one buffer, one after another. A failed allocation becomes a null result
      // rather than an exception passing through the init.
      impl_->buffer = std::make_shared<std::vector<uint8_t>>(l.bytesPerPlane() * l.planeCount(), 0);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  if (!ok) {
    release();
    return nullptr;
  }
  impl_->layout = l;
  impl_->hasPixels = true;
  // The fields are filled right here. Without the flag, the first getter would run syncFields and
  // replace the caller's colour space name with the calibrated one for the model.
  impl_->fieldsSynced = true;
  pixelsWide_ = l.width;
  pixelsHigh_ = l.height;
  size_ = NSMakeSize(CGFloat(l.width), CGFloat(l.height));
  bitsPerSample_ = l.bitsPerSample;
  hasAlpha_ = l.hasAlpha;
  opaque_ = !l.hasAlpha;
  NSImageRep::setColorSpaceName(colorSpaceName);
  return this;
}

namespace {

// Sets a bitmap up to read page `frame` of the data: from its header when
// one can be read, else by decoding at once. False when neither works.
bool setUpFromData(NSBitmapImageRep* rep, NSBitmapImageRep::Impl& impl, NSData* data, codecs::Format format,
                   uint32_t frame, const codecs::HeaderInfo* header) {
  // The source retains the data, because decoding may happen long after the caller has let go of
  // it.
  imaging::Source source;
  source.data = NSRef<NSData>::retain(data);
  source.format = format;
  source.frame = frame;
  impl.source = std::move(source);
  if (header) {
    // The header is enough for pixel counts, resolution and size, so nothing is decoded here. Data
    // whose header reads well but whose pixels are broken therefore still gives a rep, and the
    // failure shows on first use of the pixels.
    impl.source->header = *header;
    impl.fileOrientation = header->orientation;
    impl.dpiX = header->dpiX;
    impl.dpiY = header->dpiY;
    rep->NSImageRep::setPixelsWide(header->width);
    rep->NSImageRep::setPixelsHigh(header->height);
    rep->NSImageRep::setSize(
        NSMakeSize(pointsFor(header->width, header->dpiX), pointsFor(header->height, header->dpiY)));
    return true;
  }
  if (!impl.ensurePixels()) return false;
  impl.fileOrientation = impl.source->header.orientation = 1;
  // The EXIF orientation is stored for dataOrientationQRX to report; the pixels decoded above are
  // not turned by it.
  if (!impl.exif.empty()) impl.fileOrientation = codecs::exifOrientation(impl.exif);
  rep->NSImageRep::setPixelsWide(impl.layout.width);
  rep->NSImageRep::setPixelsHigh(impl.layout.height);
  rep->NSImageRep::setSize(
      NSMakeSize(pointsFor(impl.layout.width, impl.dpiX), pointsFor(impl.layout.height, impl.dpiY)));
  return true;
}

// The reps of every page of bitmap data, autoreleased; empty when none.
NSMutableArray* bitmapsOfData(NSData* data, bool allPages) {
  // Starts empty and stays so for null, empty or unrecognised data, so callers get an array in
  // each case and need no null test.
  NSMutableArray* reps = NSMutableArray::array();
  if (!data || !data->length()) return reps;
  const codecs::ByteView bytes = bytesOf(data);
  const codecs::Format format = codecs::sniff(bytes);
  if (!codecs::isBitmapFormat(format)) return reps;
  std::vector<codecs::HeaderInfo> pages;
  const bool haveHeaders = codecs::readHeaders(format, bytes, pages);
  // Without headers the number of pages is not known yet, so one page is tried and the rest follow
  // from its metadata below.
  const size_t count = haveHeaders ? (allPages ? pages.size() : 1) : 1;
  for (size_t i = 0; i < count; ++i) {
    NSRef<NSBitmapImageRep> rep = NSRef<NSBitmapImageRep>::adopt(NSBitmapImageRep::alloc());
    // The first page that cannot be set up ends the loop and keeps the earlier ones. The failed
    // rep is released by its NSRef.
    if (!setUpFromData(rep.get(), rep->impl(), data, format, uint32_t(i), haveHeaders ? &pages[i] : nullptr))
      break;
    reps->addObject(rep.get());
  }
  if (!haveHeaders && allPages && reps->count() == 1) {
    // Decoded at once: the metadata counts the pages.
    NSBitmapImageRep* first = static_cast<NSBitmapImageRep*>(reps->objectAtIndex(0));
    // Page 0 is in the array already, so a pageCount of 3 adds pages 1 and 2. Each page on this
    // path costs a full decode, and the loop stops at 10000 pages whatever the count claims.
    for (uint32_t page = 1; page < first->impl().meta.pageCount && page < 10000; ++page) {
      NSRef<NSBitmapImageRep> rep = NSRef<NSBitmapImageRep>::adopt(NSBitmapImageRep::alloc());
      if (!setUpFromData(rep.get(), rep->impl(), data, format, page, nullptr)) break;
      reps->addObject(rep.get());
    }
  }
  return reps;
}

}  // namespace

// Sets the receiver up for the first page only. Any failure releases it and returns null, as the
// other inits do.
NSBitmapImageRep* NSBitmapImageRep::initWithData(NSData* data) {
  if (data && data->length()) {
    const codecs::ByteView bytes = bytesOf(data);
    const codecs::Format format = codecs::sniff(bytes);
    std::vector<codecs::HeaderInfo> pages;
    if (codecs::isBitmapFormat(format)) {
      const bool haveHeader = codecs::readHeaders(format, bytes, pages);
      if (setUpFromData(this, *impl_, data, format, 0, haveHeader ? &pages[0] : nullptr)) return this;
    }
  }
  release();
  return nullptr;
}

NSBitmapImageRep* NSBitmapImageRep::imageRepWithData(NSData* data) {
  // The init has already released the object when it returns null, so only a live one is
  // autoreleased.
  NSBitmapImageRep* rep = alloc()->initWithData(data);
  return rep ? rep->autorelease() : nullptr;
}

NSArray* NSBitmapImageRep::imageRepsWithData(NSData* data) {
  return bitmapsOfData(data, true);
}

bool NSBitmapImageRep::canInitWithData(NSData* data) {
  if (!data || !data->length()) return false;
  return codecs::isBitmapFormat(codecs::sniff(bytesOf(data)));
}

NSArray* NSBitmapImageRep::imageUnfilteredTypes() {
  // The pointer to member picks which names are collected, so one function serves both the types
  // and the file extensions.
  return imaging::bitmapFormatNames(&codecs::FormatInfo::types);
}

NSArray* NSBitmapImageRep::imageUnfilteredFileTypes() {
  return imaging::bitmapFormatNames(&codecs::FormatInfo::extensions);
}

NSBitmapImageRep* NSBitmapImageRep::initWithCGImage(CGImageRef image) {
  const size_t w = CGImageGetWidth(image), h = CGImageGetHeight(image);
  // An image mask may report no alpha yet paints with holes, so it is not counted as opaque and
  // gets four samples.
  const CGImageAlphaInfo alpha = CGImageGetAlphaInfo(image);
  const bool opaque =
      !CGImageIsMask(image) && (alpha == kCGImageAlphaNone || alpha == kCGImageAlphaNoneSkipFirst ||
                                alpha == kCGImageAlphaNoneSkipLast);
  // Only opaque monochrome images stay grey. Grey with alpha is drawn into RGBA, since the bitmap
  // made below has either one sample, or three or four colour ones.
  const bool grey =
      opaque && CGColorSpaceGetModel(CGImageGetColorSpace(image)) == kCGColorSpaceModelMonochrome;
  if (!image || !codecs::withinLimit(w, h)) {
    release();
    return nullptr;
  }
  // Opaque colour keeps Core Graphics' padded 32-bit pixel, as Cocoa's does.
  const NSInteger samples = grey ? 1 : opaque ? 3 : 4;
  if (!initWithBitmapDataPlanes(nullptr, NSInteger(w), NSInteger(h), 8, samples, !opaque, false,
                                grey ? NSDeviceWhiteColorSpace : NSDeviceRGBColorSpace, 0, grey ? 8 : 32))
    return nullptr;  // released by the init
  // Core Graphics draws the image (any layout, masks, decode arrays) into
  // the bitmap's own memory.
  // A profiled image keeps its colours: it is drawn into a context of its
  // own space, and the bitmap keeps the profile.
  imaging::Layout& l = impl_->layout;
  CGColorSpaceRef own = CGImageGetColorSpace(image);
  const CGColorSpaceModel model = grey ? kCGColorSpaceModelMonochrome : kCGColorSpaceModelRGB;
  // The image's space is kept only when it has a profile and its model is that of the new bitmap.
  // Others, such as CMYK, are converted to the device space as they are drawn.
  const bool keepsSpace = own && !own->isDevice() && own->profile() && CGColorSpaceGetModel(own) == model;
  // The stored profile and the context's space have to agree: the first says what the pixels mean,
  // the second decides what drawing writes.
  if (keepsSpace) impl_->icc = own->profile()->icc();
  NSRef<::CGColorSpace> space = keepsSpace
                                    ? NSRef<::CGColorSpace>::retain(own)
                                    : NSRef<::CGColorSpace>::adopt(grey ? CGColorSpaceCreateDeviceGray()
                                                                        : CGColorSpaceCreateDeviceRGB());
  CGContextRef context = CGBitmapContextCreate(impl_->buffer->data(), w, h, 8, l.bytesPerRow, space.get(),
                                               grey     ? kCGImageAlphaNone
                                               : opaque ? kCGImageAlphaNoneSkipLast
                                                        : kCGImageAlphaPremultipliedLast);
  if (!context) {
    release();
    return nullptr;
  }
  // Copy replaces the zeroed pixels, alpha included, instead of blending with them.
  CGContextSetBlendMode(context, kCGBlendModeCopy);
  CGContextDrawImage(context, CGRectMake(0, 0, CGFloat(w), CGFloat(h)), image);
  CGContextRelease(context);
  return this;
}

// Layout.

NSSize NSBitmapImageRep::size() const {
  // Size and pixel counts come from the inherited fields set up at init, so asking for them
  // decodes nothing. The sample and layout getters further down may set off the full decode.
  return NSImageRep::size();
}
NSInteger NSBitmapImageRep::pixelsWide() const {
  return NSImageRep::pixelsWide();
}
NSInteger NSBitmapImageRep::pixelsHigh() const {
  return NSImageRep::pixelsHigh();
}

namespace {

// The layout once decoded; an empty one when the data cannot be decoded.
const imaging::Layout& decodedLayout(NSBitmapImageRep::Impl& impl) {
  // Stands for failure: its samplesPerPixel of zero is what numberOfPlanes, colorSpace and the
  // retagging test. The reference returned otherwise is to a member of the Impl, so it stays valid
  // as long as the rep does.
  static const imaging::Layout none;
  std::lock_guard lock(impl.mutex);
  return impl.ensurePixels() ? impl.layout : none;
}

}  // namespace

NSInteger NSBitmapImageRep::bitsPerSample() const {
  syncFields();
  return bitsPerSample_;
}
NSString* NSBitmapImageRep::colorSpaceName() const {
  syncFields();
  return colorSpaceName_.get();
}
bool NSBitmapImageRep::hasAlpha() const {
  syncFields();
  return hasAlpha_;
}
bool NSBitmapImageRep::isOpaque() const {
  syncFields();
  return opaque_;
}

NSInteger NSBitmapImageRep::bitsPerPixel() const {
  return decodedLayout(*impl_).bitsPerPixel;
}
NSInteger NSBitmapImageRep::bytesPerRow() const {
  return NSInteger(decodedLayout(*impl_).bytesPerRow);
}
NSInteger NSBitmapImageRep::bytesPerPlane() const {
  return NSInteger(decodedLayout(*impl_).bytesPerPlane());
}
NSInteger NSBitmapImageRep::samplesPerPixel() const {
  return decodedLayout(*impl_).samplesPerPixel;
}
bool NSBitmapImageRep::isPlanar() const {
  return decodedLayout(*impl_).planar;
}
NSInteger NSBitmapImageRep::numberOfPlanes() const {
  const imaging::Layout& l = decodedLayout(*impl_);
  return l.samplesPerPixel ? l.planeCount() : 0;
}
NSBitmapFormat NSBitmapImageRep::bitmapFormat() const {
  return decodedLayout(*impl_).format;
}

NSColorSpace* NSBitmapImageRep::colorSpace() const {
  const imaging::Layout& l = decodedLayout(*impl_);
  if (!l.samplesPerPixel) return nullptr;
  // What the file says about its colours comes first. If it says nothing, or no NSColorSpace can
  // be made from it, the choice falls to the model, as device or generic space by the rep's colour
  // space name.
  NSRef<::CGColorSpace> file =
      NSRef<::CGColorSpace>::adopt(imaging::fileColorSpace(impl_->icc, impl_->meta, l.model));
  if (file) {
    NSColorSpace* space = NSColorSpace::alloc()->initWithCGColorSpace(file.get());
    if (space) return space->autorelease();
  }
  const bool device = colorSpaceName_ && (colorSpaceName_->isEqual(NSDeviceRGBColorSpace) ||
                                          colorSpaceName_->isEqual(NSDeviceWhiteColorSpace) ||
                                          colorSpaceName_->isEqual(NSDeviceBlackColorSpace));
  switch (l.model) {
    case codecs::ColorModel::grey:
      return device ? NSColorSpace::deviceGrayColorSpace() : NSColorSpace::genericGrayColorSpace();
    case codecs::ColorModel::rgb:
      return device ? NSColorSpace::deviceRGBColorSpace() : NSColorSpace::genericRGBColorSpace();
    case codecs::ColorModel::cmyk:
      return device ? NSColorSpace::deviceCMYKColorSpace() : NSColorSpace::genericCMYKColorSpace();
  }
  return nullptr;
}

// Copies the decoded layout into the inherited NSImageRep fields, once. The getters are const,
// hence the const_cast. After a failed decode the flag stays unset and the fields keep their
// values; later calls return quickly because ensurePixels remembers the failure.
void NSBitmapImageRep::syncFields() const {
  std::lock_guard lock(impl_->mutex);
  if (impl_->fieldsSynced) return;
  if (!impl_->ensurePixels()) return;
  impl_->fieldsSynced = true;
  auto* self = const_cast<NSBitmapImageRep*>(this);
  const imaging::Layout& l = impl_->layout;
  self->bitsPerSample_ = l.bitsPerSample;
  self->hasAlpha_ = l.hasAlpha;
  self->opaque_ = !l.hasAlpha;
  self->NSImageRep::setColorSpaceName(imaging::colorSpaceNameFor(l.model, true));
}

// Pixels.

unsigned char* NSBitmapImageRep::bitmapData() {
  // The buffer is made unshared first and the pointer taken after, so writes cannot reach images
  // already made. pixelsExposed then stays set, because the caller may keep the pointer: later
  // images take a snapshot, and CGImage compares hashes to find writes.
  std::lock_guard lock(impl_->mutex);
  if (!impl_->ensurePixels()) return nullptr;
  impl_->pixelsWillChange();
  impl_->pixelsExposed = true;
  return impl_->plane(0);
}

void NSBitmapImageRep::getBitmapDataPlanes(unsigned char** planes) {
  if (!planes) return;
  std::lock_guard lock(impl_->mutex);
  // All five entries are cleared before decoding, so the caller finds null for planes the bitmap
  // lacks and after a failed decode. The array must have room for five.
  for (int i = 0; i < 5; ++i)
    planes[i] = nullptr;
  if (!impl_->ensurePixels()) return;
  impl_->pixelsWillChange();
  impl_->pixelsExposed = true;
  impl_->planes(planes);
}

namespace {

bool inside(const imaging::Layout& l, NSInteger x, NSInteger y) {
  return x >= 0 && y >= 0 && x < NSInteger(l.width) && y < NSInteger(l.height);
}

// A sample as a fraction of its range (floats as they are).
CGFloat unitValue(const imaging::Layout& l, uint32_t raw) {
  if (l.floating()) {
    float f;
    std::memcpy(&f, &raw, 4);
    return f;
  }
  // An 8-bit sample of 51 gives 51 / 255 = 0.2.
  return CGFloat(raw) / CGFloat((1u << l.bitsPerSample) - 1);
}
uint32_t rawValue(const imaging::Layout& l, CGFloat v) {
  v = std::clamp(v, CGFloat(0), CGFloat(1));
  if (l.floating()) {
    uint32_t raw;
    std::memcpy(&raw, &v, 4);
    return raw;
  }
  // Rounds to the nearest step: 0.5 in 8 bits is 127.5, stored as 128. The clamp above keeps the
  // result within the sample's bits.
  const uint32_t max = (1u << l.bitsPerSample) - 1;
  return uint32_t(std::lround(double(v) * max));
}

}  // namespace

// Undoes the storage form in steps: samples to fractions, division by alpha, then inversion. A
// point outside gives null, where getPixel raises an exception.
NSColor* NSBitmapImageRep::colorAtX(NSInteger x, NSInteger y) {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->ensurePixels() || !inside(impl_->layout, x, y)) return nullptr;
  const imaging::Layout& l = impl_->layout;
  uint8_t* planes[5];
  impl_->planes(planes);
  // With alpha first the colours start at sample 1 and alpha is sample 0; otherwise the colours
  // start at 0 and alpha follows them.
  const uint32_t first = l.alphaFirst() ? 1 : 0;
  const uint32_t colors = l.samplesPerPixel - (l.hasAlpha ? 1 : 0);
  CGFloat c[4] = {0, 0, 0, 0};
  for (uint32_t i = 0; i < colors; ++i)
    c[i] = unitValue(l, imaging::readSample(l, planes, uint32_t(x), uint32_t(y), first + i));
  const CGFloat alpha = l.hasAlpha ? unitValue(l, imaging::readSample(l, planes, uint32_t(x), uint32_t(y),
                                                                      l.alphaFirst() ? 0 : colors))
                                   : 1;
  // A stored 0.25 under an alpha of 0.5 was 0.5 before premultiplying. Rounding can push the
  // quotient past 1, hence the limit, and a fully transparent pixel gives 0 instead of dividing by
  // zero.
  if (l.premultiplied())
    for (uint32_t i = 0; i < colors; ++i)
      c[i] = alpha > 0 ? std::min(CGFloat(1), c[i] / alpha) : 0;
  if (l.inverted) c[0] = 1 - c[0];
  const bool device = colorSpaceName_ && colorSpaceName_->hasPrefix(CFSTR("NSDevice"));
  switch (l.model) {
    case codecs::ColorModel::grey:
      return device ? NSColor::colorWithDeviceWhite(c[0], alpha)
                    : NSColor::colorWithCalibratedWhite(c[0], alpha);
    case codecs::ColorModel::rgb:
      return device ? NSColor::colorWithDeviceRed(c[0], c[1], c[2], alpha)
                    : NSColor::colorWithCalibratedRed(c[0], c[1], c[2], alpha);
    // Each ink is weakened by the black: no cyan with a black of 0.5 gives a red of (1 - 0) * (1 -
    // 0.5) = 0.5.
    case codecs::ColorModel::cmyk:
      // No CMYK colours here: the naive conversion to device RGB.
      return NSColor::colorWithDeviceRed((1 - c[0]) * (1 - c[3]), (1 - c[1]) * (1 - c[3]),
                                         (1 - c[2]) * (1 - c[3]), alpha);
  }
  return nullptr;
}

// The reverse of colorAtX: it inverts first and premultiplies after. Nothing is written, and
// nothing reported, for a null colour, a point outside, undecodable data or a colour that cannot
// be converted.
void NSBitmapImageRep::setColor(NSColor* color, NSInteger x, NSInteger y) {
  std::lock_guard lock(impl_->mutex);
  if (!color || !impl_->ensurePixels() || !inside(impl_->layout, x, y)) return;
  const imaging::Layout& l = impl_->layout;
  CGFloat c[4] = {0, 0, 0, 0}, alpha = color->alphaComponent();
  if (l.model == codecs::ColorModel::grey) {
    NSColor* white = color->colorUsingColorSpaceName(NSCalibratedWhiteColorSpace);
    if (!white) return;
    c[0] = white->whiteComponent();
    if (l.inverted) c[0] = 1 - c[0];
  } else {
    NSColor* rgb = color->colorUsingColorSpaceName(NSCalibratedRGBColorSpace);
    if (!rgb) return;
    rgb->getRed(&c[0], &c[1], &c[2], nullptr);
    if (l.model == codecs::ColorModel::cmyk) {
      // Black takes the part all three inks share. RGB (0.5, 0.25, 0) gives a black of 0.5 and
      // inks of 0, 0.5 and 1. Pure black has k at 1, where the division would be by zero, so its
      // inks are 0.
      const CGFloat k = 1 - std::max({c[0], c[1], c[2]});
      for (int i = 0; i < 3; ++i)
        c[i] = k < 1 ? (1 - c[i] - k) / (1 - k) : 0;
      c[3] = k;
    }
  }
  const uint32_t colors = l.samplesPerPixel - (l.hasAlpha ? 1 : 0);
  if (l.premultiplied())
    for (uint32_t i = 0; i < colors; ++i)
      c[i] *= alpha;
  // Comes after the last early return, so a call that writes nothing keeps the cached images, and
  // before planes(), since the buffer may be replaced here.
  impl_->pixelsWillChange();
  uint8_t* planes[5];
  impl_->planes(planes);
  const uint32_t first = l.alphaFirst() ? 1 : 0;
  for (uint32_t i = 0; i < colors; ++i)
    imaging::writeSample(l, planes, uint32_t(x), uint32_t(y), first + i, rawValue(l, c[i]));
  if (l.hasAlpha)
    imaging::writeSample(l, planes, uint32_t(x), uint32_t(y), l.alphaFirst() ? 0 : colors,
                         rawValue(l, alpha));
}

// Gives the raw samples in stored order, alpha first if the layout has it so, still premultiplied
// and inverted. `pixel` needs room for samplesPerPixel values and is left alone when the data
// cannot be decoded.
void NSBitmapImageRep::getPixel(NSUInteger* pixel, NSInteger x, NSInteger y) {
  std::lock_guard lock(impl_->mutex);
  if (!pixel || !impl_->ensurePixels()) return;
  if (!inside(impl_->layout, x, y))
    NSException::raise(NSRangeException, "-[NSBitmapImageRep getPixel:atX:y:]: pixel (%ld, %ld) out of range",
                       long(x), long(y));
  uint8_t* planes[5];
  impl_->planes(planes);
  for (uint32_t s = 0; s < impl_->layout.samplesPerPixel; ++s)
    pixel[s] = imaging::readSample(impl_->layout, planes, uint32_t(x), uint32_t(y), s);
}

void NSBitmapImageRep::setPixel(const NSUInteger* pixel, NSInteger x, NSInteger y) {
  std::lock_guard lock(impl_->mutex);
  if (!pixel || !impl_->ensurePixels()) return;
  if (!inside(impl_->layout, x, y))
    NSException::raise(NSRangeException, "-[NSBitmapImageRep setPixel:atX:y:]: pixel (%ld, %ld) out of range",
                       long(x), long(y));
  // Samples are written as given, in the order getPixel returns them, with no scaling or
  // premultiplying.
  impl_->pixelsWillChange();
  uint8_t* planes[5];
  impl_->planes(planes);
  for (uint32_t s = 0; s < impl_->layout.samplesPerPixel; ++s)
    imaging::writeSample(impl_->layout, planes, uint32_t(x), uint32_t(y), s, uint32_t(pixel[s]));
}

// Core Graphics images.

namespace {

// Tries to show the pixels directly, and when the layout has no Core Graphics form or the image
// cannot be made, falls back to a converted copy.
NSRef<CGImage> makeFullImage(NSBitmapImageRep::Impl& impl) {
  const imaging::Layout& l = impl.layout;
  CGBitmapInfo info = 0;
  bool grey = false;
  if (cgLayout(l, info, grey)) {
    // Shared while nobody writes through a pointer we handed out;
    // afterwards a snapshot.
    std::shared_ptr<std::vector<uint8_t>> pixels;
    if (!impl.borrowedPlanes && !impl.pixelsExposed) {
      // Sharing costs nothing now; the raised reference count makes pixelsWillChange copy the
      // buffer before a later write.
      pixels = impl.buffer;
    } else {
      // Plane 0 is the whole bitmap here, because cgLayout accepts no planar layout.
      const uint8_t* from = impl.plane(0);
      pixels = std::make_shared<std::vector<uint8_t>>(from, from + l.bytesPerPlane());
    }
    if (NSRef<CGImage> image = imageOver(l, info, grey, sharedProvider(std::move(pixels)),
                                         imaging::fileColorSpace(impl.icc, impl.meta, l.model)))
      return image;
  }
  codecs::Bitmap plain;
  if (!impl.codecBitmap(plain)) return nullptr;
  return imageOfCodecBitmap(std::move(plain));
}

}  // namespace

// The image belongs to the rep and is cached until the pixels change, so a caller who wants to
// keep it must retain it.
CGImageRef NSBitmapImageRep::CGImage() {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->ensurePixels()) return nullptr;
  // Writes through an exposed pointer are not announced, so the contents are hashed on each call
  // and compared with those the image was made from. A cached image always has its hash in that
  // case: exposing the pixels drops any earlier image.
  if (impl_->image && impl_->pixelsExposed && hashPixels(*impl_) != impl_->imageHash) impl_->image.reset();
  if (!impl_->image) {
    impl_->image = makeFullImage(*impl_);
    if (impl_->pixelsExposed) impl_->imageHash = hashPixels(*impl_);
  }
  return impl_->image.get();
}

// Drawing.

namespace {

// The image to draw when `longSide` device pixels are enough for the whole
// bitmap: a reduced-scale decode (where the format's decoder has one) of
// data not yet decoded in full, or
// null to draw the full image.
NSRef<CGImage> scaledImageFor(NSBitmapImageRep::Impl& impl, uint32_t longSide, uint32_t fullLongSide) {
  const codecs::FormatInfo* row = impl.source ? codecs::find(impl.source->format) : nullptr;
  // A reduced decode has to save at least half. With a reducedRoom of 1 and a full long side of
  // 1000, a need of 400 qualifies (800 is within 1000), while 600 does not (1200 is over).
  if (impl.hasPixels || !impl.source || impl.source->decodeFailed || !row || !row->decodesReduced ||
      longSide == 0 || double(longSide) * row->reducedRoom * 2 > fullLongSide)
    return nullptr;
  // A reduced image made earlier serves again while it is large enough, so drawing smaller and
  // smaller decodes only once.
  if (impl.scaledImage && impl.scaledLongSide >= double(longSide) * row->reducedRoom) return impl.scaledImage;
  codecs::DecodeOptions options;
  options.frame = impl.source->frame;
  options.maxPixelSize = longSide;
  codecs::Bitmap b;
  ++gDecodes;
  ++impl.stats.scaledDecodes;
  // A failure here does not set decodeFailed, so the full decode still gets its chance when the
  // caller asks for the full image.
  if (codecs::decode(impl.source->bytes(), b, options) != codecs::Result::ok ||
      imaging::applyOrientation(b, impl.source->orientation) != codecs::Result::ok)
    return nullptr;
  impl.stats.lastWidth = b.width;
  impl.stats.lastHeight = b.height;
  if (std::max(b.width, b.height) >= fullLongSide) {
    // The decoder could not reduce this file (a 16-bit or interlaced PNG):
    // what it gave is the full decode, kept as such rather than made again.
    --impl.stats.scaledDecodes;
    ++impl.stats.fullDecodes;
    impl.orientationApplied = impl.source->orientation > 1;
    // Sets hasPixels, so the CGImage call that follows the null result finds the pixels ready and
    // does not decode again.
    imaging::adoptCodecBitmap(impl, std::move(b));
    return nullptr;
  }
  // The size really produced is kept, not the one asked for, as the reuse test above needs to know
  // what the image holds.
  impl.scaledLongSide = std::max(b.width, b.height);
  impl.scaledImage = imageOfCodecBitmap(std::move(b));
  return impl.scaledImage;
}

// `r` (an NSRect or a CGRect) with its x values times `sx` and its y values
// times `sy`.
template <class Rect>
CGRect scaledRect(const Rect& r, CGFloat sx, CGFloat sy) {
  return CGRectMake(r.origin.x * sx, r.origin.y * sy, r.size.width * sx, r.size.height * sy);
}

}  // namespace

bool NSBitmapImageRep::draw() {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  if (!context) return false;
  // Draws the whole bitmap at its size in points from the origin; the empty source rectangle
  // stands for all of it.
  return drawInRect(NSMakeRect(0, 0, size_.width, size_.height), NSZeroRect, context->compositingOperation(),
                    1, false, nullptr);
}

bool NSBitmapImageRep::drawInRect(NSRect rect, NSRect source, NSCompositingOperation op, CGFloat fraction,
                                  bool respectFlipped, NSDictionary*) {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  if (!context || NSIsEmptyRect(rect)) return false;
  const NSSize own = size_;
  const CGFloat w = CGFloat(pixelsWide_), h = CGFloat(pixelsHigh_);
  // Written as negated comparisons so that a NaN size is refused as well as zero and negative
  // ones. The divisions below rely on it.
  if (!(own.width > 0 && own.height > 0) || !(w > 0 && h > 0)) return false;
  if (NSIsEmptyRect(source)) source = NSMakeRect(0, 0, own.width, own.height);
  // The part in the bitmap's pixels (lower left origin).
  CGRect pixels = scaledRect(source, w / own.width, h / own.height);

  NSRef<::CGImage> image;
  {
    std::lock_guard lock(impl_->mutex);
    CGFloat sx = 1, sy = 1;
    imaging::deviceScale(context->graphicsPort(), sx, sy);
    // Works out how many device pixels the whole bitmap would cover, not just the part drawn. With
    // 1000 pixels across, a part of 500 drawn 100 points wide at a scale of 2 covers 200, so the
    // whole needs 1000 * 200 / 500 = 400.
    const double needX = w * (rect.size.width * sx) / pixels.size.width;
    const double needY = h * (rect.size.height * sy) / pixels.size.height;
    const double need = std::ceil(std::max(needX, needY));
    const uint32_t fullLong = uint32_t(std::max(w, h));
    // Without interpolation a drawing picks source pixels, which a reduced
    // decode (averages) no longer has.
    if (need < fullLong && context->imageInterpolation() != NSImageInterpolationNone)
      image = scaledImageFor(*impl_, uint32_t(std::max(1.0, need)), fullLong);
    // CGImage locks the same mutex again, so the mutex has to be recursive. The extra reference
    // keeps the image alive for the drawing below, which runs after the lock is gone, when another
    // thread may drop the cached one.
    if (!image) image = NSRef<::CGImage>::retain(CGImage());
  }
  if (!image) return false;
  // The image may have other pixels than the bitmap's (a reduced decode, a
  // changed pixelsWide): the part scales with them, by exactly 1 when equal.
  pixels = scaledRect(pixels, CGFloat(CGImageGetWidth(image.get())) / w,
                      CGFloat(CGImageGetHeight(image.get())) / h);
  imaging::drawImage(context, image.get(), rect, pixels, op, fraction,
                     respectFlipped && context->isFlipped());
  return true;
}

// An undecoded bitmap is copied without decoding: the copy gets the source and decodes for itself.
// The cached images, the statistics and pixelsExposed are not carried over, as nobody holds a
// pointer into the copy's pixels.
NSObject* NSBitmapImageRep::copyWithZone(void*) const {
  NSBitmapImageRep* copy = NSBitmapImageRep::alloc();
  copyGeometryTo(copy);
  std::lock_guard lock(impl_->mutex);
  Impl& to = copy->impl();
  const Impl& from = *impl_;
  to.layout = from.layout;
  to.hasPixels = from.hasPixels;
  to.source = from.source;
  to.meta = from.meta;
  to.dpiX = from.dpiX;
  to.dpiY = from.dpiY;
  to.icc = from.icc;
  to.exif = from.exif;
  to.fileOrientation = from.fileOrientation;
  to.orientationApplied = from.orientationApplied;
  to.fieldsSynced = from.fieldsSynced;
  // The dictionary is copied, not shared, so a property set on one bitmap does not show up in the
  // other. mutableCopy returns an owned object, hence adopt.
  if (from.properties)
    to.properties =
        NSRef<NSMutableDictionary>::adopt(static_cast<NSMutableDictionary*>(from.properties->mutableCopy()));
  if (from.hasPixels) {
    // The copy owns its pixels, borrowed or not.
    std::vector<uint8_t> bytes;
    // The planes are joined end to end, the arrangement the init gives its own buffer. The copy
    // leaves borrowedPlanes unset, so it does not depend on the lender's memory.
    for (uint32_t p = 0; p < from.layout.planeCount(); ++p) {
      const uint8_t* plane = from.plane(p);
      bytes.insert(bytes.end(), plane, plane + from.layout.bytesPerPlane());
    }
    to.buffer = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
  }
  return copy;
}

NSBitmapImageRep::DecodeStats NSBitmapImageRep::decodeStats() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->stats;
}

uint64_t NSBitmapImageRep::totalDecodeCount() {
  return gDecodes.load();
}

// Overrides the turn to be applied by a decode still to come. Once there are pixels it does
// nothing, and 1 is not accepted, so it cannot set a bitmap back to upright.
void NSBitmapImageRep::applyOrientationQRX(uint8_t orientation) {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->source || impl_->hasPixels || orientation < 2 || orientation > 8 ||
      impl_->source->orientation == orientation)
    return;
  // Orientations 5 to 8 exchange width and height. The fields change only when one of old and new
  // does so and the other does not: going from 1 to 6 turns 300 by 200 into 200 by 300, while 6 to
  // 8 leaves it.
  const bool swapBefore = impl_->source->orientation >= 5, swapAfter = orientation >= 5;
  impl_->source->orientation = orientation;
  impl_->scaledImage.reset();
  if (swapBefore != swapAfter) {
    std::swap(pixelsWide_, pixelsHigh_);
    std::swap(size_.width, size_.height);
    std::swap(impl_->dpiX, impl_->dpiY);
  }
}

// Reports what the data said, which applyOrientationQRX does not change.
uint8_t NSBitmapImageRep::dataOrientationQRX() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->fileOrientation;
}

void NSBitmapImageRep::getResolutionQRX(double* dpiX, double* dpiY) const {
  std::lock_guard lock(impl_->mutex);
  if (dpiX) *dpiX = impl_->dpiX;
  if (dpiY) *dpiY = impl_->dpiY;
}

bool NSBitmapImageRep::canBeCompressedUsing(NSTIFFCompression compression) {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->ensurePixels()) return false;
  // The check is given a one-pixel bitmap with this one's sample layout, so no pixels are copied.
  // The decode above is still needed, because the layout is not known before it.
  codecs::Bitmap probe;
  const imaging::Layout& l = impl_->layout;
  probe.width = 1;
  probe.height = 1;
  probe.bitsPerSample = uint8_t(l.bitsPerSample);
  probe.samplesPerPixel = uint8_t(l.samplesPerPixel);
  probe.hasAlpha = l.hasAlpha;
  probe.floatingPoint = l.floating();
  probe.planar = l.planar;
  probe.colorModel = l.model;
  return codecs::tiffCompressionFits(probe, uint32_t(compression));
}

void NSBitmapImageRep::getTIFFCompressionTypes(const NSTIFFCompression** list, NSInteger* count) {
  if (list) *list = kCompressions;
  if (count) *count = NSInteger(std::size(kCompressions));
}

// Changes what the samples mean, not the samples. Only a grey or RGB space of the bitmap's own
// model fits; otherwise the result is null. The receiver is decoded first and left as it was, and
// the changes go to an autoreleased copy.
NSBitmapImageRep* NSBitmapImageRep::bitmapImageRepByRetaggingWithColorSpace(NSColorSpace* space) {
  if (!space) return nullptr;
  const imaging::Layout& l = decodedLayout(*impl_);
  if (!l.samplesPerPixel) return nullptr;
  const NSColorSpaceModel model = space->colorSpaceModel();
  const bool fits = (model == NSGrayColorSpaceModel && l.model == codecs::ColorModel::grey) ||
                    (model == NSRGBColorSpaceModel && l.model == codecs::ColorModel::rgb);
  if (!fits) return nullptr;
  NSBitmapImageRep* copy = static_cast<NSBitmapImageRep*>(this->copy());
  // Compared by identity, so only the shared device space objects count as device spaces.
  const bool device =
      space == NSColorSpace::deviceRGBColorSpace() || space == NSColorSpace::deviceGrayColorSpace();
  // The same pixels, now said to be in `space`: its profile replaces
  // whatever the file said.
  {
    std::lock_guard lock(copy->impl_->mutex);
    Impl& to = *copy->impl_;
    to.icc.clear();
    if (NSData* icc = space->ICCProfileData())
      to.icc.assign(static_cast<const uint8_t*>(icc->bytes()),
                    static_cast<const uint8_t*>(icc->bytes()) + icc->length());
    // Colour information from the file's metadata goes too. fileColorSpace is given it along with
    // the profile, and a space without a profile would otherwise leave the old description in
    // force.
    to.meta.srgb = false;
    to.meta.hasChromaticities = false;
    to.meta.gamma = 0;
    to.image.reset();
    to.scaledImage.reset();
  }
  // Has to come before the name is set. For a bitmap whose fields were not synced yet, the next
  // getter would otherwise run it and overwrite the new name with the calibrated one.
  copy->syncFields();
  copy->NSImageRep::setColorSpaceName(imaging::colorSpaceNameFor(l.model, !device));
  return copy->autorelease();
}

// Contexts on bitmaps.

NSGraphicsContext* NSGraphicsContext::graphicsContextWithBitmapImageRep(NSBitmapImageRep* rep) {
  return imaging::bitmapContext(rep, false);
}

namespace imaging {

NSGraphicsContext* bitmapContext(NSBitmapImageRep* rep, bool flipped) {
  if (!rep) return nullptr;
  // Going through bitmapData marks the pixels as exposed. The context writes straight into them,
  // and only the snapshot and hash in CGImage keep images of the bitmap right afterwards.
  unsigned char* data = rep->bitmapData();
  if (!data) return nullptr;
  const Layout& l = rep->impl().layout;
  if (l.planar || l.bitsPerSample != 8 || l.inverted || l.floating()) return nullptr;
  CGBitmapInfo info = 0;
  bool grey = false;
  // Fewer layouts can be drawn into than shown as an image: grey without alpha at 8 bits, or RGB
  // at 32 bits with alpha or padding. Packed 24-bit RGB is refused here although cgLayout accepts
  // it.
  if (l.model == codecs::ColorModel::grey && l.samplesPerPixel == 1 && l.bitsPerPixel == 8) {
    grey = true;
    info = kCGImageAlphaNone;
  } else if (l.model == codecs::ColorModel::rgb && l.bitsPerPixel == 32) {
    if (!cgLayout(l, info, grey)) return nullptr;
  } else {
    return nullptr;
  }
  // Drawing into a profiled bitmap converts into its profile.
  NSRef<::CGColorSpace> space =
      drawingSpace(fileColorSpace(rep->impl().icc, rep->impl().meta, l.model), grey);
  CGContextRef port = CGBitmapContextCreate(data, l.width, l.height, 8, l.bytesPerRow, space.get(), info);
  if (!port) return nullptr;
  NSGraphicsContext* context = NSGraphicsContext::graphicsContextWithGraphicsPort(port, flipped, rep);
  // Balances the Create above, since the NSGraphicsContext now stands for the port.
  CGContextRelease(port);
  return context;
}

}  // namespace imaging
