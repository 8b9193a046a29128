// Colour profiles on Little CMS 2: the named profiles (sRGB, generic RGB,
// linear RGB, the generic greys, a standard CMYK), profiles read from ICC
// data and profiles built from a PNG's gamma and chromaticities. A profile
// is immutable and shared; two are the same when their ICC bytes hash to
// the same MD5, whatever made them.
//
// Nothing here knows the object runtime: the codec layer converts CMYK
// with it, Core Graphics draws with it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace colour {

enum class Model : uint8_t { grey, rgb, cmyk, other };

class Profile;
using ProfileRef = std::shared_ptr<const Profile>;

// CIE xy chromaticities of the white point and the three primaries, as a
// PNG cHRM chunk gives them.
struct Chromaticities {
  double whiteX, whiteY, redX, redY, greenX, greenY, blueX, blueY;
};

class Profile : public std::enable_shared_from_this<Profile> {
 public:
  using Id = std::array<uint8_t, 16>;

  // Null for data that is not a profile lcms2 can use, or one of a model
  // this layer does not draw (Lab, n-colour).
  static ProfileRef fromICC(std::span<const uint8_t> data);
  // An RGB profile whose transfer curve undoes a PNG file gamma (gAMA, e.g.
  // 0.45455), with sRGB's primaries and white unless `primaries` says
  // otherwise. Null for a gamma outside (0, 10] or primaries that do not
  // make a space.
  static ProfileRef fromGamma(double fileGamma, const Chromaticities* primaries);

  // The named profiles; made once, shared.
  static const ProfileRef& sRGB();
  static const ProfileRef& genericRGB();   // gamma 1.8, Apple's primaries, D65
  static const ProfileRef& linearRGB();    // sRGB's primaries, gamma 1.0
  static const ProfileRef& genericGrey();  // gamma 1.8
  static const ProfileRef& grey22();       // gamma 2.2
  // Grey on sRGB's curve: how device grey draws, so that grey pixels drawn
  // into sRGB (device RGB) come out as they are.
  static const ProfileRef& sRGBGrey();
  // A press CMYK profile: Ghostscript's default when it is installed, or
  // one built here from the plain CMYK formula over sRGB.
  static const ProfileRef& genericCMYK();

  ~Profile();
  Profile(const Profile&) = delete;
  Profile& operator=(const Profile&) = delete;

  Model model() const { return model_; }
  unsigned channels() const { return model_ == Model::grey ? 1 : model_ == Model::rgb ? 3 : 4; }
  const Id& id() const { return id_; }
  const std::vector<uint8_t>& icc() const { return icc_; }
  const std::string& description() const { return description_; }
  bool sameAs(const Profile& other) const { return id_ == other.id_; }
  // The lcms2 handle (cmsHPROFILE); owned by the profile.
  void* handle() const { return handle_; }

  // How pixels of this space are drawn in RGB form: RGB and CMYK profiles
  // are themselves; a grey profile gives an RGB one whose neutral axis has
  // its curve, so grey pixels stored as R = G = B convert as grey.
  ProfileRef asRGB() const;

 private:
  Profile() = default;
  friend struct ProfileFactory;
  void* handle_ = nullptr;
  Model model_ = Model::other;
  Id id_{};
  std::vector<uint8_t> icc_;
  std::string description_;
  mutable std::once_flag rgbOnce_;
  mutable ProfileRef rgb_;  // asRGB() of a grey profile, made on first use
};

// Where the standard CMYK profile is looked for, first to last; the first
// file that reads as a CMYK profile is used.
std::span<const char* const> cmykProfilePaths();
// The CMYK profile built here (what genericCMYK() falls back to).
ProfileRef builtCMYK();

}  // namespace colour
