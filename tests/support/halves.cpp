// The generator of the two-halves test images.
#include "halves.h"

#include <tuple>

namespace halves {

namespace {

// Channel k (0 red, 1 green, 2 blue, 3 alpha) of a solid fill at (x, y).
std::uint8_t Channel(const Spec& spec, const Fill& fill, std::uint32_t x, int k) {
  const Colour& colour = fill.colour;
  const std::uint8_t alpha = spec.transparentRight && x >= spec.width / 2 ? 0 : colour.a;
  if (k == 3) return alpha;
  std::uint8_t value = k == 0 ? colour.r : k == 1 ? colour.g : colour.b;
  if (k == fill.rampChannel) {
    const std::uint32_t last = spec.width > 1 ? spec.width - 1 : 1;
    value = static_cast<std::uint8_t>(fill.rampFrom + (fill.rampTo - fill.rampFrom) * static_cast<int>(x) /
                                                          static_cast<int>(last));
  }
  return spec.premultiplied ? static_cast<std::uint8_t>((value * alpha + 127) / 255) : value;
}

}  // namespace

bool InTopHalf(const Spec& spec, std::uint32_t y) {
  return y < spec.height / 2;
}

std::uint16_t Level(const Spec& spec, std::uint32_t x, std::uint32_t y, std::uint32_t sample) {
  const Fill& fill = InTopHalf(spec, y) ? spec.top : spec.bottom;
  const bool alpha = static_cast<int>(sample) == spec.alphaSample;
  switch (fill.kind) {
    case Fill::Kind::solid: {
      // Colour samples count red, green, blue, skipping the alpha sample.
      const int k = alpha
                        ? 3
                        : static_cast<int>(sample) -
                              (spec.alphaSample >= 0 && spec.alphaSample < static_cast<int>(sample) ? 1 : 0);
      return static_cast<std::uint16_t>(Channel(spec, fill, x, k) * 257);
    }
    case Fill::Kind::busy:
      return static_cast<std::uint16_t>(
          (x * 2311u + y * 7919u + sample * 20011u + fill.shift) * 2654435761u >> 16);
    case Fill::Kind::smooth:
      if (alpha) return 65535;
      return static_cast<std::uint16_t>(x * 25000u / spec.width + y * 15000u / spec.height + sample * 3000u +
                                        fill.shift);
  }
  return 0;
}

std::vector<std::uint8_t> Pixels8(const Spec& spec) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(spec.width) * spec.height * spec.samples);
  std::uint8_t* p = pixels.data();
  for (std::uint32_t y = 0; y < spec.height; ++y)
    for (std::uint32_t x = 0; x < spec.width; ++x)
      for (std::uint32_t s = 0; s < spec.samples; ++s)
        *p++ = static_cast<std::uint8_t>((Level(spec, x, y, s) + 128u) / 257u);
  return pixels;
}

std::vector<Region> Regions(const Spec& spec) {
  const auto w = static_cast<std::int32_t>(spec.width), h = static_cast<std::int32_t>(spec.height);
  const std::int32_t half = h / 2;
  std::vector<Region> regions;
  for (const auto& [y, height, fill] :
       {std::tuple{0, half, spec.top}, std::tuple{half, h - half, spec.bottom}}) {
    Colour colour = fill.colour;
    if (!spec.transparentRight) {
      regions.push_back({0, y, w, height, colour});
      continue;
    }
    regions.push_back({0, y, w / 2, height, colour});
    colour.a = 0;
    regions.push_back({w / 2, y, w - w / 2, height, colour});
  }
  return regions;
}

}  // namespace halves
