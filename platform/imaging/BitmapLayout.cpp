// Bitmap layouts: which parameter combinations a bitmap can have (Cocoa's
// rules), colour-space names, and sample access at any depth.
#include <AppKit/NSGraphics.h>

#include <cstring>

#include "imaging/BitmapImpl.h"

namespace imaging {

// Both outputs are written only on a match, so a caller's values survive a false return. The black
// names share the grey model with the white ones and differ only in the inverted flag.
bool modelForColorSpaceName(NSString* name, codecs::ColorModel& model, bool& inverted) {
  struct Row {
    NSString* const* name;
    codecs::ColorModel model;
    bool inverted;
  };
  static const Row rows[] = {
      {&NSCalibratedRGBColorSpace, codecs::ColorModel::rgb, false},
      {&NSDeviceRGBColorSpace, codecs::ColorModel::rgb, false},
      {&NSCalibratedWhiteColorSpace, codecs::ColorModel::grey, false},
      {&NSDeviceWhiteColorSpace, codecs::ColorModel::grey, false},
      {&NSCalibratedBlackColorSpace, codecs::ColorModel::grey, true},
      {&NSDeviceBlackColorSpace, codecs::ColorModel::grey, true},
      {&NSDeviceCMYKColorSpace, codecs::ColorModel::cmyk, false},
  };
  if (!name) return false;
  for (const Row& r : rows)
    if (name->isEqual(*r.name)) {
      model = r.model;
      inverted = r.inverted;
      return true;
    }
  return false;
}

// Inversion is not an input, so a bitmap that came in with a black name gets the white one back.
// For CMYK the calibrated flag has no effect.
NSString* colorSpaceNameFor(codecs::ColorModel model, bool calibrated) {
  switch (model) {
    case codecs::ColorModel::grey:
      return calibrated ? NSCalibratedWhiteColorSpace : NSDeviceWhiteColorSpace;
    case codecs::ColorModel::cmyk:
      return NSDeviceCMYKColorSpace;
    case codecs::ColorModel::rgb:
      break;
  }
  return calibrated ? NSCalibratedRGBColorSpace : NSDeviceRGBColorSpace;
}

// Works on the layout in place and in order, each step relying on the checks before it. A false
// return may leave some fields already changed, so the layout must then be dropped.
bool completeLayout(Layout& l, bool bytesPerRowGiven, bool bitsPerPixelGiven) {
  if (l.width < 1 || l.height < 1 || l.samplesPerPixel < 1 || l.samplesPerPixel > 5) return false;
  const uint32_t bps = l.bitsPerSample;
  if (l.floating() ? bps != 32 : (bps != 1 && bps != 2 && bps != 4 && bps != 8 && bps != 16)) return false;
  // The five samples allowed above are the largest case here, CMYK's four colours plus alpha.
  const uint32_t colors = l.samplesPerPixel - (l.hasAlpha ? 1 : 0);
  const uint32_t needed = l.model == codecs::ColorModel::grey  ? 1
                          : l.model == codecs::ColorModel::rgb ? 3
                                                               : 4;
  if (colors != needed) return false;
  // Alpha flags mean nothing without alpha, so they are cleared rather than refused.
  if (!l.hasAlpha) l.format &= ~(NSAlphaFirstBitmapFormat | NSAlphaNonpremultipliedBitmapFormat);
  if (l.format & ~NSBitmapFormat(7)) return false;

  // For meshed 8-bit RGB the minimum is 24: a given 32 passes as a padded pixel, while 28 fails
  // because it is not a multiple of 8. A planar pixel can have no padding.
  const uint32_t minimum = l.planar ? bps : bps * l.samplesPerPixel;
  if (!bitsPerPixelGiven) {
    l.bitsPerPixel = minimum;
  } else if (l.planar ? l.bitsPerPixel != bps : (l.bitsPerPixel < minimum || l.bitsPerPixel % bps != 0)) {
    return false;
  }
  size_t row = 0;
  if (!codecs::rowBytes(l.width, l.bitsPerPixel, row)) return false;
  if (!bytesPerRowGiven) {
    l.bytesPerRow = row;
  } else if (l.bytesPerRow < row) {
    return false;
  }
  // The sizes are multiplied with overflow checks, and all planes together may take at most 2^40
  // bytes.
  size_t plane = 0, total = 0;
  return codecs::checkedMul(l.bytesPerRow, l.height, plane) &&
         codecs::checkedMul(plane, l.planeCount(), total) && total <= (size_t(1) << 40);
}

namespace {

// Where sample s of pixel x lies in its row: the plane and the bit offset.
void locate(const Layout& l, uint32_t x, uint32_t s, uint32_t& plane, size_t& bit) {
  // With 8-bit samples in 32-bit pixels, sample 1 of pixel 2 starts at bit 2 * 32 + 8 = 72, which
  // is byte 9.
  if (l.planar) {
    plane = s;
    bit = size_t(x) * l.bitsPerSample;
  } else {
    plane = 0;
    bit = size_t(x) * l.bitsPerPixel + size_t(s) * l.bitsPerSample;
  }
}

}  // namespace

// Nothing is range-checked here: the coordinates, the sample index and the plane pointers must fit
// a completed layout.
uint32_t readSample(const Layout& l, uint8_t* const* planes, uint32_t x, uint32_t y, uint32_t s) {
  uint32_t plane;
  size_t bit;
  locate(l, x, s, plane, bit);
  const uint8_t* row = planes[plane] + size_t(y) * l.bytesPerRow;
  switch (l.bitsPerSample) {
    case 8:
      return row[bit / 8];
    case 16: {
      uint16_t v;
      // Copied bytewise because a row may start at an odd address; the value keeps the machine's
      // byte order.
      std::memcpy(&v, row + bit / 8, 2);
      return v;
    }
    case 32: {
      uint32_t v;
      std::memcpy(&v, row + bit / 8, 4);
      return v;
    }
    default: {  // 1, 2, 4: the first pixel in the high bits, as TIFF packs them
      // Pixel sizes are multiples of the sample size, so a sample never crosses a byte. A 2-bit
      // sample at bit 10 lies in byte 1 and is shifted down by 8 - 2 - 2 = 4.
      const uint32_t bits = l.bitsPerSample;
      return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
    }
  }
}

void writeSample(const Layout& l, uint8_t* const* planes, uint32_t x, uint32_t y, uint32_t s, uint32_t v) {
  uint32_t plane;
  size_t bit;
  locate(l, x, s, plane, bit);
  uint8_t* row = planes[plane] + size_t(y) * l.bytesPerRow;
  switch (l.bitsPerSample) {
    case 8:
      // Too large a value is cut to its low bits, not clamped: 256 is stored as 0.
      row[bit / 8] = uint8_t(v);
      return;
    case 16: {
      const uint16_t w = uint16_t(v);
      std::memcpy(row + bit / 8, &w, 2);
      return;
    }
    case 32:
      std::memcpy(row + bit / 8, &v, 4);
      return;
    default: {
      const uint32_t bits = l.bitsPerSample;
      const uint32_t shift = 8 - bits - bit % 8;
      const uint32_t mask = ((1u << bits) - 1) << shift;
      // Only the sample's own bits change, since its neighbours share the byte. Excess high bits
      // of the value are masked off so that they cannot spill into them.
      row[bit / 8] = uint8_t((row[bit / 8] & ~mask) | ((v << shift) & mask));
      return;
    }
  }
}

}  // namespace imaging
