// JPEG 2000 writing: lossless with the reversible wavelet at factor 1.0,
// else the irreversible one at a compression ratio that grows as the factor
// falls.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "codecs/Convert.h"
#include "codecs/jp2/Jp2.h"
#include "codecs/jp2/jp2_pvt.h"

namespace codecs {

namespace {

// The bitmap is validated, brought to a plain 8- or 16-bit layout if it is not in one, and split
// into one integer plane per component for openjp2. The compressed bytes come back through three
// callbacks that share a Sink: a growing buffer and a write position that can move both ways. They
// reach the caller's `out` only after start, encode and end have all succeeded.
struct Sink {
  Bytes* out;
  size_t pos;
  bool failed;
};

OPJ_SIZE_T writeProc(void* buf, OPJ_SIZE_T n, void* user) {
  auto* s = static_cast<Sink*>(user);
  // An exception must not unwind through openjp2's C frames, so a failed growth becomes a flag
  // that encodeJp2 looks at afterwards.
  try {
    // A write after a seek back replaces bytes in place: with 100 bytes held, 8 written at 40
    // leave the size at 100 and the position at 48.
    if (s->pos + n > s->out->size()) s->out->resize(s->pos + n);
  } catch (const std::exception&) {
    s->failed = true;
    return OPJ_SIZE_T(-1);
  }
  std::memcpy(s->out->data() + s->pos, buf, n);
  s->pos += n;
  return n;
}

OPJ_OFF_T skipProc(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<Sink*>(user);
  // A skip back past the start is refused and the position stays: at 10, a skip of -12 returns -1.
  if (n < 0 && size_t(-n) > s->pos) return -1;
  s->pos = size_t(OPJ_OFF_T(s->pos) + n);
  return n;
}

OPJ_BOOL seekProc(OPJ_OFF_T n, void* user) {
  if (n < 0) return OPJ_FALSE;
  // The position may lie past the end; the buffer grows only at the next write.
  static_cast<Sink*>(user)->pos = size_t(n);
  return OPJ_TRUE;
}

}  // namespace

Result encodeJp2(const Bitmap& image, Bytes& out, const Jp2Options& options) {
  if (Result r = validate(image); r != Result::ok) return r;
  if (image.width > INT32_MAX || image.height > INT32_MAX) return Result::tooLarge;
  const uint8_t bits = image.bitsPerSample > 8 ? 16 : 8;
  Bitmap plain;
  const Bitmap* src = &image;
  if (!isPlain(image, bits)) {
    if (Result r = convert(image, Target{bits, std::nullopt, Target::Alpha::keep}, plain); r != Result::ok)
      return r;
    src = &plain;
  }
  const uint32_t n = src->samplesPerPixel;
  // Five entries leave room for CMYK with alpha.
  opj_image_cmptparm_t parms[5];
  std::memset(parms, 0, sizeof parms);
  for (uint32_t c = 0; c < n; ++c) {
    parms[c].dx = parms[c].dy = 1;
    parms[c].w = src->width;
    parms[c].h = src->height;
    parms[c].prec = bits;
    parms[c].sgnd = 0;
  }
  const OPJ_COLOR_SPACE space = src->colorModel == ColorModel::grey  ? OPJ_CLRSPC_GRAY
                                : src->colorModel == ColorModel::rgb ? OPJ_CLRSPC_SRGB
                                                                     : OPJ_CLRSPC_CMYK;
  jp2_pvt::Image img;
  img.p = opj_image_create(n, parms, space);
  if (!img.p) return Result::outOfMemory;
  // opj_image_create sets up the components but not the image area. With the origin at 0 and steps
  // of 1, the area matches the planes exactly.
  img.p->x0 = img.p->y0 = 0;
  img.p->x1 = src->width;
  img.p->y1 = src->height;
  if (src->hasAlpha) img.p->comps[n - 1].alpha = 1;
  for (uint32_t y = 0; y < src->height; ++y) {
    const uint8_t* row = src->row(y);
    for (uint32_t x = 0; x < src->width; ++x) {
      for (uint32_t c = 0; c < n; ++c) {
        size_t i = size_t(x) * n + c;
        OPJ_INT32 v;
        if (bits == 16) {
          uint16_t s;
          std::memcpy(&s, row + 2 * i, 2);
          v = s;
        } else {
          v = row[i];
        }
        // Each plane is stored row by row without padding: at width 10, the pixel x 2, y 3 goes to
        // index 32.
        img.p->comps[c].data[size_t(y) * src->width + x] = v;
      }
    }
  }
  // No ICC profile: openjp2 2.5.0 sets up the colour box for one but never
  // copies it, and then fails an assertion (an abort) while writing it.

  opj_cparameters_t p;
  opj_set_default_encoder_parameters(&p);
  p.tcp_numlayers = 1;
  p.cp_disto_alloc = 1;
  // NaN is caught first because clamp would pass it through; it counts as 0, the strongest
  // compression.
  const float f =
      std::isnan(options.compressionFactor) ? 0.0f : std::clamp(options.compressionFactor, 0.0f, 1.0f);
  if (f >= 1.0f) {
    p.irreversible = 0;
    p.tcp_rates[0] = 0;  // lossless
  } else {
    p.irreversible = 1;
    p.tcp_rates[0] = float(std::pow(200.0, 1.0 - f));  // 1.0 -> 1:1, 0.5 -> 14:1, 0.0 -> 200:1
    if (p.tcp_rates[0] < 1.0f) p.tcp_rates[0] = 1.0f;
  }
  // Each resolution level halves the image; a small image takes fewer.
  const uint32_t shorter = std::min(src->width, src->height);
  // From the default of 6 levels, a shorter side of 20 gives 20 >> 5 = 0 and drops to 5, where 20
  // >> 4 = 1 ends the loop.
  while (p.numresolution > 1 && (shorter >> (p.numresolution - 1)) == 0)
    --p.numresolution;
  // The colour transform mixes the first three components, which suits RGB with or without alpha
  // but not CMYK, although that has enough components.
  p.tcp_mct = n >= 3 && src->colorModel == ColorModel::rgb ? 1 : 0;

  jp2_pvt::Codec codec;
  codec.p = opj_create_compress(options.codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
  if (!codec.p) return Result::outOfMemory;
  jp2_pvt::silence(codec.p);
  if (!opj_setup_encoder(codec.p, &p, img.p)) return Result::invalidArgument;

  Bytes encoded;
  Sink sink{&encoded, 0, false};
  jp2_pvt::Stream stream;
  stream.p = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
  if (!stream.p) return Result::outOfMemory;
  opj_stream_set_user_data(stream.p, &sink, nullptr);
  opj_stream_set_write_function(stream.p, writeProc);
  opj_stream_set_skip_function(stream.p, skipProc);
  opj_stream_set_seek_function(stream.p, seekProc);
  bool ok = opj_start_compress(codec.p, img.p, stream.p) && opj_encode(codec.p, stream.p) &&
            opj_end_compress(codec.p, stream.p);
  // Tested before `ok`, since a failed write can also fail the encoder and the lack of memory
  // would then be reported as a bad argument.
  if (sink.failed) return Result::outOfMemory;
  if (!ok) return Result::invalidArgument;
  out = std::move(encoded);
  return Result::ok;
}

}  // namespace codecs
