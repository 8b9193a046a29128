// The picture editor: a host picture's pixels locked and seen as rows of
// 32-bit pixels with a format code, whether the host keeps them in a Core
// Graphics bitmap context (desktop applications) or in a gd true-colour
// image (console and web applications); and the two ways to copy one
// picture into another.
#pragma once

#include <plugin/HostTypes.h>

#include <cstdint>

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

// Format codes: a bitmap context's alpha info masked with 7 (1 to 6), or 8
// for a gd true-colour image.
inline constexpr std::int32_t kPictureFormatGd = 8;

// The application kind, learnt once and never cleared; pictures are only
// ever locked in the form it names.
extern bool IsDesktop;
extern bool IsConsole;

class PictureEditor {
 public:
  PictureEditor() = default;
  PictureEditor(const PictureEditor&) = delete;
  PictureEditor& operator=(const PictureEditor&) = delete;
  virtual ~PictureEditor();

  // Opens the editor on the picture (releasing whatever it held first).
  // allowCopy lets an opaque picture that cannot be locked as a bitmap
  // context be read through a fresh 32-bit copy. False, and the editor
  // empty, when the pixels cannot be reached.
  bool GetPictureEditor(REALpicture picture, bool allowCopy, bool clearCacheOnRelease);
  // Unlocks, clears the cache when asked to, and gives the picture back.
  void Release();

  // Moves to row r (rows past the last wrap to row 0) and column 0.
  void MoveToRow(std::int32_t r);
  std::uint32_t* Row() const { return reinterpret_cast<std::uint32_t*>(rowPointer); }

  // The edited picture with a reference of its own for the caller, its
  // cache cleared (null when empty).
  REALpicture HandOver();

  std::int32_t rowBytes = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t bytesPerPixel = 0;
  std::int32_t format = 0;
  std::uint8_t* rowPointer = nullptr;
  REALpictureDescription description{};
  std::uint8_t* pixels = nullptr;
  std::int32_t x = 0;
  std::int32_t y = 0;
  REALpicture picture = nullptr;
  std::uint8_t** rows = nullptr;
  bool hasAlphaChannel = false;
  bool allowCopy = false;
  bool clearCacheOnRelease = false;
  bool descriptionLocked = false;

 private:
  bool Open(REALpicture picture, bool allowCopy, bool clearCacheOnRelease, bool copyHere);
  void Clear();
  bool OpenBitmapContext(REALpicture picture);
  bool OpenCopy(REALpicture picture);
  bool OpenGd(REALpicture picture);
  void Take(REALpicture picture);
};

// Editors on pictures that are only read, and on pictures that are written.
class PictureReader : public PictureEditor {
 public:
  // Opened with allowCopy true and clearCacheOnRelease false.
  bool Open(REALpicture picture) { return GetPictureEditor(picture, true, false); }
};
class PictureWriter : public PictureEditor {
 public:
  // Opened with allowCopy false and clearCacheOnRelease true.
  bool Open(REALpicture picture) { return GetPictureEditor(picture, false, true); }
};

// The red, green and blue bytes of a 32-bit pixel word in a format, and the
// word of an opaque grey level v.
struct PixelRGB {
  std::uint8_t r, g, b;
};
inline PixelRGB SplitPixel(std::uint32_t word, std::int32_t format) {
  switch (format) {
    case 2:
    case 4:
    case 6:
      return {std::uint8_t(word >> 8), std::uint8_t(word >> 16), std::uint8_t(word >> 24)};
    case kPictureFormatGd:
      return {std::uint8_t(word >> 16), std::uint8_t(word >> 8), std::uint8_t(word)};
    default:
      return {std::uint8_t(word), std::uint8_t(word >> 8), std::uint8_t(word >> 16)};
  }
}
inline std::uint32_t OpaqueGreyPixel(std::uint8_t v, std::int32_t format) {
  const std::uint32_t grey = v * 0x010101u;
  switch (format) {
    case 2:
    case 4:
    case 6:
      return (grey << 8) | 0xFFu;
    case kPictureFormatGd:
      return grey;  // transparency 0: opaque
    default:
      return grey | 0xFF000000u;
  }
}

// Locks the picture's description with a pixel type. Hosts before 2012.0
// keep a lock they refused, so it is given back there; false when refused.
bool LockPictureDescriptionOfType(REALpicture picture, REALpictureDescription* description,
                                  std::int32_t type);
// An integer property of a host object; 0 when it cannot be read.
std::int32_t IntProperty(REALobject object, const char* name);

// The declaration of Graphics.DrawPicture as the plugin loads it.
extern const char* const kDrawPictureDeclaration;

// Draws src into dest through dest's graphics object (DrawPicture), else
// copies it with OwnCopy. True when drawn or copied.
bool GraphicsDrawPicture(REALpicture dest, REALpicture src, std::int32_t x, std::int32_t y, std::int32_t w,
                         std::int32_t h, std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh);
// Copies every row of a gd true-colour picture into another of the same
// size; no scaling (w must be sw and h sh). False when nothing was copied.
bool OwnCopy(REALpicture dest, REALpicture src, std::int32_t x, std::int32_t y, std::int32_t w,
             std::int32_t h, std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh);
