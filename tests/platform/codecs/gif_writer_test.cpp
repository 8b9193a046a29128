// The GIF writer's own LZW: giflib must read back every index exactly,
// across the code widths, full tables and the runs that make a code of
// the one being defined.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "codecs/gif/GifWriter.h"

namespace codecs::gif_pvt {
namespace {

// A read position in a byte buffer, handed to giflib as its user data so that a file can be read
// from memory.
struct Reader {
  const Bytes* data;
  size_t at = 0;
};

int readFromMemory(GifFileType* gif, GifByteType* into, int length) {
  Reader* r = static_cast<Reader*>(gif->UserData);
  // Reads past the end are cut to what is left. At the very end that is 0 bytes, which giflib
  // takes as a failed read.
  const size_t n = std::min(size_t(length), r->data->size() - r->at);
  std::memcpy(into, r->data->data() + r->at, n);
  r->at += n;
  return int(n);
}

// The defaults stand when nothing could be read: a width of 0 then fails the caller's size check,
// and -1 means no transparent index.
struct Decoded {
  int width = 0, height = 0, colours = 0, transparent = -1;
  std::vector<uint8_t> indices, rgb;
};

// The first frame's indices, the global table and the transparent index,
// as giflib reads them; fails the test when giflib cannot.
Decoded readBack(const Bytes& file) {
  Decoded d;
  Reader reader{&file};
  int err = 0;
  GifFileType* gif = DGifOpen(&reader, readFromMemory, &err);
  EXPECT_NE(gif, nullptr);
  // EXPECT does not leave the function, and ASSERT cannot be used in one that returns a value,
  // hence the explicit return.
  if (!gif) return d;
  EXPECT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
  if (gif->ImageCount >= 1 && gif->SColorMap) {
    const SavedImage& frame = gif->SavedImages[0];
    d.width = frame.ImageDesc.Width, d.height = frame.ImageDesc.Height;
    // The indices are copied because DGifCloseFile() frees the saved images.
    d.indices.assign(frame.RasterBits, frame.RasterBits + size_t(d.width) * d.height);
    d.colours = gif->SColorMap->ColorCount;
    for (int i = 0; i < d.colours; ++i)
      d.rgb.insert(d.rgb.end(), {gif->SColorMap->Colors[i].Red, gif->SColorMap->Colors[i].Green,
                                 gif->SColorMap->Colors[i].Blue});
    GraphicsControlBlock gcb;
    if (DGifSavedExtensionToGCB(gif, 0, &gcb) == GIF_OK) d.transparent = gcb.TransparentColor;
  }
  DGifCloseFile(gif, &err);
  return d;
}

TEST(GifWriter, GiflibReadsBackEveryIndex) {
  struct Case {
    const char* what;
    uint32_t width, height;
    unsigned colours;
    int kind;  // 0 noise, 1 one index, 2 short repeats, 3 a ramp
  };
  // Counts such as 3, 5 and 129 are not powers of two, so the table in the file has to be larger
  // than the one given. The noise case has 153600 pixels, far more than an LZW table of 4096 codes
  // can take in without starting again.
  const Case cases[] = {
      {"one pixel", 1, 1, 1, 1},
      {"two colours, noise", 97, 61, 2, 0},
      {"three colours", 40, 30, 3, 0},
      {"noise fills the table many times", 512, 300, 256, 0},
      {"one index: long runs, codes defined as they are used", 1000, 700, 16, 1},
      {"short repeats", 333, 222, 5, 2},
      {"a ramp of every index", 256, 256, 256, 3},
      {"one column", 1, 5000, 129, 0},
  };
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    std::vector<uint8_t> indices(size_t(c.width) * c.height);
    std::uniform_int_distribution<unsigned> any(0, c.colours - 1);
    // For five colours, kind 2 gives 0,0,0,1,1,1 and so on. Kind 3 shifts the ramp by one each
    // row, so in row 1 the pixel at x = 2 has index 3.
    for (size_t i = 0; i < indices.size(); ++i)
      indices[i] = uint8_t(c.kind == 0   ? any(rng)
                           : c.kind == 1 ? c.colours - 1
                           : c.kind == 2 ? (i / 3) % c.colours
                                         : (i % c.width + i / c.width) % c.colours);
    std::vector<uint8_t> rgb(c.colours * 3);
    // Bytes wrap at 256, giving 5, 42, 79 for the first entry. Red moves on by 111 per entry, an
    // odd step, so even 256 entries all differ.
    for (size_t i = 0; i < rgb.size(); ++i)
      rgb[i] = uint8_t(i * 37 + 5);
    // Five colours make index 2 transparent; one or two colours leave it at -1, which covers files
    // without transparency.
    const int transparent = c.colours > 2 ? int(c.colours / 2) : -1;
    Bytes file;
    writeGif(IndexedFrame{c.width, c.height, indices.data(), rgb.data(), c.colours, transparent}, file);
    const Decoded d = readBack(file);
    ASSERT_EQ(d.width, int(c.width)) << c.what;
    ASSERT_EQ(d.height, int(c.height)) << c.what;
    EXPECT_EQ(d.transparent, transparent) << c.what;
    // GIF tables hold a power of two entries, so five colours come back as eight. Only the given
    // ones are compared, and this has to be an ASSERT because std::equal would otherwise read past
    // the end of d.rgb.
    ASSERT_GE(d.colours, int(c.colours)) << c.what;
    EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), d.rgb.begin())) << c.what;
    EXPECT_TRUE(d.indices == indices) << c.what;
  }
}

}  // namespace
}  // namespace codecs::gif_pvt
