// Colour spaces over lcms2 profiles. The device and named spaces are
// shared, immortal objects; spaces from ICC data are made per call.
#include <CoreGraphics/CGColorSpace.h>

#include <Foundation/NSData.h>
#include <Foundation/NSString.h>

#include "colour/Profile.h"

#include <cstring>
#include <iterator>
#include <mutex>

using colour::Profile;
using colour::ProfileRef;

namespace {

// A profile of another model becomes unknown, which has zero components, so CGColorCreate refuses
// colours in that space.
CGColorSpaceModel ModelOf(const Profile& p) {
  switch (p.model()) {
    case colour::Model::grey:
      return kCGColorSpaceModelMonochrome;
    case colour::Model::rgb:
      return kCGColorSpaceModelRGB;
    case colour::Model::cmyk:
      return kCGColorSpaceModelCMYK;
    default:
      return kCGColorSpaceModelUnknown;
  }
}

}  // namespace

// All colour spaces in this code are built here. A null profile goes only with a set device flag,
// which description() relies on. The name is null or one of the constants below.
class CGColorSpaceFactory {
 public:
  static CGColorSpace* make(CGColorSpaceModel model, CFStringRef name, bool device, ProfileRef profile) {
    CGColorSpace* s = CGColorSpace::alloc();
    s->model_ = model;
    s->name_ = name;
    s->device_ = device;
    s->profile_ = std::move(profile);
    return s;
  }
  static CGColorSpace* device(CGColorSpaceModel model) {
    // A device space carries no profile; drawingProfile() supplies one when it is needed.
    CGColorSpace* s = make(model, nullptr, true, nullptr);
    // The create functions return this one object on each call, and callers release it each time,
    // so it must not be freed when its count runs down.
    s->makeImmortal();
    return s;
  }
  // Null when the profile could not be made.
  static CGColorSpace* named(CFStringRef name, const ProfileRef& profile) {
    if (!profile) return nullptr;
    CGColorSpace* s = make(ModelOf(*profile), name, false, profile);
    s->makeImmortal();
    return s;
  }
};

namespace {

void SetUpCGColorSpace(Class cls) {
  QRXRegisterCFTypeID(cls, kQRXTypeIDCGColorSpace);
}

}  // namespace

OBJC_CLASS_IMPL_SETUP(CGColorSpace, SetUpCGColorSpace)

CGColorSpace::CGColorSpace() = default;
CGColorSpace::~CGColorSpace() = default;

// Lookup compares these by content, so a caller may pass any equal string and not just the
// constant itself.
const CFStringRef kCGColorSpaceGenericRGB = CFSTR("kCGColorSpaceGenericRGB");
const CFStringRef kCGColorSpaceGenericRGBLinear = CFSTR("kCGColorSpaceGenericRGBLinear");
const CFStringRef kCGColorSpaceSRGB = CFSTR("kCGColorSpaceSRGB");
const CFStringRef kCGColorSpaceGenericGray = CFSTR("kCGColorSpaceGenericGray");
const CFStringRef kCGColorSpaceGenericGrayGamma2_2 = CFSTR("kCGColorSpaceGenericGrayGamma2_2");
const CFStringRef kCGColorSpaceGenericCMYK = CFSTR("kCGColorSpaceGenericCMYK");

// Alpha is not counted, so a colour in the space holds one value more. Zero marks a model that
// colours cannot be made in.
size_t CGColorSpace::numberOfComponents() const {
  switch (model_) {
    case kCGColorSpaceModelMonochrome:
      return 1;
    case kCGColorSpaceModelRGB:
    case kCGColorSpaceModelLab:
      return 3;
    case kCGColorSpaceModelCMYK:
      return 4;
    default:
      return 0;
  }
}

// The result is a reference to the member or to what a Profile function returns, so a caller that
// needs it beyond the life of the space must copy it. Without a profile, any model other than
// monochrome and CMYK falls back to sRGB.
const ProfileRef& CGColorSpace::drawingProfile() const {
  if (profile_) return profile_;
  switch (model_) {
    case kCGColorSpaceModelMonochrome:
      return Profile::sRGBGrey();
    case kCGColorSpaceModelCMYK:
      return Profile::genericCMYK();
    default:
      return Profile::sRGB();
  }
}

bool CGColorSpace::isEqual(const NSObject* other) const {
  const CGColorSpace* o = objc_cast<CGColorSpace>(other);
  if (!o) return false;
  if (o == this) return true;
  // A device space equals only a device space of the same model. Device RGB is therefore not equal
  // to the named sRGB space, although drawingProfile() gives it the sRGB profile.
  if (device_ || o->device_) return device_ == o->device_ && model_ == o->model_;
  // Names play no part: a space made from ICC data equals a named one if their profiles are the
  // same.
  return profile_ && o->profile_ && profile_->sameAs(*o->profile_);
}

NSUInteger CGColorSpace::hash() const {
  // Device spaces are equal by model, so the model alone is hashed.
  if (device_ || !profile_) return NSUInteger(model_);
  NSUInteger h = 0;
  // Takes the first bytes of the profile's id. For equal spaces to hash alike, profiles that
  // sameAs() accepts must have the same id, which must be at least as long as an NSUInteger.
  std::memcpy(&h, profile_->id().data(), sizeof h);
  return h;
}

NSString* CGColorSpace::description() const {
  const char* kind = model_ == kCGColorSpaceModelRGB          ? "RGB"
                     : model_ == kCGColorSpaceModelMonochrome ? "Gray"
                     : model_ == kCGColorSpaceModelCMYK       ? "CMYK"
                                                              : "?";
  if (device_) return NSString::stringWithFormat("<CGColorSpace %p> (kCGColorSpaceDevice%s)", this, kind);
  if (name_)
    return NSString::stringWithFormat("<CGColorSpace %p> (kCGColorSpaceICCBased; %s; %@)", this, kind, name_);
  // Only a space that is neither device nor named gets here, and such a space has a profile, so
  // the pointer needs no check.
  return NSString::stringWithFormat("<CGColorSpace %p> (kCGColorSpaceICCBased; %s; %s)", this, kind,
                                    profile_->description().c_str());
}

CFTypeID CGColorSpaceGetTypeID() {
  return kQRXTypeIDCGColorSpace;
}

CGColorSpaceRef CGColorSpaceCreateDeviceRGB() {
  // The static is initialised once, even when several threads make the first call together. Each
  // later call returns the same object.
  static CGColorSpace* const space = CGColorSpaceFactory::device(kCGColorSpaceModelRGB);
  return space;
}

CGColorSpaceRef CGColorSpaceCreateDeviceGray() {
  static CGColorSpace* const space = CGColorSpaceFactory::device(kCGColorSpaceModelMonochrome);
  return space;
}

CGColorSpaceRef CGColorSpaceCreateDeviceCMYK() {
  static CGColorSpace* const space = CGColorSpaceFactory::device(kCGColorSpaceModelCMYK);
  return space;
}

CGColorSpaceRef CGColorSpaceCreateWithName(CFStringRef name) {
  struct Named {
    CFStringRef name;
    // A function instead of a profile, so that filling the table loads nothing; a profile is made
    // only when its name is first asked for.
    const ProfileRef& (*profile)();
  };
  static const Named table[] = {
      {kCGColorSpaceGenericRGB, &Profile::genericRGB},
      {kCGColorSpaceGenericRGBLinear, &Profile::linearRGB},
      {kCGColorSpaceSRGB, &Profile::sRGB},
      {kCGColorSpaceGenericGray, &Profile::genericGrey},
      {kCGColorSpaceGenericGrayGamma2_2, &Profile::grey22},
      {kCGColorSpaceGenericCMYK, &Profile::genericCMYK},
  };
  if (!name) return nullptr;
  for (size_t i = 0; i < std::size(table); ++i) {
    if (!name->isEqualToString(table[i].name)) continue;
    // Each named space is made once, on first use (the CMYK one reads a file).
    static CGColorSpace* spaces[std::size(table)] = {};
    // Each name has its own flag, so making one space does not hold up requests for another. A
    // profile that cannot be made leaves null in spaces[i], and since the call still counts as
    // done, later calls return that null without trying again.
    static std::once_flag once[std::size(table)];
    std::call_once(once[i],
                   [&] { spaces[i] = CGColorSpaceFactory::named(table[i].name, table[i].profile()); });
    return spaces[i];
  }
  // A name that is not in the table gives null, not a default space.
  return nullptr;
}

CGColorSpaceRef CGColorSpaceCreateWithICCData(CFTypeRef data) {
  // An object that is not an NSData casts to null and is refused, as is empty data.
  const auto* bytes = objc_cast<NSData>(static_cast<const NSObject*>(data));
  if (!bytes || !bytes->length()) return nullptr;
  // A failed parse needs no check here, because a null profile is turned into a null space by the
  // function called.
  return QRXColorSpaceCreateWithProfile(
      Profile::fromICC({static_cast<const uint8_t*>(bytes->bytes()), size_t(bytes->length())}));
}

CGColorSpaceRef QRXColorSpaceCreateWithProfile(ProfileRef profile) {
  if (!profile) return nullptr;
  // The model is read in a statement of its own, before the profile is moved. Inside the call
  // below, the move could come first and leave nothing to read.
  const CGColorSpaceModel model = ModelOf(*profile);
  // Unlike the named spaces, this one is not immortal: each call makes a new object whose
  // reference belongs to the caller.
  return CGColorSpaceFactory::make(model, nullptr, false, std::move(profile));
}

CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef space) {
  return objc_retain(space);
}
void CGColorSpaceRelease(CGColorSpaceRef space) {
  objc_release(space);
}

CGColorSpaceModel CGColorSpaceGetModel(CGColorSpaceRef space) {
  return space ? space->model() : kCGColorSpaceModelUnknown;
}

size_t CGColorSpaceGetNumberOfComponents(CGColorSpaceRef space) {
  return objc_send(space, &CGColorSpace::numberOfComponents);
}

CFStringRef CGColorSpaceCopyName(CGColorSpaceRef space) {
  // Device spaces and those made from ICC data have no name, so they give null as well.
  return space ? objc_retain(space->name()) : nullptr;
}

CFDataRef CGColorSpaceCopyICCData(CGColorSpaceRef space) {
  // Device spaces give null, even though drawingProfile() would find a profile for them.
  if (!space || !space->profile()) return nullptr;
  const std::vector<uint8_t>& icc = space->profile()->icc();
  // The bytes are copied, so the data stays valid after the space is gone.
  return NSData::alloc()->initWithBytes(icc.data(), icc.size());
}
