// The colour spaces of bitmaps: what their files said, what encoders write
// for them, and what drawing into them leaves.
#include <CoreGraphics/CGBitmapContext.h>
#include <CoreGraphics/CGContext.h>

#include "colour/Profile.h"
#include "imaging/BitmapImpl.h"

namespace imaging {

namespace {

colour::Model ModelOf(codecs::ColorModel m) {
  switch (m) {
    case codecs::ColorModel::grey:
      return colour::Model::grey;
    case codecs::ColorModel::rgb:
      return colour::Model::rgb;
    case codecs::ColorModel::cmyk:
      return colour::Model::cmyk;
  }
  return colour::Model::other;
}

// The profile the file's description stands for; null for none.
colour::ProfileRef FileProfile(std::span<const uint8_t> icc, const codecs::Metadata& meta,
                               codecs::ColorModel model) {
  colour::ProfileRef p;
  if (!icc.empty()) {
    p = colour::Profile::fromICC(icc);
  } else if (meta.srgb && model == codecs::ColorModel::rgb) {
    p = colour::Profile::sRGB();
  } else if (meta.gamma > 0 && model == codecs::ColorModel::rgb) {
    const auto& c = meta.chromaticities;
    const colour::Chromaticities primaries{c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]};
    p = colour::Profile::fromGamma(meta.gamma, meta.hasChromaticities ? &primaries : nullptr);
    // Primaries that make no space still leave the gamma.
    if (!p && meta.hasChromaticities) p = colour::Profile::fromGamma(meta.gamma, nullptr);
  }
  return p && p->model() == ModelOf(model) ? p : nullptr;
}

}  // namespace

CGColorSpaceRef fileColorSpace(std::span<const uint8_t> icc, const codecs::Metadata& meta,
                               codecs::ColorModel model) {
  const colour::ProfileRef p = FileProfile(icc, meta, model);
  return p ? QRXColorSpaceCreateWithProfile(p) : nullptr;
}

std::vector<uint8_t> profileForEncoding(const NSBitmapImageRep::Impl& impl) {
  if (!impl.icc.empty()) return impl.icc;
  const colour::ProfileRef p = FileProfile({}, impl.meta, impl.layout.model);
  return p ? p->icc() : std::vector<uint8_t>();
}

void noteDrawnColour(NSBitmapImageRep::Impl& rep, CGContextRef port) {
  if (!QRXContextReceivedConvertedColour(port)) return;
  CGColorSpaceRef space = CGBitmapContextGetColorSpace(port);
  if (!space || !rep.icc.empty()) return;
  const colour::ProfileRef& p = space->drawingProfile();
  if (p) rep.icc = p->icc();
}

}  // namespace imaging
