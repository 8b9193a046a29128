// The picture editor and the picture copies.
#include <picture/PictureEditor.h>

#include <plugin/Glue.h>

#include <CoreGraphics/CGBitmapContext.h>

// gd's image record is the host's console picture store; only its fields are
// read here (no gd function is called, so the library is not linked).
#include <gd.h>

#include <algorithm>
#include <cstring>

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

constexpr double kRefusedLocksReleasedVersion = 2012.0;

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

bool LockPictureDescriptionOfType(REALpicture picture, REALpictureDescription* description,
                                  std::int32_t type) {
  if (REALLockPictureDescription(picture, description, type)) return true;
  if (rbversion < kRefusedLocksReleasedVersion) REALUnlockPictureDescription(picture);
  return false;
}

std::int32_t IntProperty(REALobject object, const char* name) {
  std::int32_t value = 0;
  if (!REALGetPropValueInt32(object, name, &value)) return 0;
  return value;
}

PictureEditor::~PictureEditor() {
  Release();
}

void PictureEditor::Release() {
  if (descriptionLocked) {
    if (picture) REALUnlockPictureDescription(picture);
    descriptionLocked = false;
  }
  if (clearCacheOnRelease && picture) REALPictureClearCache(picture);
  if (picture) {
    REALUnlockObject(picture);
    picture = nullptr;
  }
}

void PictureEditor::Take(REALpicture p) {
  REALLockObject(p);
  picture = p;
  descriptionLocked = true;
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
  allowCopy = mayCopy;
  clearCacheOnRelease = clearCache;
  DetermineApplicationKind();
  std::uint8_t alpha = 0;
  if (!REALGetPropValueUInt8(p, "HasAlphaChannel", &alpha)) alpha = 0;
  hasAlphaChannel = alpha != 0;
  if (!IsConsole) {
    if (LockPictureDescriptionOfType(p, &description, kPictureTypeBitmapContext)) {
      IsDesktop = true;
      return OpenBitmapContext(p);
    }
    if (!hasAlphaChannel && copyHere && mayCopy && !clearCache) return OpenCopy(p);
  }
  return OpenGd(p);
}

void PictureEditor::Clear() {
  rowBytes = width = height = bytesPerPixel = format = x = y = 0;
  rowPointer = pixels = nullptr;
  rows = nullptr;
  description = {};
  hasAlphaChannel = false;
}

// The description is locked as type 8; checks the context and takes its
// pixels, or unlocks and fails.
bool PictureEditor::OpenBitmapContext(REALpicture p) {
  auto context = static_cast<CGContextRef>(description.data);
  const bool isContext =
      description.pictureType == static_cast<REALword>(kPictureTypeBitmapContext) && context;
  void* data = isContext ? CGBitmapContextGetData(context) : nullptr;
  const std::int32_t code =
      isContext ? static_cast<std::int32_t>(CGBitmapContextGetAlphaInfo(context) & 7) : 0;
  // Only premultiplied pixels are taken for a picture with an alpha channel.
  const bool formatOk = hasAlphaChannel ? (code == 1 || code == 2) : (code >= 1 && code <= 6);
  if (!isContext || !data || !formatOk || CGBitmapContextGetBitsPerPixel(context) != 32) {
    REALUnlockPictureDescription(p);
    description = {};
    return false;
  }
  Take(p);
  format = code;
  rowBytes = static_cast<std::int32_t>(CGBitmapContextGetBytesPerRow(context));
  pixels = rowPointer = static_cast<std::uint8_t*>(data);
  bytesPerPixel = 4;
  width = static_cast<std::int32_t>(CGBitmapContextGetWidth(context));
  height = static_cast<std::int32_t>(CGBitmapContextGetHeight(context));
  x = y = 0;
  return true;
}

// An opaque picture the host would not lock as a bitmap context: read
// through a fresh 32-bit copy drawn by the host.
bool PictureEditor::OpenCopy(REALpicture p) {
  const std::int32_t w = IntProperty(p, "Width");
  const std::int32_t h = IntProperty(p, "Height");
  if (w < 1 || h < 1) return OpenGd(p);
  REALpicture copy = REALNewPicture(w, h, 32);
  if (!copy) return OpenGd(p);
  if (REALgraphics graphics = REALGetPictureGraphics(copy)) {
    if (auto draw = reinterpret_cast<DrawPictureFn>(REALLoadObjectMethod(graphics, kDrawPictureDeclaration)))
      draw(graphics, p, 0, 0, w, h, 0, 0, w, h);
    else
      OwnCopy(copy, p, 0, 0, w, h, 0, 0, w, h);
    REALUnlockObject(graphics);
  }
  const bool opened = Open(copy, allowCopy, false, false);
  REALUnlockObject(copy);  // the editor holds its own reference
  return opened;
}

bool PictureEditor::OpenGd(REALpicture p) {
  if (IsDesktop) return false;
  if (!LockPictureDescriptionOfType(p, &description, kPictureTypeGd)) {
    description = {};
    return false;
  }
  IsConsole = true;
  gdImagePtr record = TrueColorRecord(description);
  if (!record) {
    REALUnlockPictureDescription(p);
    description = {};
    return false;
  }
  Take(p);
  format = kPictureFormatGd;
  x = y = 0;
  // Never past the record's own rows and columns, whatever the description says.
  width = std::min(static_cast<std::int32_t>(description.width), static_cast<std::int32_t>(record->sx));
  height = std::min(static_cast<std::int32_t>(description.height), static_cast<std::int32_t>(record->sy));
  rowBytes = width * 4;
  bytesPerPixel = 4;
  rows = reinterpret_cast<std::uint8_t**>(record->tpixels);
  pixels = rowPointer = rows[0];
  return true;
}

void PictureEditor::MoveToRow(std::int32_t r) {
  x = 0;
  y = r;
  if (r >= 0 && r < height)
    rowPointer = format == kPictureFormatGd ? rows[r] : pixels + static_cast<std::ptrdiff_t>(r) * rowBytes;
  else
    rowPointer = pixels;
}

REALpicture PictureEditor::HandOver() {
  if (!picture) return nullptr;
  REALLockObject(picture);
  REALPictureClearCache(picture);
  return picture;
}

bool GraphicsDrawPicture(REALpicture dest, REALpicture src, std::int32_t x, std::int32_t y, std::int32_t w,
                         std::int32_t h, std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh) {
  REALgraphics graphics = REALGetPictureGraphics(dest);
  bool result = false;
  DrawPictureFn draw = nullptr;
  if (graphics && src)
    draw = reinterpret_cast<DrawPictureFn>(REALLoadObjectMethod(graphics, kDrawPictureDeclaration));
  if (draw) {
    draw(graphics, src, x, y, w, h, sx, sy, sw, sh);
    result = true;
  } else {
    result = OwnCopy(dest, src, x, y, w, h, sx, sy, sw, sh);
  }
  if (graphics) REALUnlockObject(graphics);
  return result;
}

bool OwnCopy(REALpicture dest, REALpicture src, std::int32_t, std::int32_t, std::int32_t w, std::int32_t h,
             std::int32_t, std::int32_t, std::int32_t sw, std::int32_t sh) {
  if (!dest || !src || sw != w || sh != h) return false;
  REALpictureDescription from{};
  if (!LockPictureDescriptionOfType(src, &from, kPictureTypeGd)) return false;
  REALpictureDescription to{};
  if (!LockPictureDescriptionOfType(dest, &to, kPictureTypeGd)) {
    REALUnlockPictureDescription(src);
    REALPictureClearCache(dest);
    return false;
  }
  bool result = false;
  gdImagePtr a = TrueColorRecord(from);
  gdImagePtr b = TrueColorRecord(to);
  if (a && b && a->sx == b->sx && a->sy == b->sy) {
    const std::size_t bytes = static_cast<std::size_t>(a->sx) * 4;
    for (int row = 0; row < a->sy; ++row)
      std::memcpy(b->tpixels[row], a->tpixels[row], bytes);
    result = true;
  }
  REALUnlockPictureDescription(dest);
  REALUnlockPictureDescription(src);
  REALPictureClearCache(dest);
  return result;
}
