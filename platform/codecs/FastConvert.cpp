// The row loops behind fast::rowFunction. They reproduce the generic path's
// arithmetic: 8-bit samples come back unchanged through its 16-bit step, and
// unpremultiplying goes through colour/Alpha.h's table, whose rounding of
// c * 255 / a gives what the generic path's 16-bit formula gives for every
// (colour, alpha) pair, so both paths agree to the byte.
#include "codecs/FastConvert.h"

#include "colour/Alpha.h"

namespace codecs::fast {

namespace {

enum class AlphaIn : uint8_t { none, first, last };

template <unsigned Colours, AlphaIn In, bool Premultiplied, AlphaOut Out>
void convertRow(const uint8_t* __restrict in, uint8_t* __restrict out, uint32_t width,
                const uint8_t* __restrict background) {
  constexpr unsigned inStep = Colours + (In == AlphaIn::none ? 0 : 1);
  constexpr bool alphaOut = Out == AlphaOut::keep || Out == AlphaOut::add;
  constexpr unsigned outStep = Colours + (alphaOut ? 1 : 0);
  constexpr unsigned first = In == AlphaIn::first ? 1 : 0;
  for (uint32_t x = 0; x < width; ++x, in += inStep, out += outStep) {
    const uint32_t a = In == AlphaIn::none ? 255u : In == AlphaIn::first ? in[0] : in[Colours];
    if constexpr (Premultiplied || Out == AlphaOut::flatten) {
      if (a == 255) {  // most pixels of most images: the samples as they are
        for (unsigned c = 0; c < Colours; ++c)
          out[c] = in[first + c];
        if constexpr (alphaOut) out[Colours] = 255;
        continue;
      }
    }
    for (unsigned c = 0; c < Colours; ++c) {
      uint32_t v = in[first + c];
      if constexpr (Premultiplied) v = colour::kUnpremultiply[a * 256 + v];
      if constexpr (Out == AlphaOut::flatten) v = (v * a + background[c] * (255u - a) + 127u) / 255u;
      out[c] = uint8_t(v);
    }
    if constexpr (alphaOut) out[Colours] = uint8_t(a);
  }
}

template <unsigned Colours, AlphaIn In, bool Premultiplied>
RowFunction withAlpha(AlphaOut out) {
  switch (out) {
    case AlphaOut::keep:
    case AlphaOut::add:  // the source's own alpha is kept
      return &convertRow<Colours, In, Premultiplied, AlphaOut::keep>;
    case AlphaOut::drop:
      return &convertRow<Colours, In, Premultiplied, AlphaOut::drop>;
    case AlphaOut::flatten:
      return &convertRow<Colours, In, Premultiplied, AlphaOut::flatten>;
  }
  return nullptr;
}

template <unsigned Colours>
RowFunction forColours(const Bitmap& src, AlphaOut out) {
  if (!src.hasAlpha)  // nothing to keep, drop or flatten
    return out == AlphaOut::add ? &convertRow<Colours, AlphaIn::none, false, AlphaOut::add>
                                : &convertRow<Colours, AlphaIn::none, false, AlphaOut::drop>;
  if (src.alphaFirst)
    return src.alphaPremultiplied ? withAlpha<Colours, AlphaIn::first, true>(out)
                                  : withAlpha<Colours, AlphaIn::first, false>(out);
  return src.alphaPremultiplied ? withAlpha<Colours, AlphaIn::last, true>(out)
                                : withAlpha<Colours, AlphaIn::last, false>(out);
}

}  // namespace

RowFunction rowFunction(const Bitmap& src, AlphaOut out) {
  if (src.bitsPerSample != 8 || src.planar || src.floatingPoint) return nullptr;
  const unsigned colours = src.colorSamples();
  switch (src.colorModel) {
    case ColorModel::grey:
      return colours == 1 ? forColours<1>(src, out) : nullptr;
    case ColorModel::rgb:
      return colours == 3 ? forColours<3>(src, out) : nullptr;
    case ColorModel::cmyk:
      return colours == 4 ? forColours<4>(src, out) : nullptr;
  }
  return nullptr;
}

}  // namespace codecs::fast
