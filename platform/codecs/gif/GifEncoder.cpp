// GIF writing: libimagequant picks (or is held to) the palette, our own
// remap maps the pixels to it and our own writer writes one frame.
#include <libimagequant.h>

#include <cstring>
#include <new>
#include <vector>

#include "codecs/Convert.h"
#include "codecs/gif/Gif.h"
#include "codecs/gif/GifWriter.h"
#include "codecs/gif/PaletteRemap.h"
#include "codecs/gif/TransparencyCut.h"

namespace codecs {

namespace {

struct LiqAttr {
  liq_attr* p = liq_attr_create();
  ~LiqAttr() {
    if (p) liq_attr_destroy(p);
  }
};
struct LiqImage {
  liq_image* p = nullptr;
  ~LiqImage() {
    if (p) liq_image_destroy(p);
  }
};
struct LiqResult {
  liq_result* p = nullptr;
  ~LiqResult() {
    if (p) liq_result_destroy(p);
  }
};
constexpr uint8_t kOpaqueEnough = 128;

// The palette of a large image is found from an even sample of about this
// many of its pixels (every k-th pixel of every k-th row, the columns
// shifting from row to row), refined by one k-means step over the sample,
// then the whole image is mapped to it: on a 3 megapixel photo the palette
// is within 0.1 dB of one from every pixel, in a third of the time.
constexpr uint64_t kSamplePixels = 128 * 1024;

// libimagequant's speed (1 best to 10 fastest) for an image of `pixels`:
// small images can afford the slower search; a large one is quantised from
// a sample, whose size bounds the time, and the refinement makes up most of
// what the faster setting gives away.
int quantiserSpeed(uint64_t pixels) {
  return pixels <= 512 * 1024 ? 3 : 4;
}

// Whether `rgba` has at most 256 distinct colours, which the palette then
// holds exactly: a sample could miss one seen in a single pixel.
bool fitsAPalette(const Bitmap& rgba) {
  constexpr size_t kSlots = 1024;  // open addressing, at most a quarter full
  uint32_t slots[kSlots];
  bool used[kSlots] = {};
  unsigned distinct = 0;
  for (uint32_t y = 0; y < rgba.height; ++y) {
    const uint8_t* p = rgba.row(y);
    for (uint32_t x = 0; x < rgba.width; ++x, p += 4) {
      uint32_t c;
      std::memcpy(&c, p, 4);
      size_t i = (c * 2654435761u) >> 22;  // the top 10 bits
      while (used[i] && slots[i] != c)
        i = (i + 1) % kSlots;
      if (used[i]) continue;
      if (++distinct > 256) return false;
      used[i] = true;
      slots[i] = c;
    }
  }
  return true;
}

// A sample of `rgba` (8-bit RGBA, rows packed) for finding the palette;
// empty when the image is small enough, or has few enough colours, to take
// whole.
std::vector<uint8_t> paletteSample(const Bitmap& rgba, uint32_t& width, uint32_t& height) {
  const uint64_t pixels = uint64_t(rgba.width) * rgba.height;
  if (pixels <= kSamplePixels || fitsAPalette(rgba)) return {};
  uint32_t k = 1;
  while (pixels / (uint64_t(k) * k) > kSamplePixels)
    ++k;
  if (k == 1) return {};
  width = rgba.width / k;
  height = rgba.height / k;
  std::vector<uint8_t> sample(size_t(width) * height * 4);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      std::memcpy(&sample[(size_t(y) * width + x) * 4], rgba.row(y * k + x % k) + size_t(x) * k * 4, 4);
  return sample;
}

// libimagequant runs its loops on OpenMP threads, whose idle threads spin
// and which start a new team on every thread that calls them. One thread
// for the calls from here keeps a busy machine's CPUs for real work (the
// sample above is what makes it fast). A weak reference: the OpenMP
// runtime comes with libimagequant, not with this library.
extern "C" __attribute__((weak)) void omp_set_num_threads(int);

void quantiseOnThisThreadOnly() {
  if (omp_set_num_threads) omp_set_num_threads(1);
}

}  // namespace

Result encodeGif(const Bitmap& image, Bytes& out, const GifOptions& options) {
  if (Result r = validate(image); r != Result::ok) return r;
  if (image.width > 65535 || image.height > 65535) return Result::tooLarge;
  const size_t tableColours = options.rgbColorTable.size() / 3;
  if (options.rgbColorTable.size() % 3 || tableColours > 256) return Result::invalidArgument;

  Bitmap rgba;
  if (Result r = convert(image, Target{8, ColorModel::rgb, Target::Alpha::add}, rgba); r != Result::ok)
    return r;
  const bool anyTransparent = gif_pvt::cutTransparency(rgba, options.dither);

  LiqAttr attr;
  if (!attr.p) return Result::outOfMemory;
  const bool fixed = tableColours > 0;
  const int reserve = anyTransparent ? 1 : 0;
  int maxColours = fixed ? int(tableColours) + reserve : 256;
  if (maxColours > 256) maxColours = 256;
  if (liq_set_max_colors(attr.p, std::max(maxColours, 2)) != LIQ_OK) return Result::invalidArgument;
  if (liq_set_speed(attr.p, quantiserSpeed(uint64_t(rgba.width) * rgba.height)) != LIQ_OK)
    return Result::invalidArgument;
  LiqImage liqImage;
  liqImage.p = liq_image_create_rgba(attr.p, rgba.pixels.data(), int(rgba.width), int(rgba.height), 0);
  if (!liqImage.p) return Result::outOfMemory;
  if (fixed) {
    const uint8_t* t = options.rgbColorTable.data();
    size_t keep = maxColours == 256 && anyTransparent ? 255 : tableColours;
    for (size_t i = 0; i < keep; ++i)
      if (liq_image_add_fixed_color(liqImage.p, liq_color{t[3 * i], t[3 * i + 1], t[3 * i + 2], 255}) !=
          LIQ_OK)
        return Result::invalidArgument;
    if (anyTransparent && liq_image_add_fixed_color(liqImage.p, liq_color{0, 0, 0, 0}) != LIQ_OK)
      return Result::invalidArgument;
  }
  LiqResult quantized;
  uint32_t sampleWidth = 0, sampleHeight = 0;
  std::vector<uint8_t> sample;
  try {
    if (!fixed) sample = paletteSample(rgba, sampleWidth, sampleHeight);
  } catch (const std::bad_alloc&) {
    return Result::outOfMemory;
  }
  LiqImage sampleImage;
  if (!sample.empty()) {
    sampleImage.p = liq_image_create_rgba(attr.p, sample.data(), int(sampleWidth), int(sampleHeight), 0);
    if (!sampleImage.p) return Result::outOfMemory;
  }
  quantiseOnThisThreadOnly();
  if (liq_image_quantize(sampleImage.p ? sampleImage.p : liqImage.p, attr.p, &quantized.p) != LIQ_OK)
    return Result::outOfMemory;
  const liq_palette* found = liq_get_palette(quantized.p);
  if (!found || found->count == 0) return Result::outOfMemory;
  const unsigned colours = std::min(found->count, 256u);
  gif_pvt::PaletteEntry palette[256];
  for (unsigned i = 0; i < colours; ++i)
    palette[i] = {found->entries[i].r, found->entries[i].g, found->entries[i].b, found->entries[i].a};

  // Every entry below half opacity stands for the one transparent index.
  int transparent = -1;
  for (unsigned i = 0; i < colours && transparent < 0; ++i)
    if (palette[i].a < kOpaqueEnough) transparent = int(i);
  std::vector<uint8_t> indices;
  try {
    if (!sample.empty()) gif_pvt::refinePalette(sample.data(), sample.size() / 4, palette, colours);
    indices.resize(size_t(rgba.width) * rgba.height);
    gif_pvt::remapToPalette(rgba, palette, colours, transparent, options.dither, indices.data());
  } catch (const std::bad_alloc&) {
    return Result::outOfMemory;
  }

  uint8_t rgb[256 * 3];
  for (unsigned i = 0; i < colours; ++i) {
    const bool clear = int(i) == transparent;
    rgb[3 * i] = clear ? 0 : palette[i].r;
    rgb[3 * i + 1] = clear ? 0 : palette[i].g;
    rgb[3 * i + 2] = clear ? 0 : palette[i].b;
  }
  Bytes encoded;
  try {
    encoded.reserve(indices.size() / 2 + 1024);  // a photo's LZW data is about half its pixels
    gif_pvt::writeGif(
        gif_pvt::IndexedFrame{rgba.width, rgba.height, indices.data(), rgb, colours, transparent}, encoded);
  } catch (const std::bad_alloc&) {
    return Result::outOfMemory;
  }
  out = std::move(encoded);
  return Result::ok;
}

}  // namespace codecs
