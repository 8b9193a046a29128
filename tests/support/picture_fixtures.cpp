// Host pictures filled from the halves generator.
#include "picture_fixtures.h"

namespace halves {

namespace {

Colour ColourOf(host::RGBA c) {
  return {c.r, c.g, c.b, c.a};
}

}  // namespace

// The plan takes its size from the picture, and each region it yields is filled with one colour.
// If a fill fails partway, the regions already done keep their new colour.
bool FillPicture(host::REALobject picture, host::RGBA top, host::RGBA bottom) {
  const std::optional<host::PictureFacts> facts = host::InspectPicture(picture);
  if (!facts) return false;
  Plan plan;
  plan.width = static_cast<std::uint32_t>(facts->width);
  plan.height = static_cast<std::uint32_t>(facts->height);
  plan.top = Fill::solid(ColourOf(top));
  plan.bottom = Fill::solid(ColourOf(bottom));
  for (const Region& r : Regions(plan))
    if (!host::FillPicture(picture, r.x, r.y, r.width, r.height,
                           host::RGBA{r.colour.r, r.colour.g, r.colour.b, r.colour.a}))
      return false;
  return true;
}

host::ObjectRef NewPicture(int width, int height, host::RGBA top, host::RGBA bottom, bool alpha) {
  host::ObjectRef picture = alpha ? host::NewAlphaPicture(width, height) : host::NewPicture(width, height);
  // A picture that could not be made passes through as null; one that could not be filled
  // completely is dropped, so callers need only test for null.
  if (picture && !FillPicture(picture.get(), top, bottom)) picture.reset();
  return picture;
}

}  // namespace halves
