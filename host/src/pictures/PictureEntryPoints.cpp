// The picture entry points: new pictures, the locks that describe a
// picture's pixels to a plugin, the cache, the graphics object, the mask
// and the Core Graphics image of a picture.
//
// Locks nest; every lock is given back with "unlockPictureDescription", and
// while one is open the picture keeps itself alive, so a lock left open
// shows in the ledger as a picture left alive.
#include "pictures/PictureEntryPoints.h"

#include "pictures/PictureState.h"
#include "runtime/State.h"

namespace host {

namespace {

// Hosts before this version took the lock even when they refused the
// description, so plugins unlock after a refused lock there.
constexpr double kRefusedLocksReleasedVersion = 2012.0;

bool RefusedLocksStay() {
  const std::optional<double>& version = TheState().config.version;
  return !version || *version < kRefusedLocksReleasedVersion;
}

void AddLock(REALobject picture, PictureState& p) {
  if (p.locks++ == 0) LockObject(picture, "lockPictureDescription");
}

std::int32_t NativeType(const PictureState& p) {
  return p.gd ? kPictureTypeGd : kPictureTypeBitmapContext;
}

void Describe(const PictureState& p, REALpictureDescription& d) {
  d.pictureType = static_cast<word>(NativeType(p));
  d.data = p.gd ? static_cast<void*>(p.gd.get()) : static_cast<void*>(p.context.get());
  d.width = static_cast<word>(p.width);
  d.height = static_cast<word>(p.height);
}

}  // namespace

namespace entry {

REALobject NewPicture(std::int32_t width, std::int32_t height, std::int32_t depth) {
  return depth == 32 ? NewPictureObject(width, height, false) : nullptr;
}

// The picture in its own form. The lock is taken whatever the answer, as
// callers of this form unlock after every call.
bool LockPictureDescription(REALobject picture, REALpictureDescription* description) {
  PictureState* p = CheckedPicture(picture, "lockPictureDescription");
  if (!p) return false;
  AddLock(picture, *p);
  if (!description || !p->hasPixels()) return false;
  Describe(*p, *description);
  return true;
}

bool LockPictureDescriptionOfType(REALobject picture, REALpictureDescription* description,
                                  std::int32_t pictureType) {
  PictureState* p = CheckedPicture(picture, "REALLockPictureDescription");
  if (!p) return false;
  if (!description || !p->hasPixels() || p->refusesLocks || pictureType != NativeType(*p)) {
    if (RefusedLocksStay()) AddLock(picture, *p);
    return false;
  }
  Describe(*p, *description);
  AddLock(picture, *p);
  return true;
}

void UnlockPictureDescription(REALobject picture) {
  PictureState* p = CheckedPicture(picture, "unlockPictureDescription");
  if (!p) return;
  if (p->locks == 0) {
    TheState().ledger.fault("unlockPictureDescription: the picture is not locked");
    return;
  }
  // The picture's own reference goes last: it may end the picture.
  if (--p->locks == 0) UnlockObject(picture, "unlockPictureDescription");
}

void PictureClearCache(REALobject picture) {
  PictureState* p = CheckedPicture(picture, "REALPictureClearCache");
  if (!p) return;
  ++p->cacheClears;
  PixelsChanged(*p);
}

REALobject PictureGraphics(REALobject picture) {
  return NewGraphicsObject(picture);
}

REALobject GetPictureMask(REALobject picture, std::uint8_t create) {
  return MaskOf(picture, create != 0);
}

CGImageRef CopyPictureCGImage(REALobject picture) {
  PictureState* p = CheckedPicture(picture, "REALCopyPictureCGImage");
  return p ? CGImageRetain(RenderedImage(*p)) : nullptr;
}

}  // namespace entry

}  // namespace host
