// JPEG 2000 reading. The header gives the size before any tile is decoded,
// so the pixel limit holds before openjp2 takes memory for the image.
#include <algorithm>
#include <cstring>

#include "codecs/MemoryReader.h"
#include "codecs/jp2/Jp2.h"
#include "codecs/jp2/jp2_pvt.h"

namespace codecs {

namespace {

// The whole first box of a JP2 file, its length (12) and type included, so one comparison settles
// the format. The codestream bytes below are its first two markers.
constexpr uint8_t kJp2Signature[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
constexpr uint8_t kCodestreamStart[4] = {0xFF, 0x4F, 0xFF, 0x51};

OPJ_SIZE_T readProc(void* buf, OPJ_SIZE_T n, void* user) {
  size_t count = static_cast<MemoryReader*>(user)->read(buf, n);
  return count ? count : OPJ_SIZE_T(-1);  // -1: the end of the stream
}

OPJ_OFF_T skipProc(OPJ_OFF_T n, void* user) {
  return static_cast<MemoryReader*>(user)->skip(n);
}

OPJ_BOOL seekProc(OPJ_OFF_T n, void* user) {
  return n >= 0 && static_cast<MemoryReader*>(user)->seek(size_t(n));
}

// `max` must fit in 32 bits; the callers' precisions stop at 16 bits.
int32_t clampTo(int64_t v, int64_t max) {
  return int32_t(std::clamp<int64_t>(v, 0, max));
}

// sYCC samples to RGB in place, at the components' precision.
void yccToRgb(opj_image_t* img, size_t count) {
  // At 8 bits max is 255 and mid 128, the chroma value that means no colour.
  const int64_t max = (int64_t(1) << img->comps[0].prec) - 1;
  const int64_t mid = (max + 1) / 2;
  OPJ_INT32 *y = img->comps[0].data, *cb = img->comps[1].data, *cr = img->comps[2].data;
  for (size_t i = 0; i < count; ++i) {
    // All three samples are read before any is written, since the results go back into the same
    // arrays.
    double Y = y[i], B = cb[i] - mid, R = cr[i] - mid;
    // Adding 0.5 before the cast rounds to nearest; negative results end at 0 in the clamp. For Y
    // 100, cb 128, cr 228 at 8 bits: r is 240, g 29, b 100.
    int64_t r = int64_t(Y + 1.402 * R + 0.5), g = int64_t(Y - 0.344136 * B - 0.714136 * R + 0.5),
            b = int64_t(Y + 1.772 * B + 0.5);
    y[i] = clampTo(r, max);
    cb[i] = clampTo(g, max);
    cr[i] = clampTo(b, max);
  }
}

}  // namespace

Result decodeJp2(ByteView data, Bitmap& out, const DecodeOptions& options) {
  out = Bitmap();
  OPJ_CODEC_FORMAT format;
  if (data.size() >= sizeof kJp2Signature &&
      std::memcmp(data.data(), kJp2Signature, sizeof kJp2Signature) == 0)
    format = OPJ_CODEC_JP2;
  else if (data.size() >= 4 && std::memcmp(data.data(), kCodestreamStart, 4) == 0)
    format = OPJ_CODEC_J2K;
  else
    return Result::corrupt;

  // Declared before the stream, which keeps a pointer to it, so it is destroyed after the stream.
  MemoryReader src(data);
  jp2_pvt::Stream stream;
  stream.p = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
  if (!stream.p) return Result::outOfMemory;
  // The null free function leaves the reader to this function's scope.
  opj_stream_set_user_data(stream.p, &src, nullptr);
  opj_stream_set_user_data_length(stream.p, data.size());
  opj_stream_set_read_function(stream.p, readProc);
  opj_stream_set_skip_function(stream.p, skipProc);
  opj_stream_set_seek_function(stream.p, seekProc);

  jp2_pvt::Codec codec;
  codec.p = opj_create_decompress(format);
  if (!codec.p) return Result::outOfMemory;
  jp2_pvt::silence(codec.p);
  opj_dparameters_t params;
  opj_set_default_decoder_parameters(&params);
  if (!opj_setup_decoder(codec.p, &params)) return Result::corrupt;
  // A codestream cut short is an error, not a partly grey image.
  opj_decoder_set_strict_mode(codec.p, OPJ_TRUE);
  // openjp2 only says that a call failed; the reason is taken from the reader.
  auto failure = [&] { return src.failure(); };

  jp2_pvt::Image image;
  if (!opj_read_header(stream.p, codec.p, &image.p) || !image.p) return failure();
  opj_image_t* img = image.p;
  // Checked before the unsigned subtraction below, which would wrap to a huge size if an end came
  // before its start.
  if (img->x1 <= img->x0 || img->y1 <= img->y0 || img->numcomps == 0) return Result::corrupt;
  const uint64_t width = img->x1 - img->x0, height = img->y1 - img->y0;
  if (!withinLimit(width, height, options.maxPixels)) return Result::tooLarge;
  // Five is CMYK with alpha, the largest layout handled below.
  if (img->numcomps > 5) return Result::unsupported;
  // A precision of at least 1 keeps the scaling further down from dividing by zero, and full-size
  // components let one index serve them all.
  for (OPJ_UINT32 c = 0; c < img->numcomps; ++c)
    if (img->comps[c].dx != 1 || img->comps[c].dy != 1 || img->comps[c].prec < 1 || img->comps[c].prec > 16)
      return Result::unsupported;
  // OpenJPEG keeps every sample as a 32-bit integer of its own.
  if (!support::reserveDecodedBytes(width * height * img->numcomps * 4)) return Result::tooLarge;
  if (!opj_decode(codec.p, stream.p, img) || !opj_end_decompress(codec.p, stream.p)) return failure();

  const OPJ_UINT32 n = img->numcomps;
  // The copy loops index each component by `width` and `height`, so the decoded buffers must have
  // exactly that size.
  for (OPJ_UINT32 c = 0; c < n; ++c)
    if (!img->comps[c].data || img->comps[c].w != width || img->comps[c].h != height)
      return Result::unsupported;
  bool alpha = false;
  for (OPJ_UINT32 c = 0; c < n; ++c)
    alpha = alpha || img->comps[c].alpha;
  // A JP2 file marks alpha in its channel definitions; a bare codestream
  // says nothing, so an extra component after grey or RGB is taken as alpha.
  // openjp2 writes no channel definitions for CMYK with alpha, so a fifth
  // component is alpha in either form.
  if (!alpha && format == OPJ_CODEC_J2K) alpha = n == 2 || (n == 4 && img->color_space != OPJ_CLRSPC_CMYK);
  if (n == 5) alpha = true;
  // Four components give 3 colours (RGB) with alpha and 4 (CMYK) without; two without alpha match
  // no model.
  const unsigned colours = n - (alpha ? 1 : 0);
  ColorModel model;
  switch (colours) {
    case 1:
      model = ColorModel::grey;
      break;
    case 3:
      model = ColorModel::rgb;
      break;
    case 4:
      model = ColorModel::cmyk;
      break;
    default:
      return Result::unsupported;
  }
  // Runs before scaling, while samples are still at their own precision; an alpha component is
  // left alone.
  if (img->color_space == OPJ_CLRSPC_SYCC && colours == 3) yccToRgb(img, size_t(width) * height);
  // One component above 8 bits makes the whole bitmap 16-bit, as all share one sample size.
  const bool deep =
      std::any_of(img->comps, img->comps + n, [](const opj_image_comp_t& c) { return c.prec > 8; });

  Layout layout{uint32_t(width), uint32_t(height), uint8_t(deep ? 16 : 8), uint8_t(n), alpha, model, false};
  Bitmap bitmap;
  if (Result r = allocate(bitmap, layout, options.maxPixels); r != Result::ok) return r;
  for (OPJ_UINT32 c = 0; c < n; ++c) {
    const opj_image_comp_t& comp = img->comps[c];
    const int64_t max = (int64_t(1) << comp.prec) - 1;
    // Signed samples are shifted to start at 0: at 8 bits, -128 to 127 becomes 0 to 255.
    const int64_t offset = comp.sgnd ? (int64_t(1) << (comp.prec - 1)) : 0;
    const int64_t outMax = deep ? 65535 : 255;
    for (uint32_t y = 0; y < height; ++y) {
      uint8_t* row = bitmap.row(y);
      const OPJ_INT32* in = comp.data + size_t(y) * width;
      for (uint32_t x = 0; x < width; ++x) {
        int64_t v = std::clamp<int64_t>(int64_t(in[x]) + offset, 0, max);
        // Adding half of `max` rounds to nearest: a 5-bit 10 becomes (2550 + 15) / 31 = 82.
        int64_t scaled = (v * outMax + max / 2) / max;
        // openjp2 keeps a plane per component; the bitmap interleaves them, so this counts
        // samples, not bytes.
        size_t i = size_t(x) * n + c;
        if (deep) {
          uint16_t s = uint16_t(scaled);
          std::memcpy(row + 2 * i, &s, 2);
        } else {
          row[i] = uint8_t(scaled);
        }
      }
    }
  }
  if (img->icc_profile_buf && img->icc_profile_len)
    bitmap.iccProfile.assign(img->icc_profile_buf, img->icc_profile_buf + img->icc_profile_len);
  // Assigned only on success; every earlier return leaves `out` the empty bitmap set at the start.
  out = std::move(bitmap);
  return Result::ok;
}

}  // namespace codecs
