// The picture editor and the picture copies.
#include <picture/PictureEditor.h>

#include <plugin/Glue.h>

#include <CoreGraphics/CGBitmapContext.h>

// gd's image record is the host's console picture store; only its fields are
// read here (no gd function is called, so the library is not linked).
#include <gd.h>

#include <algorithm>
#include <cstring>
#include <utility>

bool IsDesktop = false;
bool IsConsole = false;

const char* const kDrawPictureDeclaration =
    "DrawPicture(Image as Picture, x as Integer, y as Integer, w as Integer, h as Integer, sx as Integer = "
    "0, "
    "sy as Integer = 0, sw as Integer = -10000, sh as Integer = -10000)";

namespace {

using DrawPictureFn = void (*)(REALgraphics graphics, REALpicture picture, RBInteger x, RBInteger y,
                               RBInteger w, RBInteger h, RBInteger sx, RBInteger sy, RBInteger sw,
                               RBInteger sh);

void DetermineApplicationKind() {
  if (IsDesktop || IsConsole) return;
  const bool desktop = REALGetClassRef("Application") != nullptr;
  const bool web = REALGetClassRef("WebApplication") != nullptr;
  const bool console = REALGetClassRef("ConsoleApplication") != nullptr;
  if (desktop)
    IsDesktop = true;
  else if (web || console)
    IsConsole = true;
}

// A gd record the editor and OwnCopy can use: true colour, with rows.
gdImagePtr TrueColorRecord(const REALpictureDescription& description) {
  if (description.pictureType != static_cast<REALword>(kPictureTypeGd) || !description.data) return nullptr;
  auto* record = static_cast<gdImagePtr>(description.data);
  if (record->pixels || !record->trueColor || !record->tpixels) return nullptr;
  return record;
}

}  // namespace

std::int32_t IntProperty(REALobject object, const char* name) {
  std::int32_t value = 0;
  if (!REALGetPropValueInt32(object, name, &value)) return 0;
  return value;
}

PictureEditor::~PictureEditor() {
  Release();
}

void PictureEditor::Release() {
  lock_.Unlock();
  if (clearCacheOnRelease_ && picture_) REALPictureClearCache(picture_.get());
  picture_.reset();
}

void PictureEditor::Take(REALpicture p, PictureLock lock) {
  picture_ = HostObjectRef::retain(p);
  lock_ = std::move(lock);
}

bool PictureEditor::GetPictureEditor(REALpicture p, bool mayCopy, bool clearCache) {
  return Open(p, mayCopy, clearCache, mayCopy);
}

// `copyHere` limits opening on a copy to one level: the copy itself is
// opened without it, so a fresh picture that cannot be locked either fails.
bool PictureEditor::Open(REALpicture p, bool mayCopy, bool clearCache, bool copyHere) {
  Release();
  Clear();
  if (!p) return false;
  allowCopy_ = mayCopy;
  clearCacheOnRelease_ = clearCache;
  DetermineApplicationKind();
  std::uint8_t alpha = 0;
  if (!REALGetPropValueUInt8(p, "HasAlphaChannel", &alpha)) alpha = 0;
  hasAlphaChannel_ = alpha != 0;
  if (!IsConsole) {
    if (PictureLock lock = PictureLock::OfType(p, kPictureTypeBitmapContext)) {
      IsDesktop = true;
      return OpenBitmapContext(p, std::move(lock));
    }
    if (!hasAlphaChannel_ && copyHere && mayCopy && !clearCache) return OpenCopy(p);
  }
  return OpenGd(p);
}

void PictureEditor::Clear() {
  rowBytes_ = width_ = height_ = bytesPerPixel_ = format_ = x_ = y_ = 0;
  rowPointer_ = pixels_ = nullptr;
  rows_ = nullptr;
  hasAlphaChannel_ = false;
}

// The description is locked as type 8; checks the context and takes its
// pixels, or fails (the lock goes with it).
bool PictureEditor::OpenBitmapContext(REALpicture p, PictureLock lock) {
  CGContextRef context = lock.bitmapContext();
  void* data = context ? CGBitmapContextGetData(context) : nullptr;
  const std::int32_t code = context ? static_cast<std::int32_t>(CGBitmapContextGetAlphaInfo(context) & 7) : 0;
  // Only premultiplied pixels are taken for a picture with an alpha channel.
  const bool formatOk = hasAlphaChannel_ ? (code == 1 || code == 2) : (code >= 1 && code <= 6);
  if (!context || !data || !formatOk || CGBitmapContextGetBitsPerPixel(context) != 32) return false;
  Take(p, std::move(lock));
  format_ = code;
  rowBytes_ = static_cast<std::int32_t>(CGBitmapContextGetBytesPerRow(context));
  pixels_ = rowPointer_ = static_cast<std::uint8_t*>(data);
  bytesPerPixel_ = 4;
  width_ = static_cast<std::int32_t>(CGBitmapContextGetWidth(context));
  height_ = static_cast<std::int32_t>(CGBitmapContextGetHeight(context));
  x_ = y_ = 0;
  return true;
}

// An opaque picture the host would not lock as a bitmap context: read
// through a fresh 32-bit copy drawn by the host.
bool PictureEditor::OpenCopy(REALpicture p) {
  const std::int32_t w = IntProperty(p, "Width");
  const std::int32_t h = IntProperty(p, "Height");
  if (w < 1 || h < 1) return OpenGd(p);
  HostObjectRef copy = HostObjectRef::adopt(REALNewPicture(w, h, 32));
  if (!copy) return OpenGd(p);
  if (HostObjectRef graphics = HostObjectRef::adopt(REALGetPictureGraphics(copy.get()))) {
    if (auto draw =
            reinterpret_cast<DrawPictureFn>(REALLoadObjectMethod(graphics.get(), kDrawPictureDeclaration)))
      draw(graphics.get(), p, 0, 0, w, h, 0, 0, w, h);
    else
      OwnCopy(copy.get(), p, 0, 0, w, h, 0, 0, w, h);
  }
  // The editor takes a reference of its own to the copy.
  return Open(copy.get(), allowCopy_, false, false);
}

bool PictureEditor::OpenGd(REALpicture p) {
  if (IsDesktop) return false;
  PictureLock lock = PictureLock::OfType(p, kPictureTypeGd);
  if (!lock) return false;
  IsConsole = true;
  gdImagePtr record = TrueColorRecord(lock.description());
  if (!record) return false;
  // Never past the record's own rows and columns, whatever the description says.
  const std::int32_t width =
      std::min(static_cast<std::int32_t>(lock.description().width), static_cast<std::int32_t>(record->sx));
  const std::int32_t height =
      std::min(static_cast<std::int32_t>(lock.description().height), static_cast<std::int32_t>(record->sy));
  Take(p, std::move(lock));
  format_ = kPictureFormatGd;
  x_ = y_ = 0;
  width_ = width;
  height_ = height;
  rowBytes_ = width_ * 4;
  bytesPerPixel_ = 4;
  rows_ = reinterpret_cast<std::uint8_t**>(record->tpixels);
  pixels_ = rowPointer_ = rows_[0];
  return true;
}

void PictureEditor::MoveToRow(std::int32_t r) {
  x_ = 0;
  y_ = r;
  if (r >= 0 && r < height_)
    rowPointer_ =
        format_ == kPictureFormatGd ? rows_[r] : pixels_ + static_cast<std::ptrdiff_t>(r) * rowBytes_;
  else
    rowPointer_ = pixels_;
}

REALpicture PictureEditor::HandOver() {
  if (!picture_) return nullptr;
  HostObjectRef handed = picture_;
  REALPictureClearCache(handed.get());
  return handed.release();
}

bool GraphicsDrawPicture(REALpicture dest, REALpicture src, std::int32_t x, std::int32_t y, std::int32_t w,
                         std::int32_t h, std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh) {
  HostObjectRef graphics = HostObjectRef::adopt(REALGetPictureGraphics(dest));
  DrawPictureFn draw = nullptr;
  if (graphics && src)
    draw = reinterpret_cast<DrawPictureFn>(REALLoadObjectMethod(graphics.get(), kDrawPictureDeclaration));
  if (!draw) return OwnCopy(dest, src, x, y, w, h, sx, sy, sw, sh);
  draw(graphics.get(), src, x, y, w, h, sx, sy, sw, sh);
  return true;
}

bool OwnCopy(REALpicture dest, REALpicture src, std::int32_t, std::int32_t, std::int32_t w, std::int32_t h,
             std::int32_t, std::int32_t, std::int32_t sw, std::int32_t sh) {
  if (!dest || !src || sw != w || sh != h) return false;
  PictureLock from = PictureLock::OfType(src, kPictureTypeGd);
  if (!from) return false;
  PictureLock to = PictureLock::OfType(dest, kPictureTypeGd);
  if (!to) {
    from.Unlock();
    REALPictureClearCache(dest);
    return false;
  }
  bool result = false;
  gdImagePtr a = TrueColorRecord(from.description());
  gdImagePtr b = TrueColorRecord(to.description());
  if (a && b && a->sx == b->sx && a->sy == b->sy) {
    const std::size_t bytes = static_cast<std::size_t>(a->sx) * 4;
    for (int row = 0; row < a->sy; ++row)
      std::memcpy(b->tpixels[row], a->tpixels[row], bytes);
    result = true;
  }
  to.Unlock();
  from.Unlock();
  REALPictureClearCache(dest);
  return result;
}
