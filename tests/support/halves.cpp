// The generator of the two-halves test images.
#include "halves.h"

#include <tuple>

namespace halves {

namespace {

// Channel k (0 red, 1 green, 2 blue, 3 alpha) of a solid fill at (x, y).
std::uint8_t Channel(const Plan& plan, const Fill& fill, std::uint32_t x, int k) {
  const Colour& colour = fill.colour;
  // An odd width gives its middle column to the transparent half: width 5 clears columns 2 to 4,
  // the same split Regions makes.
  const std::uint8_t alpha = plan.transparentRight && x >= plan.width / 2 ? 0 : colour.a;
  if (k == 3) return alpha;
  std::uint8_t value = k == 0 ? colour.r : k == 1 ? colour.g : colour.b;
  if (k == fill.rampChannel) {
    // Dividing by width - 1 makes the last column reach rampTo: 40 to 190 over 4 columns gives 40,
    // 90, 140, 190. A width of 1 divides by 1, not 0.
    const std::uint32_t last = plan.width > 1 ? plan.width - 1 : 1;
    value = static_cast<std::uint8_t>(fill.rampFrom + (fill.rampTo - fill.rampFrom) * static_cast<int>(x) /
                                                          static_cast<int>(last));
  }
  // The 127 rounds to nearest: 200 at alpha 128 is 25727 / 255, so 100, and alpha 0 gives 0.
  return plan.premultiplied ? static_cast<std::uint8_t>((value * alpha + 127) / 255) : value;
}

}  // namespace

bool InTopHalf(const Plan& plan, std::uint32_t y) {
  return y < plan.height / 2;
}

std::uint16_t Level(const Plan& plan, std::uint32_t x, std::uint32_t y, std::uint32_t sample) {
  const Fill& fill = InTopHalf(plan, y) ? plan.top : plan.bottom;
  const bool alpha = static_cast<int>(sample) == plan.alphaSample;
  switch (fill.kind) {
    // An alpha sample placed first shifts the colours by one: with alphaSample 0, samples 1, 2, 3
    // become channels 0, 1, 2.
    case Fill::Kind::solid: {
      // Colour samples count red, green, blue, skipping the alpha sample.
      const int k = alpha
                        ? 3
                        : static_cast<int>(sample) -
                              (plan.alphaSample >= 0 && plan.alphaSample < static_cast<int>(sample) ? 1 : 0);
      return static_cast<std::uint16_t>(Channel(plan, fill, x, k) * 257);
    }
    // Unsigned products wrap, and the shift keeps the upper 16 bits; alpha is hashed too.
    case Fill::Kind::busy:
      return static_cast<std::uint16_t>(
          (x * 2311u + y * 7919u + sample * 20011u + fill.shift) * 2654435761u >> 16);
    case Fill::Kind::smooth:
      if (alpha) return 65535;
      return static_cast<std::uint16_t>(x * 25000u / plan.width + y * 15000u / plan.height + sample * 3000u +
                                        fill.shift);
  }
  return 0;
}

std::vector<std::uint8_t> Pixels8(const Plan& plan) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(plan.width) * plan.height * plan.samples);
  // p advances by row, column and sample, which packs the rows. Adding 128 before dividing by 257
  // rounds, so a solid value v, held as v * 257, comes back as v.
  std::uint8_t* p = pixels.data();
  for (std::uint32_t y = 0; y < plan.height; ++y)
    for (std::uint32_t x = 0; x < plan.width; ++x)
      for (std::uint32_t s = 0; s < plan.samples; ++s)
        *p++ = static_cast<std::uint8_t>((Level(plan, x, y, s) + 128u) / 257u);
  return pixels;
}

std::vector<Region> Regions(const Plan& plan) {
  const auto w = static_cast<std::int32_t>(plan.width), h = static_cast<std::int32_t>(plan.height);
  // The same division as in InTopHalf, so an odd row goes to the bottom: height 5 makes regions of
  // 2 and 3 rows. Height 1 still yields an empty top region.
  const std::int32_t half = h / 2;
  std::vector<Region> regions;
  for (const auto& [y, height, fill] :
       {std::tuple{0, half, plan.top}, std::tuple{half, h - half, plan.bottom}}) {
    Colour colour = fill.colour;
    if (!plan.transparentRight) {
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
