/*
 * Takes CMYK pixels to sRGB in two steps: convert() first brings any layout to meshed 16-bit CMYK,
 * then a colour transform writes the RGB samples into a new bitmap. convert() in turn calls
 * cmykToRgb() when CMYK has to leave its model. The result is moved to the caller only at the end,
 * so a failure leaves the output as it was.
 */
#include "codecs/ColourConvert.h"

#include "codecs/Convert.h"
#include "colour/Profile.h"
#include "colour/Transform.h"

namespace codecs {

namespace {
// lcms2 names no 16-bit CMYK with alpha.
constexpr uint32_t kCmykAlpha16 = COLORSPACE_SH(PT_CMYK) | EXTRA_SH(1) | CHANNELS_SH(4) | BYTES_SH(2);
}  // namespace

Result cmykToRgb(const Bitmap& src, Bitmap& out) {
  if (src.colorModel != ColorModel::cmyk) return Result::invalidArgument;
  Bitmap cmyk;
  // No model is named, so convert() stays in CMYK and does not call back here.
  if (Result r = convert(src, Target{16, std::nullopt, Target::Alpha::keep}, cmyk); r != Result::ok) return r;
  colour::ProfileRef profile = src.iccProfile.empty() ? nullptr : colour::Profile::fromICC(src.iccProfile);
  // An embedded profile that cannot be read, or that describes another model, is passed over for
  // the generic one.
  if (!profile || profile->model() != colour::Model::cmyk) profile = colour::Profile::genericCMYK();
  const colour::ProfileRef& srgb = colour::Profile::sRGB();
  if (!profile || !srgb) return Result::unsupported;
  const bool alpha = cmyk.hasAlpha;
  colour::TransformRef transform = colour::transformFor(*profile, *srgb, alpha ? kCmykAlpha16 : TYPE_CMYK_16,
                                                        alpha ? TYPE_RGBA_16 : TYPE_RGB_16);
  if (!transform) return Result::unsupported;

  const Layout layout{cmyk.width, cmyk.height, 16, uint8_t(alpha ? 4 : 3), alpha, ColorModel::rgb, false};
  Bitmap rgb;
  if (Result r = allocate(rgb, layout, UINT64_MAX); r != Result::ok) return r;
  transform->apply(cmyk.pixels.data(), cmyk.bytesPerRow, rgb.pixels.data(), rgb.bytesPerRow, cmyk.width,
                   cmyk.height);
  rgb.dpiX = cmyk.dpiX;
  rgb.dpiY = cmyk.dpiY;
  rgb.orientation = cmyk.orientation;
  rgb.exif = std::move(cmyk.exif);
  rgb.meta = std::move(cmyk.meta);
  // The CMYK profile must not follow the pixels, which are sRGB now.
  rgb.iccProfile = srgb->icc();
  out = std::move(rgb);
  return Result::ok;
}

ByteView profileToWrite(const Bitmap& src, ColorModel written) {
  if (src.colorModel == written) return src.iccProfile;
  if (src.colorModel == ColorModel::cmyk && written == ColorModel::rgb && colour::Profile::sRGB())
    return colour::Profile::sRGB()->icc();
  return {};
}

}  // namespace codecs
