// What an NSBitmapImageRep holds: its pixel layout, its pixels (owned,
// borrowed from the caller, or not yet decoded from encoded data), the
// metadata its file gave, its properties and its Core Graphics caches.
// Shared by the files that implement the class.
#pragma once

#include <AppKit/NSBitmapImageRep.h>
#include <CoreGraphics/CGContext.h>
#include <Foundation/NSDictionary.h>

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "codecs/Codecs.h"

namespace imaging {

// The layout as Cocoa describes it. bitsPerPixel may exceed the samples'
// bits (a padded meshed pixel); planes are bytesPerRow * height bytes each.
struct Layout {
  uint32_t width = 0, height = 0;
  uint32_t bitsPerSample = 8;
  uint32_t samplesPerPixel = 0;
  bool hasAlpha = false;
  bool planar = false;
  NSBitmapFormat format = 0;
  uint32_t bitsPerPixel = 0;
  size_t bytesPerRow = 0;
  codecs::ColorModel model = codecs::ColorModel::rgb;
  bool inverted = false;  // a "black" colour space: 0 is white

  uint32_t planeCount() const { return planar ? samplesPerPixel : 1; }
  size_t bytesPerPlane() const { return bytesPerRow * height; }
  bool premultiplied() const { return hasAlpha && !(format & NSAlphaNonpremultipliedBitmapFormat); }
  bool alphaFirst() const { return hasAlpha && (format & NSAlphaFirstBitmapFormat); }
  bool floating() const { return format & NSFloatingPointSamplesBitmapFormat; }
};

// Checks a layout as initWithBitmapDataPlanes: does and fills in the values
// that 0 asks it to choose. False for a combination no bitmap can have.
bool completeLayout(Layout& l, bool bytesPerRowGiven, bool bitsPerPixelGiven);

// The colour model and inversion a Cocoa colour-space name stands for;
// false for a name that is not one of them.
bool modelForColorSpaceName(NSString* name, codecs::ColorModel& model, bool& inverted);
NSString* colorSpaceNameFor(codecs::ColorModel model, bool calibrated);

// Sample access for any layout: the sample `s` of pixel (x, y), raw (the
// integer as stored, or the float's bits for 32-bit floats).
uint32_t readSample(const Layout& l, uint8_t* const* planes, uint32_t x, uint32_t y, uint32_t s);
void writeSample(const Layout& l, uint8_t* const* planes, uint32_t x, uint32_t y, uint32_t s, uint32_t v);

// The encoded data a bitmap was read from, decoded when first needed.
struct Source {
  NSRef<NSData> data;  // null once a still image without EXIF of its own is decoded
  codecs::Format format = codecs::Format::unknown;
  uint32_t frame = 0;         // GIF frame or TIFF page
  codecs::HeaderInfo header;  // of that page
  uint8_t orientation = 1;    // to apply when decoding (1: as stored)
  bool decodeFailed = false;
  codecs::ByteView bytes() const {
    if (!data) return {};
    return {static_cast<const uint8_t*>(data->bytes()), size_t(data->length())};
  }
};

}  // namespace imaging

struct NSBitmapImageRep::Impl {
  // Guards the lazy decode and the caches: a worker may encode an image
  // while its host thread measures it.
  mutable std::recursive_mutex mutex;

  imaging::Layout layout;
  bool hasPixels = false;     // layout and pixels are valid
  bool fieldsSynced = false;  // the base class's fields describe the pixels
  // Owned pixels (shared with Core Graphics images made while they were
  // not handed out), or the caller's planes.
  std::shared_ptr<std::vector<uint8_t>> buffer;
  uint8_t* borrowed[5] = {};
  bool borrowedPlanes = false;

  std::optional<imaging::Source> source;
  // GIF: where the last decode stopped, so that stepping to the next frame
  // composites that frame alone. A copy starts without it.
  std::unique_ptr<codecs::GifProgress> gifProgress;

  // What the file said.
  codecs::Metadata meta;
  double dpiX = 0, dpiY = 0;
  std::vector<uint8_t> icc;
  std::vector<uint8_t> exif;
  uint8_t fileOrientation = 1;
  bool orientationApplied = false;

  NSRef<NSMutableDictionary> properties;  // what setProperty: stored

  // Core Graphics caches. Once the pixels were handed out writable, the
  // full image is checked against a hash of the pixels before reuse.
  NSRef<::CGImage> image;
  bool pixelsExposed = false;
  size_t imageHash = 0;
  NSRef<::CGImage> scaledImage;  // a reduced-scale decode for drawing
  uint32_t scaledLongSide = 0;

  NSBitmapImageRep::DecodeStats stats;

  uint8_t* plane(uint32_t i) const {
    if (borrowedPlanes) return borrowed[i];
    return buffer ? buffer->data() + size_t(i) * layout.bytesPerPlane() : nullptr;
  }
  void planes(uint8_t** out) const {
    for (uint32_t i = 0; i < 5; ++i)
      out[i] = i < layout.planeCount() ? plane(i) : nullptr;
  }
  // Decodes lazily read data (the mutex held); false when there are no pixels.
  bool ensurePixels();
  // Drops the caches that depend on the pixels (before writing them).
  void pixelsWillChange();
  // The pixels as the codec layer takes them (a copy when the layout is
  // not one it knows: padded pixels, borrowed planes), counted against the
  // decode in progress before the copy is made; false past the limit.
  bool codecBitmap(codecs::Bitmap& out);
};

namespace imaging {
// The pixels lent to the codec layer for one encode, the mutex held, when
// nothing else shares them: the owned buffer moves into the codec bitmap
// and back (its bytes stay where they are, so pointers handed out stay
// good). Otherwise, or for a layout the codecs do not know, a copy.
// Lent or copied, the pixels count against the decode in progress as a
// copy would; ok() is false past the limit.
class LentPixels {
 public:
  LentPixels(NSBitmapImageRep::Impl& impl, codecs::Bitmap& bitmap);
  ~LentPixels();
  LentPixels(const LentPixels&) = delete;
  LentPixels& operator=(const LentPixels&) = delete;
  bool ok() const { return ok_; }

 private:
  NSBitmapImageRep::Impl& impl_;
  codecs::Bitmap& bitmap_;
  bool ok_ = false;
  bool lent_ = false;
  // Pixels of padded bytes are lent squeezed together in place, and spread
  // out again afterwards: their bytes each and the bytes of padding, whose
  // value is `pad_` throughout when `pads_` is empty.
  size_t storedBytes_ = 0, keptBytes_ = 0;
  std::vector<uint8_t> pads_;
  uint8_t pad_ = 0;

  bool squeeze();
  void spread();
};
}  // namespace imaging

namespace imaging {
// The colour space a file's pixels are in: its ICC profile, else a PNG's
// sRGB chunk, else its gamma and chromaticities; null when the file says
// nothing (or says it of another colour model): the pixels are then
// device colour. With a reference for the caller.
CGColorSpaceRef fileColorSpace(std::span<const uint8_t> icc, const codecs::Metadata& meta,
                               codecs::ColorModel model);
inline CGColorSpaceRef fileColorSpace(const codecs::Bitmap& b) {
  return fileColorSpace(b.iccProfile, b.meta, b.colorModel);
}
// The ICC profile an encoder writes for the bitmap's pixels: the file's own
// one, or one that says what the file's sRGB chunk or gamma said.
std::vector<uint8_t> profileForEncoding(const NSBitmapImageRep::Impl& impl);
// After drawing into `rep` through `port`: when an image was converted into
// the context's colour space, the pixels are now in that space, and the rep
// says so (when it said nothing).
void noteDrawnColour(NSBitmapImageRep::Impl& rep, CGContextRef port);
// Makes a bitmap that holds `bitmap` (moved in) with that layout.
void adoptCodecBitmap(NSBitmapImageRep::Impl& impl, codecs::Bitmap&& bitmap);
// The property value the bitmap itself gives for a key (from the file),
// autoreleased; nil when it has none.
NSObject* fileProperty(NSBitmapImageRep::Impl& impl, NSString* key);
// An EXIF dictionary in Cocoa's form (as fileProperty gives it) written back
// as an EXIF block; false when it holds nothing that can be written.
bool exifBlockFromDictionary(NSDictionary* dictionary, codecs::Bytes& out);
}  // namespace imaging
