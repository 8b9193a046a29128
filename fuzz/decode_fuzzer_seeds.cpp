// Writes the decoder fuzzer's seed files (kept in tests/data/codecs), one
// small image per format and variant, made with the codec layer's own
// encoders, the codec tests' GIF animation writer, and a hand-built RLE
// bitmap for what the encoders do not write.
//   decode_fuzzer_seeds DIRECTORY
#include <gif_lib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "codecs/Codecs.h"
#include "test_images.h"

using namespace codecs;

namespace {

// Fills bytes, not samples, so one formula serves every bit depth. Sums wrap at 256: in a 16-row
// image, row 8 gives 37 + 88 + 128 = 253 for byte 1, and 290, stored as 34, for byte 2. Nothing is
// random, so each run yields the same pixels.
Bitmap image(Layout l) {
  Bitmap b;
  allocate(b, l);
  for (uint32_t y = 0; y < b.height; ++y)
    for (size_t i = 0; i < b.bytesPerRow; ++i)
      b.row(y)[i] = uint8_t(i * 37 + y * 11 + (y >= b.height / 2 ? 128 : 0));
  return b;
}

bool save(const std::string& dir, const char* name, const Bytes& bytes) {
  // A file that fails to open leaves the stream failed and the write does nothing, so the check at
  // the end covers both. The directory must already exist.
  std::ofstream f(dir + "/" + name, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(f);
}

// Three overlapping frames, one interlaced, with every disposal method.
Bytes animatedGif() {
  std::vector<test::GifFrame> frames;
  const int disposals[3] = {DISPOSE_DO_NOT, DISPOSE_BACKGROUND, DISPOSE_PREVIOUS};
  for (int f = 0; f < 3; ++f) {
    // Sides are 8, 6 and 4 with the corner at (f, f), so frame 1 covers 1 to 6 and frame 2 covers
    // 2 to 5, both inside the 8x8 canvas.
    int side = 8 - 2 * f;
    Bytes indices(size_t(side * side));
    for (int i = 0; i < side * side; ++i)
      indices[size_t(i)] = uint8_t((i % side + i / side + f) % 4);
    frames.push_back(
        {f, f, side, side, disposals[f], 10 * (f + 1), f == 2 ? 0 : NO_TRANSPARENT_COLOR, f == 1, indices});
  }
  return test::gifAnimation(8, 8, frames);
}

// A 4x3 RLE8 bitmap with runs, a literal run, a move and the end marker.
Bytes rle8Bmp() {
  // Two of 1 and two of 2 fill the first row; 0,0 ends it. 0,3 introduces the literals 1, 2, 3 and
  // a pad byte to keep the length even. After the next row end, 0,2,1,0 moves one pixel right, 1,3
  // draws one pixel, and 0,1 ends the bitmap.
  const uint8_t pixels[] = {2, 1, 2, 2, 0, 0, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 1, 0, 1, 3, 0, 1};
  // File header, info header and four palette entries of four bytes: 70 bytes before the pixels.
  Bytes b(14 + 40 + 16, 0);
  // Writes the low n bytes of v in little-endian order, whatever the machine's own order.
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i)
      b[at + i] = uint8_t(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  // This must run before the pixels are appended, while b.size() is still 70: the file size
  // becomes 70 + 22 = 92, and the pixel offset below 70.
  put(2, uint32_t(b.size() + sizeof pixels), 4);
  put(10, uint32_t(b.size()), 4);
  put(14, 40, 4);
  put(18, 4, 4);
  put(22, 3, 4);
  put(26, 1, 2);
  put(28, 8, 2);
  put(30, 1, 4);  // BI_RLE8
  put(46, 4, 4);
  // Entries are blue, green, red and a zero byte: black, white, red, blue.
  const uint8_t palette[16] = {0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0, 255, 0, 0, 0};
  std::memcpy(&b[54], palette, 16);
  b.insert(b.end(), pixels, pixels + sizeof pixels);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const Bitmap rgb = image({24, 16, 8, 3, false, ColorModel::rgb, false});
  const Bitmap rgba = image({24, 16, 8, 4, true, ColorModel::rgb, false});
  const Bitmap grey16 = image({20, 12, 16, 1, false, ColorModel::grey, false});
  const Bitmap cmyk = image({16, 16, 8, 4, false, ColorModel::cmyk, false});
  const Bitmap bilevel = image({40, 20, 1, 1, false, ColorModel::grey, false});
  const Bitmap planar16 = image({12, 10, 16, 4, true, ColorModel::rgb, true});

  int failures = 0;
  // The bytes come by reference because the encoder call is an argument of the same call: it has
  // filled b by the time this body runs, whereas a copy could be taken before. A failure is
  // counted and the remaining seeds are still written.
  auto emit = [&](const char* name, Result r, const Bytes& b) {
    if (r != Result::ok || !save(dir, name, b)) {
      std::fprintf(stderr, "%s: %s\n", name, toString(r));
      ++failures;
    }
  };
  Bytes b;
  emit("rgba.png", encodePng(rgba, b), b);
  emit("grey16-interlaced.png", encodePng(grey16, b, PngOptions{true, 0.45455}), b);
  emit("baseline.jpg", encodeJpeg(rgb, b), b);
  emit("progressive-grey.jpg", encodeJpeg(grey16, b, JpegOptions{0.6f, true}), b);
  emit("cmyk.jpg", encodeJpeg(cmyk, b), b);
  emit("rgba-lzw.tif", encodeTiff(rgba, b, TiffOptions{kTiffCompressionLZW}), b);
  emit("planar16-packbits.tif", encodeTiff(planar16, b, TiffOptions{kTiffCompressionPackBits}), b);
  const Bitmap* pages[] = {&bilevel, &rgb, &cmyk};
  emit("bilevel-g4.tif", encodeTiff(bilevel, b, TiffOptions{kTiffCompressionCCITTFAX4}), b);
  emit("jpeg.tif", encodeTiff(rgb, b, TiffOptions{kTiffCompressionJPEG, 0.7f}), b);
  // The span skips bilevel, so this file has two pages, rgb and then cmyk.
  emit("multipage-none.tif", encodeTiff(std::span(pages + 1, 2), b), b);
  emit("transparent.gif", encodeGif(rgba, b), b);
  emit("animated.gif", Result::ok, animatedGif());
  emit("rgb24.bmp", encodeBmp(rgb, b), b);
  emit("rgba32.bmp", encodeBmp(rgba, b), b);
  emit("rle8.bmp", Result::ok, rle8Bmp());
  emit("lossless.jp2", encodeJp2(rgba, b), b);
  emit("lossy.j2k", encodeJp2(rgb, b, Jp2Options{0.5f, true}), b);
  return failures ? 1 : 0;
}
