// The host's pictures inside: the state of a "Picture" object, its two
// pixel stores (a bitmap context for desktop applications, a gd true-colour
// image for console and web ones), the pixel formats, and what drawing a
// picture shows.
#pragma once

#include "objects/HostClasses.h"

#include <host/Pictures.h>

#include <CoreGraphics/CGBitmapContext.h>
#include <Foundation/NSObject.h>

#include "pictures/GdLibrary.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace host {

struct GdImageDelete {
  void operator()(gdImagePtr im) const { gd::Destroy(im); }
};
using GdImage = std::unique_ptr<gdImage, GdImageDelete>;

// The gd store's format code, beside the bitmap contexts' alpha infos 1 to 6.
inline constexpr std::uint32_t kGdFormat = 8;

// A picture holds one store or, until its Constructor has run, none.
struct PictureState {
  NSRef<CGContext> context;
  GdImage gd;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint32_t format = 0;
  bool hasAlphaChannel = false;
  // An opaque desktop picture's mask, once made. The mask points back at its
  // owner without a reference (the owner holds the mask); the owner clears
  // the pointer when it goes.
  ObjectRef mask;
  REALobject maskOf = nullptr;
  // Description locks not yet unlocked. While there is one the picture holds
  // a reference to itself, so its pixels outlive every lock.
  int locks = 0;
  // Tests: every typed description lock of this picture is refused, as a
  // host refuses one it cannot describe.
  bool refusesLocks = false;
  std::uint64_t cacheClears = 0;
  // What drawing the picture shows (its pixels with the mask or alpha
  // applied), made on first use. Like the real host's cache it does not see
  // pixels written through a lock until "REALPictureClearCache".
  NSRef<CGImage> rendered;

  bool hasPixels() const { return context || gd; }
  PictureStore store() const { return gd ? PictureStore::Gd : PictureStore::BitmapContext; }
};

// The state of a picture object; null for anything else (dead or not a picture).
PictureState* PictureOf(REALobject o);
// The same, noting a ledger fault for a handle that is neither null nor a picture.
PictureState* CheckedPicture(REALobject o, const char* who);

// A new picture with pixels in the form the application kind gives, and one
// reference for the caller; null for a refused size.
REALobject NewPictureObject(std::int32_t width, std::int32_t height, bool alpha);
// Gives a picture object made without pixels (New Picture without a
// Constructor yet) its pixels; false for a refused size.
bool MakePixels(PictureState& p, std::int32_t width, std::int32_t height, bool alpha);
// Pixels for the mask of `owner`: its size and format, all black (opaque).
bool MakeMaskPixels(PictureState& mask, const PictureState& owner);

// The mask as "REALGetPictureMask" gives it: one reference for the caller,
// or null (console pictures, alpha pictures, masks, no mask and !create).
REALobject MaskOf(REALobject picture, bool create);

// The host changed the picture's pixels: its cache goes, and so does the
// cache of the picture it is the mask of.
void PixelsChanged(PictureState& p);

// What drawing a desktop picture shows, cached (borrowed); null for gd
// pictures and pictures without pixels.
CGImageRef RenderedImage(PictureState& p);

void RegisterGraphicsClass();
// A new "Graphics" object drawing into the picture, one reference for the
// caller; null for a picture without pixels.
REALobject NewGraphicsObject(REALobject picture);

// Pixel formats. Straight colours of one pixel at `pixel` (4 bytes) in the
// format, and back.
RGBA ReadPixel(const std::uint8_t* pixel, std::uint32_t format);
void WritePixel(std::uint8_t* pixel, std::uint32_t format, RGBA colour);
// Writes the colour over the pixels [left, right) x [top, bottom), cut to
// the picture; the caller says the pixels changed.
void FillRect(PictureState& p, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
              RGBA colour);
// The start of row y of a picture with pixels.
std::uint8_t* PixelRow(const PictureState& p, std::int32_t y);

}  // namespace host
