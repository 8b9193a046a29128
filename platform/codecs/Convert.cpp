// Conversions between sample layouts. Every sample goes through a 16-bit
// value, so 8 -> 16 -> 8 bits and sub-byte depths come back exactly.
#include "codecs/Convert.h"

#include "codecs/FastConvert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "codecs/ColourConvert.h"

namespace codecs {

namespace {

// One source row as 16-bit samples in storage order, for any depth and
// either plane arrangement.
void readRow(const Bitmap& b, uint32_t y, uint16_t* out) {
  const uint32_t spp = b.samplesPerPixel;
  const uint32_t bits = b.bitsPerSample;
  for (uint32_t plane = 0; plane < b.planeCount(); ++plane) {
    const uint8_t* row = b.row(y, plane);
    const uint32_t perPixel = b.planar ? 1 : spp;
    // A planar row holds one sample per pixel, a meshed one all of them; stride and the start at
    // out + plane interleave the planes again.
    const uint32_t count = b.width * perPixel;
    uint16_t* dst = out + plane;  // planar: sample `plane` of each pixel
    const uint32_t stride = b.planar ? spp : 1;
    for (uint32_t i = 0; i < count; ++i) {
      uint16_t v = 0;
      switch (bits) {
        case 1:
        case 2:
        case 4: {
          uint32_t bit = i * bits;
          uint32_t max = (1u << bits) - 1;
          // The leftmost sample sits in the highest bits. With 4 bits and i = 3, bit is 12, so
          // byte 1 is shifted by 0 and its low nibble is taken.
          uint32_t raw = (row[bit / 8] >> (8 - bits - bit % 8)) & max;
          // 65535 divides evenly by 1, 3 and 15, so the steps are exact: a 2-bit 1 becomes 21845
          // and 3 becomes 65535.
          v = uint16_t(raw * 65535u / max);
          break;
        }
        case 8:
          v = uint16_t(row[i] * 257u);
          break;
        case 16:
          std::memcpy(&v, row + 2 * i, 2);
          break;
        case 32: {
          float f;
          std::memcpy(&f, row + 4 * i, 4);
          // Written as a negated test because comparisons with NaN are false; lround on a NaN
          // would give no usable value.
          if (!(f > 0)) f = 0;  // NaN too
          if (f > 1) f = 1;
          v = uint16_t(std::lround(f * 65535.0f));
          break;
        }
      }
      dst[size_t(i) * stride] = v;
    }
  }
}

uint16_t luminance(uint32_t r, uint32_t g, uint32_t b) {
  // The weights add up to 65536, so white stays 65535, and the sum with its rounding half still
  // fits in 32 bits.
  return uint16_t((r * 19595u + g * 38470u + b * 7471u + 32768u) >> 16);
}

// Colour samples of one pixel from `from` to `to`, 16-bit, alpha apart.
void convertColour(const uint16_t* in, ColorModel from, uint16_t* out, ColorModel to) {
  if (from == to) {
    std::memcpy(out, in, (to == ColorModel::grey ? 1 : to == ColorModel::rgb ? 3 : 4) * 2);
    return;
  }
  uint32_t r = 0, g = 0, b = 0;
  switch (from) {
    case ColorModel::grey:
      r = g = b = in[0];
      break;
    case ColorModel::rgb:
      r = in[0];
      g = in[1];
      b = in[2];
      break;
    case ColorModel::cmyk: {
      uint32_t k = 65535u - in[3];
      r = (65535u - in[0]) * k / 65535u;
      g = (65535u - in[1]) * k / 65535u;
      b = (65535u - in[2]) * k / 65535u;
      break;
    }
  }
  switch (to) {
    case ColorModel::grey:
      out[0] = luminance(r, g, b);
      break;
    case ColorModel::rgb:
      out[0] = uint16_t(r);
      out[1] = uint16_t(g);
      out[2] = uint16_t(b);
      break;
    case ColorModel::cmyk: {
      // The strongest channel sets black, and the inks make up the rest relative to it. For r =
      // 65535 and g = b = 0, mx is 65535, so k and cyan are 0 while magenta and yellow are 65535.
      uint32_t mx = std::max({r, g, b});
      uint32_t k = 65535u - mx;
      for (int i = 0; i < 3; ++i) {
        uint32_t c = i == 0 ? r : i == 1 ? g : b;
        // Black has mx = 0, which must not be divided by; it becomes pure k with no ink in the
        // other three.
        out[i] = mx ? uint16_t((mx - c) * 65535u / mx) : 0;
      }
      out[3] = uint16_t(k);
      break;
    }
  }
}

// What a bitmap says beyond its samples.
void copyDescription(const Bitmap& from, Bitmap& to) {
  to.dpiX = from.dpiX;
  to.dpiY = from.dpiY;
  to.orientation = from.orientation;
  to.iccProfile = from.iccProfile;
  to.exif = from.exif;
  to.meta = from.meta;
}

unsigned modelSamples(ColorModel m) {
  return m == ColorModel::grey ? 1 : m == ColorModel::rgb ? 3 : 4;
}

}  // namespace

bool isPlain(const Bitmap& b, uint8_t bits) {
  return !b.planar && !b.alphaFirst && !b.alphaPremultiplied && !b.floatingPoint && b.bitsPerSample == bits;
}

bool alphaIsOpaque(const Bitmap& b) {
  if (!b.hasAlpha || b.planar || b.floatingPoint || (b.bitsPerSample != 8 && b.bitsPerSample != 16))
    return false;
  const size_t spp = b.samplesPerPixel, first = b.alphaFirst ? 0 : spp - 1;
  for (uint32_t y = 0; y < b.height; ++y) {
    // ANDing the row's alphas keeps the low bits all set only if each sample has them set: 0xFF
    // with 0xFE leaves 0xFE, and the row fails.
    unsigned all = ~0u;  // no early exit inside a row: the loop stays straight
    if (b.bitsPerSample == 8) {
      const uint8_t* row = b.row(y);
      for (size_t i = first; i < b.width * spp; i += spp)
        all &= row[i];
      if ((all & 0xFF) != 0xFF) return false;
    } else {
      const uint8_t* row = b.row(y);
      for (size_t i = first; i < b.width * spp; i += spp) {
        uint16_t v;
        std::memcpy(&v, row + 2 * i, 2);
        all &= v;
      }
      if ((all & 0xFFFF) != 0xFFFF) return false;
    }
  }
  return true;
}

// Tries a row loop first and otherwise takes each pixel through 16 bits: read, split off alpha,
// unpremultiply, change model, then round to the target depth. The result is built in dst and
// moved to out last, so a failure leaves out untouched.
Result convert(const Bitmap& src, const Target& t, Bitmap& out) {
  if (validate(src) != Result::ok || (t.bitsPerSample != 8 && t.bitsPerSample != 16))
    return Result::invalidArgument;
  const ColorModel model = t.model.value_or(src.colorModel);
  // CMYK leaves through its profile, then converts as sRGB.
  if (src.colorModel == ColorModel::cmyk && model != ColorModel::cmyk) {
    Bitmap rgb;
    if (Result r = cmykToRgb(src, rgb); r != Result::ok) return r;
    // The bitmap is RGB by now, so this second call cannot come back to this branch.
    return convert(rgb, t, out);
  }
  const bool alpha = t.alpha == Target::Alpha::add || (t.alpha == Target::Alpha::keep && src.hasAlpha);
  const unsigned colours = modelSamples(model);
  Layout layout{src.width, src.height, t.bitsPerSample, uint8_t(colours + (alpha ? 1 : 0)), alpha,
                model,     false};
  Bitmap dst;
  if (Result r = allocate(dst, layout, UINT64_MAX); r != Result::ok) return r;

  if (model == src.colorModel && t.bitsPerSample == 8) {
    // keep without a source alpha has to become drop, as dst then has no room for an alpha sample.
    // add on a source that has alpha keeps that alpha.
    const fast::AlphaOut mode = t.alpha == Target::Alpha::drop  ? fast::AlphaOut::drop
                                : t.alpha == Target::Alpha::add ? fast::AlphaOut::add
                                : src.hasAlpha                  ? fast::AlphaOut::keep
                                                                : fast::AlphaOut::drop;
    if (fast::RowFunction row = fast::rowFunction(src, mode)) {
      for (uint32_t y = 0; y < src.height; ++y)
        row(src.row(y), dst.row(y), src.width, nullptr);
      copyDescription(src, dst);
      out = std::move(dst);
      return Result::ok;
    }
  }

  const unsigned srcColours = src.colorSamples();
  std::vector<uint16_t> line;
  try {
    // One row buffer serves the whole image; readRow fills it anew each time, so the loop below
    // may change it in place.
    line.resize(size_t(src.width) * src.samplesPerPixel);
  } catch (const std::bad_alloc&) {
    return Result::outOfMemory;
  }
  for (uint32_t y = 0; y < src.height; ++y) {
    readRow(src, y, line.data());
    uint8_t* o8 = dst.row(y);
    uint16_t* o16 = reinterpret_cast<uint16_t*>(o8);
    for (uint32_t x = 0; x < src.width; ++x) {
      uint16_t* px = &line[size_t(x) * src.samplesPerPixel];
      // Opaque unless the source says otherwise, which is what add writes for a source without
      // alpha.
      uint16_t a = 65535;
      uint16_t* colour = px;
      if (src.hasAlpha) {
        if (src.alphaFirst) {
          a = px[0];
          colour = px + 1;
        } else {
          a = px[srcColours];
        }
        if (src.alphaPremultiplied) {
          // Done before the model changes, since convertColour expects unpremultiplied colours.
          // With colour 16448 and a 32896 this gives 32768, about half. The min caps colours
          // larger than their alpha, and alpha 0 gives black samples rather than a division by
          // zero.
          for (unsigned c = 0; c < srcColours; ++c)
            colour[c] = a ? uint16_t(std::min<uint32_t>(65535u, (colour[c] * 65535u + a / 2) / a)) : 0;
        }
      }
      // Room for the largest case, four CMYK samples and alpha.
      uint16_t converted[5];
      convertColour(colour, src.colorModel, converted, model);
      if (alpha) converted[colours] = a;
      for (unsigned c = 0; c < layout.samplesPerPixel; ++c) {
        size_t i = size_t(x) * layout.samplesPerPixel + c;
        // Rounds to the nearest multiple of 257: 385 becomes 1 and 386 becomes 2, while an 8-bit
        // value widened by 257 returns unchanged.
        if (t.bitsPerSample == 8)
          o8[i] = uint8_t((converted[c] + 128u) / 257u);
        else
          o16[i] = converted[c];
      }
    }
  }
  copyDescription(src, dst);
  // A profile describes samples of its own model only.
  if (model != src.colorModel) dst.iccProfile.clear();
  out = std::move(dst);
  return Result::ok;
}

namespace {

// The background in `model`, one byte per colour sample, as the generic
// path rounds it.
void backgroundIn(ColorModel model, Rgb8 bg, uint8_t* out) {
  // Widened to 16 bits because convertColour works there. White ends as 0, 0, 0, 0 in CMYK, and
  // pure red as 76 in grey.
  const uint16_t rgb[3] = {uint16_t(bg.r * 257u), uint16_t(bg.g * 257u), uint16_t(bg.b * 257u)};
  uint16_t inModel[4];
  convertColour(rgb, ColorModel::rgb, inModel, model);
  for (unsigned c = 0; c < modelSamples(model); ++c)
    out[c] = uint8_t((inModel[c] + 128u) / 257u);
}

}  // namespace

// Composites row by row in the source's own colour model, so CMYK is blended as ink values and
// needs no profile.
Result flatten(const Bitmap& src, Bitmap& out, Rgb8 bg) {
  if (validate(src) != Result::ok) return Result::invalidArgument;
  // A layout without a row loop of its own is made plain 8-bit first.
  Bitmap plain;
  // Points at whichever bitmap the row loop will read: the source itself, or its plain copy when
  // the source's layout has no loop.
  const Bitmap* from = &src;
  if (!src.hasAlpha || !fast::rowFunction(src, fast::AlphaOut::flatten)) {
    if (Result r = convert(src, Target{8, std::nullopt, Target::Alpha::keep}, plain); r != Result::ok)
      return r;
    if (!plain.hasAlpha) {  // opaque already
      out = std::move(plain);
      return Result::ok;
    }
    from = &plain;
  }
  const fast::RowFunction row = fast::rowFunction(*from, fast::AlphaOut::flatten);
  if (!row) return Result::invalidArgument;  // plain 8-bit always has one
  uint8_t back[4];
  // Must follow the choice of from, as the row loop expects one background byte for each of its
  // colour samples.
  backgroundIn(from->colorModel, bg, back);
  Bitmap dst;
  Layout layout{from->width, from->height, 8, uint8_t(from->colorSamples()), false, from->colorModel, false};
  if (Result r = allocate(dst, layout, UINT64_MAX); r != Result::ok) return r;
  for (uint32_t y = 0; y < from->height; ++y)
    row(from->row(y), dst.row(y), from->width, back);
  // The colour model has not changed, so the ICC profile still fits and is copied with the rest.
  copyDescription(*from, dst);
  out = std::move(dst);
  return Result::ok;
}

}  // namespace codecs
