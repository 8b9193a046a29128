// Profiles: reading, building and naming them, and their identity.
#include "colour/Profile.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace colour {

namespace {

// An lcms2 object owned for the length of a scope.
struct CurveDeleter {
  void operator()(cmsToneCurve* c) const { cmsFreeToneCurve(c); }
};
using Curve = std::unique_ptr<cmsToneCurve, CurveDeleter>;
struct HandleDeleter {
  void operator()(void* h) const { cmsCloseProfile(h); }
};
using Handle = std::unique_ptr<void, HandleDeleter>;
struct MluDeleter {
  void operator()(cmsMLU* m) const { cmsMLUfree(m); }
};
struct PipelineDeleter {
  void operator()(cmsPipeline* p) const { cmsPipelineFree(p); }
};
using Pipeline = std::unique_ptr<cmsPipeline, PipelineDeleter>;
struct TransformDeleter {
  void operator()(void* t) const { cmsDeleteTransform(t); }
};
using TransformHandle = std::unique_ptr<void, TransformDeleter>;

// Colour spaces that end up as `other`, Lab for one, are refused by ProfileFactory::make.
Model ModelOf(cmsHPROFILE h) {
  switch (cmsGetColorSpace(h)) {
    case cmsSigGrayData:
      return Model::grey;
    case cmsSigRgbData:
      return Model::rgb;
    case cmsSigCmykData:
      return Model::cmyk;
    default:
      return Model::other;
  }
}

// Has to run before ProfileFactory::make, which fixes the ID and the ICC bytes. A failure here is
// not reported: the profile just goes without this description.
void SetDescription(cmsHPROFILE h, const char* text) {
  std::unique_ptr<cmsMLU, MluDeleter> mlu(cmsMLUalloc(nullptr, 1));
  if (mlu && cmsMLUsetASCII(mlu.get(), "en", "US", text))
    cmsWriteTag(h, cmsSigProfileDescriptionTag, mlu.get());
}

// An all-zero ID field is how an ICC header says that no ID was computed.
bool ZeroId(const uint8_t* id) {
  for (int i = 0; i < 16; ++i)
    if (id[i]) return false;
  return true;
}

}  // namespace

// Makes profiles; the one place that fills one in.
struct ProfileFactory {
  // Takes the handle. `bytes` are the ICC data it was read from, or empty
  // for a profile built here (its bytes are then written out).
  static ProfileRef make(Handle handle, std::vector<uint8_t> bytes) {
    // A null handle is let through to here, so a caller such as sRGB() may pass on a failed
    // creation unchecked.
    if (!handle) return nullptr;
    const Model model = ModelOf(handle.get());
    if (model == Model::other) return nullptr;
    // A borrowed copy: `handle` stays the owner until release() below, so the early returns in
    // between close the profile.
    cmsHPROFILE h = handle.get();
    if (bytes.empty()) {
      // Built here: give it its MD5 before writing it out, so that the same
      // bytes read back carry the same identity.
      if (!cmsMD5computeID(h)) return nullptr;
      // Saved in two passes: with a null buffer lcms2 only reports the length, then it writes into
      // a buffer of that size.
      cmsUInt32Number length = 0;
      if (!cmsSaveProfileToMem(h, nullptr, &length) || length == 0) return nullptr;
      bytes.resize(length);
      if (!cmsSaveProfileToMem(h, bytes.data(), &length)) return nullptr;
    }
    std::shared_ptr<Profile> p(new Profile());
    cmsGetHeaderProfileID(h, p->id_.data());
    if (ZeroId(p->id_.data())) {
      // The file has no ID: the MD5 of the profile as lcms2 reads it.
      if (!cmsMD5computeID(h)) return nullptr;
      cmsGetHeaderProfileID(h, p->id_.data());
    }
    // A longer description is cut to fit, with its terminating zero, in these 256 bytes.
    char text[256] = {};
    cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", text, sizeof text);
    p->description_ = text;
    p->model_ = model;
    p->icc_ = std::move(bytes);
    // From here ~Profile closes the handle. Until this line p->handle_ is null, so the two owners
    // never both close it.
    p->handle_ = handle.release();
    return p;
  }

  static ProfileRef rgb(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve,
                        const char* description) {
    // One curve serves all three channels, so equal R, G and B stay neutral. lcms2 stores its own
    // copy in the profile, and the caller still owns and frees `curve`.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    Handle h(cmsCreateRGBProfile(&white, &primaries, curves));
    if (!h) return nullptr;
    SetDescription(h.get(), description);
    return make(std::move(h), {});
  }

  static ProfileRef grey(cmsToneCurve* curve, const char* description) {
    Handle h(cmsCreateGrayProfile(cmsD50_xyY(), curve));
    if (!h) return nullptr;
    SetDescription(h.get(), description);
    // The empty byte list tells make() to compute the ID and write the ICC data itself.
    return make(std::move(h), {});
  }
};

namespace {

constexpr cmsCIExyY kD65 = {0.3127, 0.3290, 1.0};
constexpr cmsCIExyYTRIPLE kRec709 = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
// The primaries of Apple's generic RGB (the Trinitron phosphors).
constexpr cmsCIExyYTRIPLE kAppleRGB = {{0.625, 0.340, 1.0}, {0.280, 0.595, 1.0}, {0.155, 0.070, 1.0}};

ProfileRef GammaRGB(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries, double gamma,
                    const char* description) {
  Curve curve(cmsBuildGamma(nullptr, gamma));
  return curve ? ProfileFactory::rgb(white, primaries, curve.get(), description) : nullptr;
}

ProfileRef GammaGrey(double gamma, const char* description) {
  Curve curve(cmsBuildGamma(nullptr, gamma));
  return curve ? ProfileFactory::grey(curve.get(), description) : nullptr;
}

// The plain CMYK formula over sRGB, as the built CMYK profile's tables.
struct Cargo {
  // Borrowed from builtCMYK, whose handles must live until the tables have been sampled.
  cmsHTRANSFORM transform;
};

// Fills one node of the CMYK to Lab table: each ink becomes (1 - ink) * (1 - K) in sRGB, which the
// transform takes to Lab. With inks 0, 65535, 65535 and K 0 the colour is 65535, 0, 0, pure red;
// raising K to 32768 lowers the red to 32767. Returning 1 lets the sampling go on.
int CmykToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  const double k = 1 - in[3] / 65535.0;
  cmsUInt16Number rgb[3];
  for (int i = 0; i < 3; ++i)
    rgb[i] = cmsUInt16Number(std::lround((1 - in[i] / 65535.0) * k * 65535.0));
  cmsDoTransform(static_cast<Cargo*>(cargo)->transform, rgb, out, 1);
  return 1;
}

// The way back: K is what the brightest channel lacks, and the other inks are measured against
// that channel. sRGB 30000, 15000, 0 gives m = 30000, so C = 0, M = 32767, Y = 65535 and K =
// 35535. Black has m = 0 and would divide by zero, so it becomes K alone. The product is at most
// 65535 * 65535, which still fits in 32 unsigned bits.
int LabToCmyk(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  cmsUInt16Number rgb[3];
  cmsDoTransform(static_cast<Cargo*>(cargo)->transform, in, rgb, 1);
  const unsigned m = std::max({unsigned(rgb[0]), unsigned(rgb[1]), unsigned(rgb[2])});
  for (int i = 0; i < 3; ++i)
    out[i] = m ? cmsUInt16Number((m - rgb[i]) * 65535u / m) : 0;
  out[3] = cmsUInt16Number(65535u - m);
  return 1;
}

// A table between identity curves: the form a version 4 lutAtoB or lutBtoA
// tag takes.
Pipeline Table(cmsUInt32Number in, cmsUInt32Number out, cmsUInt32Number points, cmsSAMPLER16 sampler,
               Cargo& cargo) {
  Pipeline p(cmsPipelineAlloc(nullptr, in, out));
  if (!p) return nullptr;
  // Null curves give identity stages, and the null table is filled by the sampler below.
  cmsStage* stages[] = {cmsStageAllocToneCurves(nullptr, in, nullptr),
                        cmsStageAllocCLut16bit(nullptr, points, in, out, nullptr),
                        cmsStageAllocToneCurves(nullptr, out, nullptr)};
  bool ok = true;
  // An inserted stage belongs to the pipeline. Once one fails, it and those after it are freed
  // here, since nothing else owns them.
  for (cmsStage* stage : stages) {
    if (ok && stage && cmsPipelineInsertStage(p.get(), cmsAT_END, stage)) continue;
    ok = false;
    if (stage) cmsStageFree(stage);
  }
  // stages[1] is still valid although the pipeline owns it now. The sampler runs once per grid
  // node, all within this call.
  if (!ok || !cmsStageSampleCLut16bit(stages[1], sampler, &cargo, 0)) return nullptr;
  return p;
}

}  // namespace

// Samples the two formulas into tables through sRGB and Lab, then wraps the tables in an output
// profile. Any step that fails gives null, apart from the description.
ProfileRef builtCMYK() {
  Handle lab(cmsCreateLab4Profile(nullptr));
  const ProfileRef& srgb = Profile::sRGB();
  if (!lab || !srgb) return nullptr;
  // NOOPTIMIZE keeps lcms2 from replacing the transform with a precomputed approximation, so the
  // nodes are sampled from the real conversion.
  TransformHandle toLab(cmsCreateTransform(srgb->handle(), TYPE_RGB_16, lab.get(), TYPE_Lab_16,
                                           INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE));
  TransformHandle fromLab(cmsCreateTransform(lab.get(), TYPE_Lab_16, srgb->handle(), TYPE_RGB_16,
                                             INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE));
  if (!toLab || !fromLab) return nullptr;
  Cargo forward{toLab.get()}, backward{fromLab.get()};
  // 9 points on each of 4 inks make 6561 nodes; 17 on each of 3 Lab axes make 4913.
  Pipeline a2b = Table(4, 3, 9, CmykToLab, forward);
  Pipeline b2a = Table(3, 4, 17, LabToCmyk, backward);
  if (!a2b || !b2a) return nullptr;

  Handle h(cmsCreateProfilePlaceholder(nullptr));
  if (!h) return nullptr;
  // Set before the tags are written, because lcms2 picks the form of the table tags by the
  // profile's version.
  cmsSetProfileVersion(h.get(), 4.3);
  cmsSetDeviceClass(h.get(), cmsSigOutputClass);
  cmsSetColorSpace(h.get(), cmsSigCmykData);
  cmsSetPCS(h.get(), cmsSigLabData);
  cmsSetHeaderRenderingIntent(h.get(), INTENT_PERCEPTUAL);
  // lcms2 stores copies of what it is given, so the pipelines can be freed when this function
  // returns.
  if (!cmsWriteTag(h.get(), cmsSigMediaWhitePointTag, cmsD50_XYZ()) ||
      !cmsWriteTag(h.get(), cmsSigAToB0Tag, a2b.get()) || !cmsWriteTag(h.get(), cmsSigBToA0Tag, b2a.get()))
    return nullptr;
  SetDescription(h.get(), "Generic CMYK Profile");
  return ProfileFactory::make(std::move(h), {});
}

std::span<const char* const> cmykProfilePaths() {
  // Ghostscript's data (libgs-common), which the EPS child needs anyway.
  static const char* const paths[] = {
      "/usr/share/color/icc/ghostscript/default_cmyk.icc",
      "/usr/share/color/icc/ghostscript/ps_cmyk.icc",
  };
  return paths;
}

Profile::~Profile() {
  if (handle_) cmsCloseProfile(handle_);
}

// Checks the sizes, opens the data with lcms2 and keeps the caller's bytes unchanged as the
// profile's ICC data.
ProfileRef Profile::fromICC(std::span<const uint8_t> data) {
  // The lower bound also keeps the four size bytes read below in range; the upper one lets the
  // length fit lcms2's 32-bit parameter.
  if (data.size() < 132 || data.size() > UINT32_MAX) return nullptr;
  // The header's own size: a profile cut short is no profile, though lcms2
  // would open it and read the tags that are left.
  const uint32_t declared =
      uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3];
  // Size bytes 00 00 0C 48 declare 3144, so 3000 bytes of data are refused. Extra bytes after the
  // declared end are accepted.
  if (declared > data.size()) return nullptr;
  Handle h(cmsOpenProfileFromMem(data.data(), cmsUInt32Number(data.size())));
  if (!h) return nullptr;
  return ProfileFactory::make(std::move(h), std::vector<uint8_t>(data.begin(), data.end()));
}

ProfileRef Profile::fromGamma(double fileGamma, const Chromaticities* c) {
  // Written as a negation so that NaN, which fails every comparison, is refused too.
  if (!(fileGamma > 0 && fileGamma <= 10)) return nullptr;
  cmsCIExyY white = kD65;
  cmsCIExyYTRIPLE primaries = kRec709;
  if (c) {
    const double values[] = {c->whiteX, c->whiteY, c->redX,  c->redY,
                             c->greenX, c->greenY, c->blueX, c->blueY};
    for (double v : values)
      if (!(v > 0 && v <= 1)) return nullptr;
    white = {c->whiteX, c->whiteY, 1.0};
    primaries = {{c->redX, c->redY, 1.0}, {c->greenX, c->greenY, 1.0}, {c->blueX, c->blueY, 1.0}};
  }
  // The file gamma is the encoding exponent and the profile needs the decoding one: 0.45455 gives
  // about 2.2.
  return GammaRGB(white, primaries, 1 / fileGamma, "PNG gamma and chromaticities");
}

// Made on first use, and the static's initialisation is thread-safe. If it fails the null stays
// for the life of the process, so callers have to check, as builtCMYK does.
const ProfileRef& Profile::sRGB() {
  static const ProfileRef p = [] {
    Handle h(cmsCreate_sRGBProfile());
    if (h) SetDescription(h.get(), "sRGB IEC61966-2.1");
    return ProfileFactory::make(std::move(h), {});
  }();
  return p;
}

const ProfileRef& Profile::genericRGB() {
  static const ProfileRef p = GammaRGB(kD65, kAppleRGB, 1.8, "Generic RGB Profile");
  return p;
}

const ProfileRef& Profile::linearRGB() {
  static const ProfileRef p = GammaRGB(kD65, kRec709, 1.0, "Generic RGB Linear Profile");
  return p;
}

const ProfileRef& Profile::genericGrey() {
  static const ProfileRef p = GammaGrey(1.8, "Generic Gray Profile");
  return p;
}

const ProfileRef& Profile::grey22() {
  static const ProfileRef p = GammaGrey(2.2, "Generic Gray Gamma 2.2 Profile");
  return p;
}

const ProfileRef& Profile::sRGBGrey() {
  static const ProfileRef p = [] {
    // sRGB's curve: the parametric type 4 curve of IEC 61966-2-1.
    const double params[] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    // Above 0.04045 the curve is ((x + 0.055) / 1.055) ^ 2.4, below it x / 12.92; an input of 0.5
    // gives about 0.214.
    Curve curve(cmsBuildParametricToneCurve(nullptr, 4, params));
    ProfileRef made = curve ? ProfileFactory::grey(curve.get(), "sRGB Gray") : nullptr;
    // In RGB form it is sRGB itself.
    if (made) std::call_once(made->rgbOnce_, [&] { made->rgb_ = sRGB(); });
    return made;
  }();
  return p;
}

const ProfileRef& Profile::genericCMYK() {
  static const ProfileRef p = [] {
    for (const char* path : cmykProfilePaths()) {
      std::ifstream in(path, std::ios::binary);
      // A missing file is not an error: it reads as no bytes, which fromICC refuses, and the loop
      // moves on to the next path.
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // fromICC accepts grey and RGB profiles as well, hence the check of the model.
      if (ProfileRef found = fromICC(bytes); found && found->model() == Model::cmyk) return found;
    }
    return builtCMYK();
  }();
  return p;
}

ProfileRef Profile::asRGB() const {
  // shared_from_this needs an object already held by a shared_ptr, which ProfileFactory::make sees
  // to.
  if (model_ != Model::grey) return shared_from_this();
  // Concurrent first calls wait for one conversion and then share it. sRGBGrey() has already used
  // up its flag, so this body does not run for that profile. A failed conversion leaves rgb_ null,
  // and it is not tried again.
  std::call_once(rgbOnce_, [this] {
    auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(handle_, cmsSigGrayTRCTag));
    Curve fallback;
    if (!curve) {
      fallback.reset(cmsBuildGamma(nullptr, 2.2));
      curve = fallback.get();
    }
    if (curve)
      rgb_ = ProfileFactory::rgb(kD65, kRec709, const_cast<cmsToneCurve*>(curve),
                                 (description_ + " (as RGB)").c_str());
  });
  return rgb_;
}

}  // namespace colour
