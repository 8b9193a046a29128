// Encoding bitmaps through the format table's encoders (TIFF takes one page
// per bitmap), with the options the property keys give.
#include <AppKit/NSBitmapImageRep.h>
#include <AppKit/NSColor.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "codecs/Convert.h"
#include "codecs/LargeBuffer.h"
#include "imaging/BitmapImpl.h"

namespace {

// A property: the caller's, else the bitmap's own (setProperty:).
NSObject* option(NSBitmapImageRep::Impl& impl, NSDictionary* given, NSString* key) {
  if (NSObject* v = objc_send(given, &NSDictionary::objectForKey, key)) return v;
  return objc_send(impl.properties.get(), &NSDictionary::objectForKey, key);
}

bool numberOption(NSBitmapImageRep::Impl& impl, NSDictionary* given, NSString* key, double& out) {
  NSNumber* n = objc_cast<NSNumber>(option(impl, given, key));
  if (!n) return false;
  out = n->doubleValue();
  return std::isfinite(out);
}

bool boolOption(NSBitmapImageRep::Impl& impl, NSDictionary* given, NSString* key, bool fallback) {
  NSNumber* n = objc_cast<NSNumber>(option(impl, given, key));
  return n ? n->boolValue() : fallback;
}

codecs::ByteView dataOption(NSBitmapImageRep::Impl& impl, NSDictionary* given, NSString* key) {
  NSData* d = objc_cast<NSData>(option(impl, given, key));
  if (!d || !d->length()) return {};
  return {static_cast<const uint8_t*>(d->bytes()), size_t(d->length())};
}

// The resolution the size in points gives and the profile the properties
// give, on the pixels as the encoders take them.
void describeForEncoding(NSBitmapImageRep* rep, NSDictionary* given, codecs::Bitmap& out) {
  NSBitmapImageRep::Impl& impl = rep->impl();
  const NSSize size = rep->size();
  out.dpiX = size.width > 0 ? 72.0 * out.width / size.width : 72.0;
  out.dpiY = size.height > 0 ? 72.0 * out.height / size.height : 72.0;
  const codecs::ByteView icc = dataOption(impl, given, NSImageColorSyncProfileData);
  if (!icc.empty()) out.iccProfile.assign(icc.begin(), icc.end());
}

// A copy of the pixels, described (pages are encoded after their locks
// are let go).
bool encodable(NSBitmapImageRep* rep, NSDictionary* given, codecs::Bitmap& out) {
  // The pixels handed to the encoder count against the encoding's share of
  // the decoded-byte limit, as a decode's buffers do (codecBitmap counts
  // them before it copies).
  if (!rep->impl().codecBitmap(out)) return false;
  describeForEncoding(rep, given, out);
  return true;
}

// What transparency becomes in formats without alpha: the fallback
// background colour, white when none is given.
codecs::Rgb8 background(NSBitmapImageRep::Impl& impl, NSDictionary* given) {
  codecs::Rgb8 rgb;
  NSColor* color = objc_cast<NSColor>(option(impl, given, NSImageFallbackBackgroundColor));
  if (NSColor* c = objc_send(color, &NSColor::colorUsingColorSpaceName, NSCalibratedRGBColorSpace)) {
    CGFloat r = 1, g = 1, b = 1;
    c->getRed(&r, &g, &b, nullptr);
    rgb = {uint8_t(std::lround(r * 255)), uint8_t(std::lround(g * 255)), uint8_t(std::lround(b * 255))};
  }
  return rgb;
}

// The encoded bytes as data, autoreleased, counted against the encoding's
// share of the limit like the pixels; nil when empty or past the limit.
// The data takes the encoder's buffer over rather than a copy of it (room
// it grew into and never touched costs no memory), unless the buffer holds
// more than twice its bytes (an estimate the file came in well under),
// which a copy gives back.
NSData* dataOf(codecs::Bytes&& bytes) {
  if (bytes.empty()) return nullptr;
  const bool adopt = bytes.capacity() / 2 <= bytes.size();
  if (!support::reserveDecodedBytes(uint64_t(bytes.capacity()) + (adopt ? 0 : bytes.size()))) return nullptr;
  if (!adopt) return NSData::dataWithBytes(bytes.data(), bytes.size());
  // The buffer goes with the deallocator, whenever the data lets that go.
  auto owned = std::make_shared<codecs::Bytes>(std::move(bytes));
  uint8_t* data = owned->data();
  const size_t length = owned->size();
  // A large one is kept for the next encoding of about its size.
  return objc_autorelease(NSData::alloc()->initWithBytesNoCopy(
      data, length, [owned = std::move(owned)](void*, NSUInteger) mutable {
        codecs::keepLarge(std::move(*owned));
        owned.reset();
      }));
}

// What the properties (the caller's, else the bitmap's) ask of an encoder.
codecs::EncodeOptions encodeOptions(NSBitmapImageRep::Impl& impl, NSDictionary* given) {
  codecs::EncodeOptions o;
  double method = 0, f = 0, gamma = 0;
  if (numberOption(impl, given, NSImageCompressionMethod, method) && method > 0 && method < 65536)
    o.tiffCompression = uint32_t(method);
  if (numberOption(impl, given, NSImageCompressionFactor, f))
    o.compressionFactor = float(std::clamp(f, 0.0, 1.0));
  o.progressive = boolOption(impl, given, NSImageProgressive, false);
  o.interlaced = boolOption(impl, given, NSImageInterlaced, false);
  if (numberOption(impl, given, NSImageGamma, gamma) && gamma > 0) o.gamma = gamma;
  o.dither = boolOption(impl, given, NSImageDitherTransparency, true);
  const codecs::ByteView table = dataOption(impl, given, NSImageRGBColorTable);
  o.rgbColorTable.assign(table.begin(), table.end());
  // The file's own EXIF goes along, unless its orientation was applied to
  // the pixels (it would turn them a second time); given EXIF is written
  // instead: raw bytes as they are, a dictionary (Cocoa's form) as the block
  // it stands for.
  const codecs::ByteView exif = dataOption(impl, given, NSImageEXIFData);
  o.exif.assign(exif.begin(), exif.end());
  if (o.exif.empty()) {
    NSDictionary* dictionary = objc_cast<NSDictionary>(option(impl, given, NSImageEXIFData));
    if (!dictionary || !imaging::exifBlockFromDictionary(dictionary, o.exif)) o.exif.clear();
  }
  if (o.exif.empty() && !impl.orientationApplied) o.exif = impl.exif;
  o.background = background(impl, given);
  return o;
}

// One bitmap encoded under its lock, its pixels lent to the encoder rather
// than copied. Its properties (under `given`) choose the options, unless
// `fixed` does.
NSData* encodeLent(const codecs::FormatInfo& format, NSBitmapImageRep* rep, NSDictionary* given,
                   const codecs::EncodeOptions* fixed) {
  NSBitmapImageRep::Impl& impl = rep->impl();
  std::lock_guard lock(impl.mutex);
  const support::DecodeScope scope;
  codecs::Bitmap image;
  const imaging::LentPixels lent(impl, image);  // given back before the lock is let go
  // Lent or copied, the pixels count as a copy would (the loan counts them).
  if (!lent.ok()) return nullptr;
  describeForEncoding(rep, given, image);
  const codecs::Bitmap* page = &image;
  codecs::Bytes out;
  if (format.encode({&page, 1}, out, fixed ? *fixed : encodeOptions(impl, given)) != codecs::Result::ok)
    return nullptr;
  return dataOf(std::move(out));
}

// Every bitmap of `reps` as a page of a multi-page format. The first one's
// properties (under `given`) choose the options, unless `fixed` does.
NSData* encodePages(const codecs::FormatInfo& format, NSArray* reps, NSDictionary* given,
                    const codecs::EncodeOptions* fixed) {
  const support::DecodeScope scope;
  // One bitmap, the usual case, is lent; several are copied, each under its
  // own lock, since holding all their locks at once could deadlock.
  if (objc_send(reps, &NSArray::count) == 1)
    if (NSBitmapImageRep* rep = objc_cast<NSBitmapImageRep>(reps->objectAtIndex(0)))
      return encodeLent(format, rep, given, fixed);
  std::vector<codecs::Bitmap> pages;
  codecs::EncodeOptions options = fixed ? *fixed : codecs::EncodeOptions();
  for (NSUInteger i = 0, n = objc_send(reps, &NSArray::count); i < n; ++i) {
    NSBitmapImageRep* rep = objc_cast<NSBitmapImageRep>(reps->objectAtIndex(i));
    if (!rep) continue;
    codecs::Bitmap page;
    std::lock_guard lock(rep->impl().mutex);
    if (!encodable(rep, given, page)) continue;
    if (!fixed && i == 0) options = encodeOptions(rep->impl(), given);
    pages.push_back(std::move(page));
  }
  if (pages.empty()) return nullptr;
  std::vector<const codecs::Bitmap*> pointers;
  for (const codecs::Bitmap& p : pages)
    pointers.push_back(&p);
  codecs::Bytes out;
  if (format.encode(pointers, out, options) != codecs::Result::ok) return nullptr;
  return dataOf(std::move(out));
}

// TIFF with the compression the caller gives, whatever the properties say.
NSData* encodeTiffPages(NSArray* reps, NSTIFFCompression compression, float factor) {
  codecs::EncodeOptions fixed;
  fixed.tiffCompression = uint32_t(compression);
  fixed.compressionFactor = factor;
  return encodePages(*codecs::find(codecs::Format::tiff), reps, nullptr, &fixed);
}

NSData* encodeTiffPages(NSArray* reps) {
  return encodePages(*codecs::find(codecs::Format::tiff), reps, nullptr, nullptr);
}

}  // namespace

NSData* NSBitmapImageRep::TIFFRepresentation() {
  return encodeTiffPages(NSArray::arrayWithObject(this));
}

NSData* NSBitmapImageRep::TIFFRepresentationUsingCompression(NSTIFFCompression compression, float factor) {
  return encodeTiffPages(NSArray::arrayWithObject(this), compression, factor);
}

NSData* NSBitmapImageRep::TIFFRepresentationOfImageRepsInArray(NSArray* reps) {
  return encodeTiffPages(reps);
}

NSData* NSBitmapImageRep::TIFFRepresentationOfImageRepsInArray(NSArray* reps, NSTIFFCompression compression,
                                                               float factor) {
  return encodeTiffPages(reps, compression, factor);
}

NSData* NSBitmapImageRep::representationOfImageRepsInArray(NSArray* reps, NSBitmapImageFileType type,
                                                           NSDictionary* properties) {
  const codecs::FormatInfo* format = codecs::findFileType(type);
  if (format && format->multiPage) return encodePages(*format, reps, properties, nullptr);
  for (NSUInteger i = 0, n = objc_send(reps, &NSArray::count); i < n; ++i)
    if (NSBitmapImageRep* rep = objc_cast<NSBitmapImageRep>(reps->objectAtIndex(i)))
      return rep->representationUsingType(type, properties);
  return nullptr;
}

NSData* NSBitmapImageRep::representationUsingType(NSBitmapImageFileType type, NSDictionary* properties) {
  const codecs::FormatInfo* format = codecs::findFileType(type);
  if (format && format->multiPage)
    return encodePages(*format, NSArray::arrayWithObject(this), properties, nullptr);
  if (!format || !format->encode) return nullptr;
  return encodeLent(*format, this, properties, nullptr);
}
