// Locks on a host picture's description: the view of its pixels that the
// host fills in and keeps valid until the lock is given back. Every place
// that locks a picture does it through PictureLock, so a lock is given back
// on every path, and exactly once.
#pragma once

#include <plugin/HostTypes.h>

#include <cstdint>

class CGContext;
using CGContextRef = CGContext*;

// What the host fills when it locks a picture. Only words 0 to 3 are read.
struct REALpictureDescription {
  REALword pictureType;  // 8: a bitmap context, 10: a gd image
  void* data;            // the CGContextRef, or the gd image record
  REALword width;        // used for type 10
  REALword height;
  REALword reserved4;
  REALword reserved5;
};
static_assert(sizeof(REALpictureDescription) == 6 * sizeof(REALword));

inline constexpr std::int32_t kPictureTypeBitmapContext = 8;
inline constexpr std::int32_t kPictureTypeGd = 10;

// A lock on one picture's description, given back when the lock goes (or at
// Unlock). It holds no reference to the picture: whoever locks keeps the
// picture alive for as long as the lock.
class PictureLock {
 public:
  PictureLock() = default;
  // The plain form: the host takes this lock whatever it answers, so it is
  // held, and given back, either way.
  static PictureLock Plain(REALpicture picture);
  // The form of a pixel type. Hosts before 2012.0 keep a lock they refuse,
  // so there a refused lock is given back at once; a refused lock is never
  // held.
  static PictureLock OfType(REALpicture picture, std::int32_t type);

  PictureLock(PictureLock&& other) noexcept;
  PictureLock& operator=(PictureLock&& other) noexcept;
  PictureLock(const PictureLock&) = delete;
  PictureLock& operator=(const PictureLock&) = delete;
  ~PictureLock() { Unlock(); }

  // Whether the host granted the description.
  explicit operator bool() const { return granted_; }
  // Whether a lock is held, to be given back.
  bool held() const { return picture_ != nullptr; }
  const REALpictureDescription& description() const { return description_; }
  // The bitmap context the description names; null when it names none.
  CGContextRef bitmapContext() const;

  // Gives the lock back now; nothing when none is held.
  void Unlock();

 private:
  REALpicture picture_ = nullptr;  // set while a lock is held
  REALpictureDescription description_{};
  bool granted_ = false;
};
