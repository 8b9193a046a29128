// Encoding bitmaps: TIFF (one page per bitmap), BMP, GIF, JPEG, PNG and
// JPEG 2000 through the codec layer, with the property keys that apply to
// each type.
#include <AppKit/NSBitmapImageRep.h>
#include <AppKit/NSColor.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>

#include <algorithm>
#include <cmath>

#include "codecs/Convert.h"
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

float factorOption(NSBitmapImageRep::Impl& impl, NSDictionary* given, float fallback) {
  double f = 0;
  if (!numberOption(impl, given, NSImageCompressionFactor, f)) return fallback;
  return float(std::clamp(f, 0.0, 1.0));
}

// The pixels as the encoders take them, with the resolution the size in
// points gives and the profile the properties give.
bool encodable(NSBitmapImageRep* rep, NSDictionary* given, codecs::Bitmap& out) {
  NSBitmapImageRep::Impl& impl = rep->impl();
  if (!impl.codecBitmap(out)) return false;
  const NSSize size = rep->size();
  out.dpiX = size.width > 0 ? 72.0 * out.width / size.width : 72.0;
  out.dpiY = size.height > 0 ? 72.0 * out.height / size.height : 72.0;
  const codecs::ByteView icc = dataOption(impl, given, NSImageColorSyncProfileData);
  if (!icc.empty()) out.iccProfile.assign(icc.begin(), icc.end());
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

NSData* dataOf(const codecs::Bytes& bytes) {
  return bytes.empty() ? nullptr : NSData::dataWithBytes(bytes.data(), bytes.size());
}

NSData* encodeTiffPages(NSArray* reps, NSDictionary* given, bool forceCompression, uint32_t compression,
                        float factor) {
  std::vector<codecs::Bitmap> pages;
  codecs::TiffOptions options;
  options.compression = compression;
  options.factor = factor;
  for (NSUInteger i = 0, n = objc_send(reps, &NSArray::count); i < n; ++i) {
    NSBitmapImageRep* rep = objc_cast<NSBitmapImageRep>(reps->objectAtIndex(i));
    if (!rep) continue;
    codecs::Bitmap page;
    std::lock_guard lock(rep->impl().mutex);
    if (!encodable(rep, given, page)) continue;
    if (!forceCompression && i == 0) {
      double method = 0, f = 0;
      if (numberOption(rep->impl(), given, NSImageCompressionMethod, method) && method > 0 && method < 65536)
        options.compression = uint32_t(method);
      if (numberOption(rep->impl(), given, NSImageCompressionFactor, f))
        options.factor = float(std::clamp(f, 0.0, 1.0));
    }
    pages.push_back(std::move(page));
  }
  if (pages.empty()) return nullptr;
  std::vector<const codecs::Bitmap*> pointers;
  for (const codecs::Bitmap& p : pages)
    pointers.push_back(&p);
  codecs::Bytes out;
  if (codecs::encodeTiff(pointers, out, options) != codecs::Result::ok) return nullptr;
  return dataOf(out);
}

}  // namespace

NSData* NSBitmapImageRep::TIFFRepresentation() {
  return encodeTiffPages(NSArray::arrayWithObject(this), nullptr, false, NSTIFFCompressionNone, 0);
}

NSData* NSBitmapImageRep::TIFFRepresentationUsingCompression(NSTIFFCompression compression, float factor) {
  return encodeTiffPages(NSArray::arrayWithObject(this), nullptr, true, uint32_t(compression), factor);
}

NSData* NSBitmapImageRep::TIFFRepresentationOfImageRepsInArray(NSArray* reps) {
  return encodeTiffPages(reps, nullptr, false, NSTIFFCompressionNone, 0);
}

NSData* NSBitmapImageRep::TIFFRepresentationOfImageRepsInArray(NSArray* reps, NSTIFFCompression compression,
                                                               float factor) {
  return encodeTiffPages(reps, nullptr, true, uint32_t(compression), factor);
}

NSData* NSBitmapImageRep::representationOfImageRepsInArray(NSArray* reps, NSBitmapImageFileType type,
                                                           NSDictionary* properties) {
  if (type == NSTIFFFileType) return encodeTiffPages(reps, properties, false, NSTIFFCompressionNone, 0);
  for (NSUInteger i = 0, n = objc_send(reps, &NSArray::count); i < n; ++i)
    if (NSBitmapImageRep* rep = objc_cast<NSBitmapImageRep>(reps->objectAtIndex(i)))
      return rep->representationUsingType(type, properties);
  return nullptr;
}

NSData* NSBitmapImageRep::representationUsingType(NSBitmapImageFileType type, NSDictionary* properties) {
  if (type == NSTIFFFileType) return encodeTiffPages(NSArray::arrayWithObject(this), properties, false, 1, 0);
  Impl& impl = *impl_;
  std::lock_guard lock(impl.mutex);
  codecs::Bitmap image;
  if (!encodable(this, properties, image)) return nullptr;
  codecs::Bytes out;
  codecs::Result result = codecs::Result::unsupported;
  switch (type) {
    case NSBMPFileType:
      result = codecs::encodeBmp(image, out);
      break;
    case NSGIFFileType: {
      codecs::GifOptions options;
      options.dither = boolOption(impl, properties, NSImageDitherTransparency, true);
      const codecs::ByteView table = dataOption(impl, properties, NSImageRGBColorTable);
      if (table.size() >= 3) options.rgbColorTable = table.first(std::min<size_t>(table.size() / 3, 256) * 3);
      result = codecs::encodeGif(image, out, options);
      break;
    }
    case NSJPEGFileType: {
      if (image.hasAlpha) {
        codecs::Bitmap flat;
        if (codecs::flatten(image, flat, background(impl, properties)) != codecs::Result::ok) return nullptr;
        flat.dpiX = image.dpiX;
        flat.dpiY = image.dpiY;
        image = std::move(flat);
      }
      codecs::JpegOptions options;
      options.compressionFactor = factorOption(impl, properties, options.compressionFactor);
      options.progressive = boolOption(impl, properties, NSImageProgressive, false);
      options.iccProfile = image.iccProfile;
      // The file's own EXIF goes along, unless its orientation was applied
      // to the pixels (it would turn them a second time); given EXIF is
      // written instead: raw bytes as they are, a dictionary (Cocoa's form)
      // as the block it stands for.
      codecs::ByteView exif = dataOption(impl, properties, NSImageEXIFData);
      codecs::Bytes exifFromDictionary;
      if (exif.empty()) {
        NSDictionary* given = objc_cast<NSDictionary>(option(impl, properties, NSImageEXIFData));
        if (given && imaging::exifBlockFromDictionary(given, exifFromDictionary)) exif = exifFromDictionary;
      }
      if (exif.empty() && !impl.orientationApplied) exif = impl.exif;
      options.exif = exif;
      result = codecs::encodeJpeg(image, out, options);
      break;
    }
    case NSPNGFileType: {
      codecs::PngOptions options;
      options.interlaced = boolOption(impl, properties, NSImageInterlaced, false);
      double gamma = 0;
      if (numberOption(impl, properties, NSImageGamma, gamma) && gamma > 0) options.gamma = gamma;
      options.iccProfile = image.iccProfile;
      result = codecs::encodePng(image, out, options);
      break;
    }
    case NSJPEG2000FileType: {
      codecs::Jp2Options options;
      options.compressionFactor = factorOption(impl, properties, 1.0f);
      result = codecs::encodeJp2(image, out, options);
      break;
    }
    default:
      return nullptr;
  }
  return result == codecs::Result::ok ? dataOf(out) : nullptr;
}
