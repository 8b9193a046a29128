// The C++ view of host pictures for tests and tools.
#include "pictures/PictureState.h"

#include <algorithm>

namespace host {

// NewPictureObject hands back an object whose one reference is the caller's; adopt takes that
// reference over without adding another. A refused size gives null to adopt.
ObjectRef NewPicture(std::int32_t width, std::int32_t height) {
  return ObjectRef::adopt(NewPictureObject(width, height, false));
}

ObjectRef NewAlphaPicture(std::int32_t width, std::int32_t height) {
  return ObjectRef::adopt(NewPictureObject(width, height, true));
}

// Goes through PictureOf, not CheckedPicture, so null or a handle of another class gives nullopt
// without the ledger fault CheckedPicture would record.
std::optional<PictureFacts> InspectPicture(REALobject picture) {
  PictureState* p = PictureOf(picture);
  if (!p || !p->hasPixels()) return std::nullopt;
  PictureFacts f;
  f.width = p->width;
  f.height = p->height;
  f.store = p->store();
  f.hasAlphaChannel = p->hasAlphaChannel;
  f.format = p->format;
  f.isMask = p->maskOf != nullptr;
  f.hasMask = static_cast<bool>(p->mask);
  f.locks = p->locks;
  f.cacheClears = p->cacheClears;
  return f;
}

std::optional<RGBA> PicturePixel(REALobject picture, std::int32_t x, std::int32_t y) {
  PictureState* p = PictureOf(picture);
  if (!p || !p->hasPixels() || x < 0 || y < 0 || x >= p->width || y >= p->height) return std::nullopt;
  return ReadPixel(PixelRow(*p, y) + 4 * x, p->format);
}

bool FillPicture(REALobject picture, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                 RGBA colour) {
  PictureState* p = PictureOf(picture);
  if (!p || !p->hasPixels()) return false;
  // Adds in 64 bits, since from 2147483647 with length 1 would overflow an int32; the clamped end
  // is then cut to the picture by FillRect.
  auto end = [](std::int32_t from, std::int32_t length) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::int64_t(from) + length, INT32_MIN, INT32_MAX));
  };
  FillRect(*p, x, y, end(x, w), end(y, h), colour);
  // FillRect leaves cached images alone, so without this call the next draw would show the old
  // pixels.
  PixelsChanged(*p);
  return true;
}

bool RefusePictureLocks(REALobject picture, bool refuse) {
  PictureState* p = PictureOf(picture);
  if (!p) return false;
  // Read by LockPictureDescriptionOfType; LockPictureDescription ignores it.
  p->refusesLocks = refuse;
  return true;
}

// MaskOf locks the mask for its caller, and adopt takes over that lock.
ObjectRef PictureMask(REALobject picture, bool create) {
  return ObjectRef::adopt(MaskOf(picture, create));
}

}  // namespace host
