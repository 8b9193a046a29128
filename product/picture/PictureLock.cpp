// Picture locks.
#include <picture/PictureLock.h>

#include <plugin/Glue.h>

#include <utility>

namespace {

// Takes and gives back the host's lock on a picture's description. Two facts are kept apart:
// picture_ says that a lock is owed back, granted_ that the host accepted the request. Moves empty
// their source, so a lock has one owner to return it.
constexpr double kRefusedLocksReleasedVersion = 2012.0;

}  // namespace

PictureLock PictureLock::Plain(REALpicture picture) {
  PictureLock lock;
  lock.granted_ = REALLockPictureDescription(picture, &lock.description_);
  lock.picture_ = picture;
  return lock;
}

PictureLock PictureLock::OfType(REALpicture picture, std::int32_t type) {
  PictureLock lock;
  if (REALLockPictureDescription(picture, &lock.description_, type)) {
    lock.granted_ = true;
    lock.picture_ = picture;
  } else if (rbversion < kRefusedLocksReleasedVersion) {
    // Done by hand because picture_ is still null here, so the destructor would not give this lock
    // back.
    REALUnlockPictureDescription(picture);
  }
  return lock;
}

PictureLock::PictureLock(PictureLock&& other) noexcept
    : picture_(std::exchange(other.picture_, nullptr)),
      description_(std::exchange(other.description_, {})),
      granted_(std::exchange(other.granted_, false)) {}

PictureLock& PictureLock::operator=(PictureLock&& other) noexcept {
  if (this != &other) {
    // Gives back the lock held so far; once picture_ is overwritten, nothing could return it.
    Unlock();
    picture_ = std::exchange(other.picture_, nullptr);
    description_ = std::exchange(other.description_, {});
    granted_ = std::exchange(other.granted_, false);
  }
  return *this;
}

CGContextRef PictureLock::bitmapContext() const {
  // An unlocked or moved-from lock has pictureType 0 and so yields null.
  if (description_.pictureType != static_cast<REALword>(kPictureTypeBitmapContext)) return nullptr;
  return static_cast<CGContextRef>(description_.data);
}

void PictureLock::Unlock() {
  // picture_ is emptied first, so a second Unlock, or the destructor after one, does nothing.
  if (REALpicture picture = std::exchange(picture_, nullptr)) REALUnlockPictureDescription(picture);
  description_ = {};
  granted_ = false;
}
