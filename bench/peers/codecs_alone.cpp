// The codecs alone: each peer-benchmark job done with nothing but the
// libraries' own decoders and encoders (libpng, libjpeg-turbo), at the
// settings the benchmark matches (PNG: zlib 6 with adaptive filtering;
// JPEG: quality 80, flattened on white), so that the plugin's time can be
// set against the floor its codecs leave. Scaling is a point sample (no
// filter: that is not codec work), JPEG thumbnails take libjpeg's DCT
// scaling as the plugin does.
//
//   codecs_alone png-jpeg IN OUT | jpeg-png IN OUT | jpeg-bmp IN OUT
//   codecs_alone png-png-scaled IN OUT W H | jpeg-png-scaled IN OUT W H
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

struct Image {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;  // 8-bit RGB, rows top to bottom
};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "codecs_alone: %s\n", what.c_str());
  std::exit(1);
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

File open(const char* path, const char* mode) {
  File f(std::fopen(path, mode));
  if (!f) fail(std::string("cannot open ") + path);
  return f;
}

// libpng's simplified reader; alpha flattened on white in the file's own
// values, as the plugin and the peers do (libpng's own composing works in
// linear light).
Image readPng(const char* path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path)) fail(png.message);
  const bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  png.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) fail(png.message);
  Image out{png.width, png.height, {}};
  if (!alpha) {
    out.rgb = std::move(pixels);
    return out;
  }
  out.rgb.resize(size_t(out.width) * out.height * 3);
  for (size_t i = 0, n = size_t(out.width) * out.height; i < n; ++i) {
    const uint32_t a = pixels[i * 4 + 3];
    for (size_t c = 0; c < 3; ++c)
      out.rgb[i * 3 + c] = uint8_t((pixels[i * 4 + c] * a + 255 * (255 - a) + 127) / 255);
  }
  return out;
}

// The writer the plugin's settings match: zlib level 6, every filter tried.
void writePng(const Image& image, const char* path) {
  File f = open(path, "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) fail("libpng");
  std::vector<png_bytep> rows(image.height);
  for (uint32_t y = 0; y < image.height; ++y)
    rows[y] = const_cast<png_bytep>(image.rgb.data() + size_t(y) * image.width * 3);
  if (setjmp(png_jmpbuf(png))) fail("libpng could not write");
  png_init_io(png, f.get());
  png_set_compression_level(png, 6);
  png_set_filter(png, 0, PNG_ALL_FILTERS);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
}

// Decoded at the smallest DCT scale still at least `w` x `h` (0: in full).
Image readJpeg(const char* path, uint32_t w = 0, uint32_t h = 0) {
  File f = open(path, "rb");
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);  // exits on a fault: the corpus is sound
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f.get());
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  if (w && h) {
    cinfo.scale_num = 1;
    for (unsigned denom : {8u, 4u, 2u, 1u})
      if (cinfo.image_width / denom >= w && cinfo.image_height / denom >= h) {
        cinfo.scale_denom = denom;
        break;
      }
  }
  jpeg_start_decompress(&cinfo);
  Image out{cinfo.output_width, cinfo.output_height, {}};
  out.rgb.resize(size_t(out.width) * out.height * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out.rgb.data() + size_t(cinfo.output_scanline) * out.width * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return out;
}

// cjpeg's defaults at quality 80: 4:2:0, baseline, standard tables.
void writeJpeg(const Image& image, const char* path) {
  File f = open(path, "wb");
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f.get());
  cinfo.image_width = image.width;
  cinfo.image_height = image.height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 80, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    auto row = const_cast<JSAMPROW>(image.rgb.data() + size_t(cinfo.next_scanline) * image.width * 3);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
}

void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  put16(b, at, v & 0xFFFF), put16(b, at + 2, v >> 16);
}

// A 24-bit BMP, rows bottom to top, padded to four bytes.
void writeBmp(const Image& image, const char* path) {
  const size_t stride = (size_t(image.width) * 3 + 3) & ~size_t(3);
  const size_t bytes = stride * image.height;
  std::vector<uint8_t> header(54, 0);
  header[0] = 'B', header[1] = 'M';
  put32(header, 2, uint32_t(54 + bytes));
  put32(header, 10, 54);
  put32(header, 14, 40);
  put32(header, 18, image.width);
  put32(header, 22, image.height);
  put16(header, 26, 1);
  put16(header, 28, 24);
  put32(header, 34, uint32_t(bytes));
  File f = open(path, "wb");
  std::fwrite(header.data(), 1, header.size(), f.get());
  std::vector<uint8_t> row(stride, 0);
  for (uint32_t y = image.height; y-- > 0;) {
    const uint8_t* from = image.rgb.data() + size_t(y) * image.width * 3;
    for (uint32_t x = 0; x < image.width; ++x)
      row[x * 3] = from[x * 3 + 2], row[x * 3 + 1] = from[x * 3 + 1], row[x * 3 + 2] = from[x * 3];
    std::fwrite(row.data(), 1, stride, f.get());
  }
}

// Every source pixel nearest a destination pixel's centre.
Image pointSample(const Image& from, uint32_t w, uint32_t h) {
  Image out{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
  for (uint32_t y = 0; y < h; ++y) {
    const uint32_t sy = uint32_t((uint64_t(y) * 2 + 1) * from.height / (uint64_t(h) * 2));
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t sx = uint32_t((uint64_t(x) * 2 + 1) * from.width / (uint64_t(w) * 2));
      std::memcpy(&out.rgb[(size_t(y) * w + x) * 3], &from.rgb[(size_t(sy) * from.width + sx) * 3], 3);
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) fail("usage: codecs_alone MODE IN OUT [W H]");
  const std::string mode = argv[1];
  const char *in = argv[2], *out = argv[3];
  const uint32_t w = argc > 5 ? uint32_t(std::atoi(argv[4])) : 0,
                 h = argc > 5 ? uint32_t(std::atoi(argv[5])) : 0;
  if (mode == "png-jpeg")
    writeJpeg(readPng(in), out);
  else if (mode == "jpeg-png")
    writePng(readJpeg(in), out);
  else if (mode == "jpeg-bmp")
    writeBmp(readJpeg(in), out);
  else if (mode == "png-png-scaled" && w && h)
    writePng(pointSample(readPng(in), w, h), out);
  else if (mode == "jpeg-png-scaled" && w && h)
    writePng(pointSample(readJpeg(in, w, h), w, h), out);
  else
    fail("unknown mode " + mode);
  return 0;
}
