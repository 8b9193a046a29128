// Fixtures for tests of host pictures: pictures whose top half differs from
// their bottom half, filled through the host's own picture fill from the
// halves generator, and colours in test messages. A program that uses the
// fills links the host.
#pragma once

#include "halves.h"

#include <host/Pictures.h>

#include <ostream>

namespace host {
// "RGBA(255, 0, 0, 255)", for GoogleTest's messages.
inline std::ostream& operator<<(std::ostream& os, const RGBA& c) {
  return os << "RGBA(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}
}  // namespace host

namespace halves {

// Fills the picture's top half with `top` and its bottom half with
// `bottom`, in the picture's own format; false when the picture has no
// pixels to fill.
bool FillPicture(host::REALobject picture, host::RGBA top, host::RGBA bottom);
// A new picture (with an alpha channel, or opaque) so filled; null when it
// cannot be made.
host::ObjectRef NewPicture(int width, int height, host::RGBA top, host::RGBA bottom, bool alpha = false);

}  // namespace halves
