// The entry points for pictures and graphics, reached by plugins through
// their rows in the entry-point table (runtime/EntryPoints.cpp).
#pragma once

#include <host/Abi.h>

#include <cstdint>

class CGImage;
using CGImageRef = CGImage*;

namespace host {

struct REALpictureDescription;

namespace entry {

REALobject NewPicture(std::int32_t width, std::int32_t height, std::int32_t depth);
bool LockPictureDescription(REALobject picture, REALpictureDescription* description);
bool LockPictureDescriptionOfType(REALobject picture, REALpictureDescription* description,
                                  std::int32_t pictureType);
void UnlockPictureDescription(REALobject picture);
void PictureClearCache(REALobject picture);
REALobject PictureGraphics(REALobject picture);
REALobject GetPictureMask(REALobject picture, std::uint8_t create);
CGImageRef CopyPictureCGImage(REALobject picture);

}  // namespace entry

}  // namespace host
