/*
 * Makes bitmaps, profiles and metadata in memory, and reduces bitmaps to a form that can be
 * compared. pattern takes 16-bit levels from the halves generator and stores them through
 * setLevel, which packs them at the bitmap's depth. levels and compare8 go the other way,
 * converting to a plain layout before they read samples, so different layouts can be compared. The
 * ICC profile is laid out by hand, while the EXIF and GIF data come from libexif and giflib and
 * are returned as byte vectors.
 */
#include "test_images.h"

#include "halves.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace codecs::test {

void setLevel(Bitmap& b, uint32_t x, uint32_t y, uint32_t c, uint16_t level) {
  uint32_t plane = b.planar ? c : 0;
  // Interleaved samples of a pixel sit side by side: channel 1 of pixel 2 in a 3-sample row is
  // index 7. In a planar bitmap the channel selects the plane, and the index is just x.
  uint32_t index = b.planar ? x : x * b.samplesPerPixel + c;
  uint8_t* row = b.row(y, plane);
  switch (b.bitsPerSample) {
    case 1:
    case 2:
    case 4: {
      uint32_t bits = b.bitsPerSample, max = (1u << bits) - 1;
      // Rounds to the nearest step: level 32768 at 4 bits becomes 8 of 15.
      uint32_t v = (uint32_t(level) * max + 32767) / 65535;
      // The leftmost sample takes the highest bits. At 2 bits, index 5 starts at bit 10, which is
      // byte 1 with a shift of 4.
      uint32_t bit = index * bits, shift = 8 - bits - bit % 8;
      // The old bits are cleared first, so a sample can be set again and its neighbours in the
      // byte stay as they are.
      row[bit / 8] = uint8_t((row[bit / 8] & ~(max << shift)) | (v << shift));
      break;
    }
    case 8:
      // An 8-bit value v stands for level v * 257, so this rounds to the nearest: 128 gives 0, 129
      // gives 1 and 65535 gives 255.
      row[index] = uint8_t((level + 128u) / 257u);
      break;
    case 16:
      std::memcpy(row + 2 * index, &level, 2);
      break;
    case 32: {
      // Samples of 32 bits are floats from 0 to 1, not integers.
      float f = level / 65535.0f;
      std::memcpy(row + 4 * index, &f, 4);
      break;
    }
  }
}

Bitmap pattern(const Layout& layout, bool smooth) {
  Bitmap b;
  // A layout that cannot be allocated ends the program, so callers never get an unusable bitmap.
  if (allocate(b, layout) != Result::ok) std::abort();
  halves::Plan plan;
  plan.width = b.width;
  plan.height = b.height;
  plan.top = smooth ? halves::Fill::smooth(0) : halves::Fill::busy(0);
  plan.bottom = smooth ? halves::Fill::smooth(5000) : halves::Fill::busy(32768);
  plan.samples = layout.samplesPerPixel;
  // The generator is told which sample is alpha: the last one, so 3 of 4 samples, or -1 for none.
  plan.alphaSample = layout.hasAlpha ? int(layout.samplesPerPixel) - 1 : -1;
  for (uint32_t y = 0; y < b.height; ++y)
    for (uint32_t x = 0; x < b.width; ++x)
      for (uint32_t c = 0; c < plan.samples; ++c)
        setLevel(b, x, y, c, halves::Level(plan, x, y, c));
  return b;
}

std::vector<uint16_t> levels(const Bitmap& b) {
  Bitmap plain;
  // An empty result means that the conversion failed.
  if (convert(b, Target{16, std::nullopt, Target::Alpha::keep}, plain) != Result::ok) return {};
  std::vector<uint16_t> out(size_t(plain.width) * plain.height * plain.samplesPerPixel);
  // Copying row by row keeps any padding at the end of the rows out of the result.
  for (uint32_t y = 0; y < plain.height; ++y)
    std::memcpy(&out[size_t(y) * plain.width * plain.samplesPerPixel], plain.row(y),
                size_t(plain.width) * plain.samplesPerPixel * 2);
  return out;
}

Difference compare8(const Bitmap& a, const Bitmap& b) {
  Bitmap pa, pb;
  // The default Difference, 255 for both figures, is returned here and when a conversion fails, so
  // a mismatch cannot pass as a close match. Depth and sample arrangement may differ, since both
  // sides are converted.
  if (a.width != b.width || a.height != b.height || a.colorModel != b.colorModel || a.hasAlpha != b.hasAlpha)
    return {};
  if (convert(a, Target{}, pa) != Result::ok || convert(b, Target{}, pb) != Result::ok) return {};
  // The zeros are needed: starting from the default of 255, the maximum could never fall.
  Difference d{0, 0};
  double sum = 0;
  size_t count = 0;
  const size_t rowSamples = size_t(pa.width) * pa.samplesPerPixel;
  for (uint32_t y = 0; y < pa.height; ++y)
    for (size_t i = 0; i < rowSamples; ++i, ++count) {
      int diff = std::abs(int(pa.row(y)[i]) - int(pb.row(y)[i]));
      d.max = std::max(d.max, diff);
      sum += diff;
    }
  d.mean = count ? sum / count : 0;
  return d;
}

std::string describe(const Bitmap& b) {
  std::ostringstream s;
  // Indexed by the colour model's value, so the names must follow the order of that enum.
  static const char* models[] = {"grey", "rgb", "cmyk"};
  s << b.width << "x" << b.height << " " << models[int(b.colorModel)] << " " << int(b.bitsPerSample)
    << "bit x" << int(b.samplesPerPixel) << (b.hasAlpha ? " alpha" : "") << (b.alphaFirst ? " first" : "")
    << (b.alphaPremultiplied ? " premultiplied" : "") << (b.planar ? " planar" : "");
  return s.str();
}

std::vector<uint8_t> iccProfile(const char* space) {
  // A header, a tag table, a white point and a copyright text. The text is
  // varied so the profile does not compress to almost nothing: libpng will
  // not read an iCCP chunk shorter than about 92 bytes.
  std::vector<uint8_t> p(304, 0);
  // ICC numbers are big-endian, whatever the machine.
  auto put32 = [&](size_t at, uint32_t v) {
    p[at] = uint8_t(v >> 24);
    p[at + 1] = uint8_t(v >> 16);
    p[at + 2] = uint8_t(v >> 8);
    p[at + 3] = uint8_t(v);
  };
  put32(0, uint32_t(p.size()));
  std::memcpy(&p[4], "none", 4);
  put32(8, 0x02100000);  // version 2.1
  std::memcpy(&p[12], "mntr", 4);
  // Exactly four characters are read, so shorter names need their padding space, as in "RGB ".
  std::memcpy(&p[16], space, 4);
  std::memcpy(&p[20], "XYZ ", 4);
  std::memcpy(&p[36], "acsp", 4);
  // These are 16.16 fixed-point numbers, about 0.9642, 1 and 0.8249: the D50 white point.
  const uint32_t d50[3] = {0x0000F6D6, 0x00010000, 0x0000D32D};
  for (int i = 0; i < 3; ++i)
    put32(68 + 4 * i, d50[i]);
  // The table is a count and two 12-byte entries of signature, offset and size, so it ends at 128
  // + 4 + 24 = 156, where the white point starts. Its 20 bytes lead to the text at 176, whose 128
  // bytes end at 304, the profile's size. Changing one size means changing the offsets after it.
  put32(128, 2);
  std::memcpy(&p[132], "wtpt", 4);
  put32(136, 156);
  put32(140, 20);
  std::memcpy(&p[144], "cprt", 4);
  put32(148, 176);
  put32(152, 128);
  std::memcpy(&p[156], "XYZ ", 4);
  for (int i = 0; i < 3; ++i)
    put32(164 + 4 * i, d50[i]);
  std::memcpy(&p[176], "text", 4);
  uint32_t state = 12345;
  // The text starts after its 4-byte type and 4 reserved bytes, and the last byte stays 0 to end
  // it. The fixed seed makes the profile the same on each run.
  for (size_t i = 184; i < p.size() - 1; ++i) {
    state = state * 1103515245u + 12345u;
    p[i] = uint8_t('A' + (state >> 16) % 26);
  }
  return p;
}

}  // namespace codecs::test

#include <gif_lib.h>
#include <libexif/exif-data.h>

namespace codecs::test {

namespace {

ExifEntry* addEntry(ExifData* ed, ExifIfd ifd, unsigned tag, ExifFormat format, unsigned components) {
  ExifMem* mem = exif_mem_new_default();
  ExifEntry* e = exif_entry_new_mem(mem);
  size_t size = exif_format_get_size(format) * components;
  e->data = static_cast<unsigned char*>(exif_mem_alloc(mem, ExifLong(size)));
  e->size = unsigned(size);
  e->tag = ExifTag(tag);
  e->components = components;
  e->format = format;
  exif_content_add_entry(ed->ifd[ifd], e);
  // The directory holds its own reference, so the returned entry stays valid as long as the EXIF
  // data does. The caller still has to fill in its bytes.
  exif_entry_unref(e);
  exif_mem_unref(mem);
  return e;
}

void text(ExifData* ed, ExifIfd ifd, unsigned tag, const char* value) {
  // An EXIF text's count includes its closing zero byte.
  ExifEntry* e = addEntry(ed, ifd, tag, EXIF_FORMAT_ASCII, unsigned(std::strlen(value) + 1));
  std::memcpy(e->data, value, e->size);
}

void shortValue(ExifData* ed, ExifIfd ifd, unsigned tag, uint16_t value) {
  exif_set_short(addEntry(ed, ifd, tag, EXIF_FORMAT_SHORT, 1)->data, EXIF_BYTE_ORDER_INTEL, value);
}

void rationals(ExifData* ed, ExifIfd ifd, unsigned tag, std::initializer_list<ExifRational> values) {
  ExifEntry* e = addEntry(ed, ifd, tag, EXIF_FORMAT_RATIONAL, unsigned(values.size()));
  size_t i = 0;
  for (ExifRational r : values)
    exif_set_rational(e->data + 8 * i++, EXIF_BYTE_ORDER_INTEL, r);
}

}  // namespace

std::vector<uint8_t> sampleExif(uint16_t orientation) {
  ExifData* ed = exif_data_new();
  // This must agree with the Intel order in which the helpers store their numbers, or readers
  // would see them byte-swapped.
  exif_data_set_byte_order(ed, EXIF_BYTE_ORDER_INTEL);
  exif_data_unset_option(ed, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  text(ed, EXIF_IFD_0, EXIF_TAG_MAKE, "QRX Optics");
  text(ed, EXIF_IFD_0, EXIF_TAG_MODEL, "Test Camera 1");
  shortValue(ed, EXIF_IFD_0, EXIF_TAG_ORIENTATION, orientation);
  rationals(ed, EXIF_IFD_EXIF, EXIF_TAG_EXPOSURE_TIME, {{1, 125}});
  rationals(ed, EXIF_IFD_EXIF, EXIF_TAG_FNUMBER, {{28, 10}});
  shortValue(ed, EXIF_IFD_EXIF, EXIF_TAG_ISO_SPEED_RATINGS, 200);
  text(ed, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, "2013:04:01 12:30:45");
  exif_set_long(addEntry(ed, EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION, EXIF_FORMAT_LONG, 1)->data,
                EXIF_BYTE_ORDER_INTEL, 640);
  // The version is four bytes with no closing zero, so the text helper would make it one too long.
  ExifEntry* version = addEntry(ed, EXIF_IFD_EXIF, EXIF_TAG_EXIF_VERSION, EXIF_FORMAT_UNDEFINED, 4);
  std::memcpy(version->data, "0230", 4);
  text(ed, EXIF_IFD_GPS, EXIF_TAG_GPS_LATITUDE_REF, "N");
  // Degrees, minutes and seconds: 48 + 30/60 + 36/3600 = 48.51 degrees north.
  rationals(ed, EXIF_IFD_GPS, EXIF_TAG_GPS_LATITUDE, {{48, 1}, {30, 1}, {36, 1}});
  unsigned char* buf = nullptr;
  unsigned len = 0;
  exif_data_save_data(ed, &buf, &len);
  exif_data_unref(ed);
  std::vector<uint8_t> out;
  if (buf && len > 6) out.assign(buf + 6, buf + len);  // past "Exif\0\0"
  std::free(buf);
  return out;
}

}  // namespace codecs::test

namespace codecs::test {

namespace {

// giflib calls this for each piece of output. Returning less than n would count as a write error.
int appendGifBytes(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

}  // namespace

std::vector<uint8_t> gifAnimation(int width, int height, const std::vector<GifFrame>& frames) {
  std::vector<uint8_t> out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, appendGifBytes, &err);
  GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  // Extensions need the GIF89 signature, which goes out with the screen description, so the
  // version has to be set before that.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, width, height, 2, 0, map);
  EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
  EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
  // The 1 marks the loop block, and the two zero bytes are a count of 0, which means forever.
  const GifByteType loop[3] = {1, 0, 0};
  EGifPutExtensionBlock(gif, 3, loop);
  EGifPutExtensionTrailer(gif);
  for (const GifFrame& f : frames) {
    GraphicsControlBlock gcb{f.disposal, false, f.delay, f.transparent};
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    // A graphics control block applies to the image after it, so it has to precede the frame's
    // description.
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, nullptr);
    // giflib takes an interlaced frame's rows in pass order.
    static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    // For 8 interlaced rows the passes write 0, then 4, then 2 and 6, then 1, 3, 5 and 7. Other
    // frames take one pass in plain order.
    for (int pass = 0; pass < (f.interlaced ? 4 : 1); ++pass)
      for (int y = f.interlaced ? kStart[pass] : 0; y < f.height; y += f.interlaced ? kStep[pass] : 1) {
        // The row is a copy because giflib wants a buffer it may change. The frame must hold width
        // * height indices, or this reads past their end.
        std::vector<GifPixelType> row(f.indices.begin() + y * f.width, f.indices.begin() + (y + 1) * f.width);
        EGifPutLine(gif, row.data(), f.width);
      }
  }
  // Closing writes the GIF trailer through the callback, so the bytes are complete only after this
  // call.
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return out;
}

}  // namespace codecs::test
