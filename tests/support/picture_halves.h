// Host pictures whose top half differs from their bottom half, filled
// through the host's own picture fill from the halves generator. A program
// that uses these links the host.
#pragma once

#include "halves.h"

#include <host/Pictures.h>

namespace halves {

// Fills the picture's top half with `top` and its bottom half with
// `bottom`, in the picture's own format; false when the picture has no
// pixels to fill.
bool FillPicture(host::REALobject picture, host::RGBA top, host::RGBA bottom);
// A new picture (with an alpha channel, or opaque) so filled; null when it
// cannot be made.
host::ObjectRef NewPicture(int width, int height, host::RGBA top, host::RGBA bottom, bool alpha = false);

}  // namespace halves
