// The picture editor: a host picture's pixels locked and seen as rows of
// 32-bit pixels with a format code, whether the host keeps them in a Core
// Graphics bitmap context (desktop applications) or in a gd true-colour
// image (console and web applications); and the two ways to copy one
// picture into another.
#pragma once

#include <picture/PictureLock.h>
#include <plugin/HostRef.h>
#include <plugin/HostTypes.h>

#include <cstdint>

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
  std::uint32_t* Row() const { return reinterpret_cast<std::uint32_t*>(rowPointer_); }

  // The edited picture with a reference of its own for the caller, its
  // cache cleared (null when empty).
  REALpicture HandOver();

  std::int32_t rowBytes() const { return rowBytes_; }
  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  std::int32_t bytesPerPixel() const { return bytesPerPixel_; }
  std::int32_t format() const { return format_; }
  std::uint8_t* rowPointer() const { return rowPointer_; }
  // Row 0 of a bitmap context; of a gd image, the first row in its table.
  std::uint8_t* pixels() const { return pixels_; }
  // The row table of a gd image; null for a bitmap context.
  std::uint8_t* const* rows() const { return rows_; }
  std::int32_t x() const { return x_; }
  std::int32_t y() const { return y_; }
  REALpicture picture() const { return picture_.get(); }
  bool hasAlphaChannel() const { return hasAlphaChannel_; }
  bool descriptionLocked() const { return lock_.held(); }

 private:
  bool Open(REALpicture picture, bool allowCopy, bool clearCacheOnRelease, bool copyHere);
  void Clear();
  bool OpenBitmapContext(REALpicture picture, PictureLock lock);
  bool OpenCopy(REALpicture picture);
  bool OpenGd(REALpicture picture);
  void Take(REALpicture picture, PictureLock lock);

  std::int32_t rowBytes_ = 0;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::int32_t bytesPerPixel_ = 0;
  std::int32_t format_ = 0;
  std::uint8_t* rowPointer_ = nullptr;
  std::uint8_t* pixels_ = nullptr;
  std::int32_t x_ = 0;
  std::int32_t y_ = 0;
  HostObjectRef picture_;
  PictureLock lock_;  // the description, locked for as long as the picture is held
  std::uint8_t** rows_ = nullptr;
  bool hasAlphaChannel_ = false;
  bool allowCopy_ = false;
  bool clearCacheOnRelease_ = false;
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
// The word of an opaque pixel of a colour, and of a grey level v.
inline std::uint32_t OpaquePixel(PixelRGB c, std::int32_t format) {
  switch (format) {
    case 2:
    case 4:
    case 6:
      return 0xFFu | std::uint32_t(c.r) << 8 | std::uint32_t(c.g) << 16 | std::uint32_t(c.b) << 24;
    case kPictureFormatGd:
      return std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b;  // transparency 0: opaque
    default:
      return 0xFF000000u | std::uint32_t(c.b) << 16 | std::uint32_t(c.g) << 8 | c.r;
  }
}
inline std::uint32_t OpaqueGreyPixel(std::uint8_t v, std::int32_t format) {
  return OpaquePixel({v, v, v}, format);
}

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
