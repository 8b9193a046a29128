// Host pictures: the record the picture locks fill, and a C++ view of the
// host's pictures for tests and tools (making pictures, reading and writing
// their pixels, looking at their locks, masks and caches).
//
// A desktop application keeps a picture's pixels in a Core Graphics bitmap
// context of 32-bit pixels, row 0 at the top, in the byte order its alpha
// info names (1 to 6; Config chooses the formats). A console or web
// application keeps them in a gd true-colour image: one 32-bit word per
// pixel, blue in bits 0-7, green 8-15, red 16-23 and gd's transparency
// (0 opaque to 127 clear) in bits 24-30.
#pragma once

#include <host/Abi.h>
#include <host/Value.h>

#include <cstdint>
#include <optional>

namespace host {

// Pixel types of a picture description.
inline constexpr std::int32_t kPictureTypeBitmapContext = 8;  // data: a CGContextRef
inline constexpr std::int32_t kPictureTypeGd = 10;            // data: a gdImagePtr

// What "lockPictureDescription" and "REALLockPictureDescription" fill. The
// host writes words 0 to 3 only; the rest is reserved.
struct REALpictureDescription {
  word pictureType;
  void* data;
  word width;
  word height;
  word reserved4;
  word reserved5;
};
static_assert(sizeof(REALpictureDescription) == 6 * sizeof(word));

enum class PictureStore {
  BitmapContext,  // desktop applications
  Gd,             // console and web applications
};

struct PictureFacts {
  std::int32_t width = 0;
  std::int32_t height = 0;
  PictureStore store = PictureStore::BitmapContext;
  bool hasAlphaChannel = false;
  // The bitmap context's alpha info (1 to 6), or 8 for a gd image.
  std::uint32_t format = 0;
  bool isMask = false;            // the mask of another picture
  bool hasMask = false;           // a mask was made for it
  int locks = 0;                  // description locks not yet unlocked
  std::uint64_t cacheClears = 0;  // "REALPictureClearCache" calls
};

// A colour with straight (not premultiplied) alpha.
struct RGBA {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const RGBA&, const RGBA&) = default;
};

// A picture as "newPicture"(width, height, 32) makes it (opaque, white), or
// as New Picture(width, height) does (desktop: with an alpha channel,
// transparent); one reference for the caller. Null for a size below 1 or
// too large to allocate.
ObjectRef NewPicture(std::int32_t width, std::int32_t height);
ObjectRef NewAlphaPicture(std::int32_t width, std::int32_t height);

// Nothing for anything but a picture with pixels.
std::optional<PictureFacts> InspectPicture(REALobject picture);

// One pixel (row 0 at the top) as straight RGBA: premultiplied pixels are
// divided out, opaque formats read alpha 255, gd's transparency t reads as
// alpha 255 - t * 255 / 127 (rounded). Nothing outside the picture.
std::optional<RGBA> PicturePixel(REALobject picture, std::int32_t x, std::int32_t y);
// Writes the colour over the rectangle (cut to the picture) in the
// picture's own format, and drops the picture's drawing cache as a host
// change does. False for anything but a picture with pixels.
bool FillPicture(REALobject picture, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                 RGBA colour);

// From now on every "REALLockPictureDescription" of the picture is refused
// (or granted again), as a host refuses a picture it cannot describe in the
// form asked for. False for anything but a picture.
bool RefusePictureLocks(REALobject picture, bool refuse);

// The picture's mask as "REALGetPictureMask" gives it (one reference).
ObjectRef PictureMask(REALobject picture, bool create);

}  // namespace host
