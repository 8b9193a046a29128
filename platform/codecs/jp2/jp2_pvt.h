// What the JPEG 2000 reader and writer share: openjp2 handles owned, and
// message hooks that keep openjp2 quiet.
#pragma once

#include <openjpeg.h>

namespace codecs::jp2_pvt {

inline void quiet(const char*, void*) {}

struct Codec {
  opj_codec_t* p = nullptr;
  ~Codec() {
    if (p) opj_destroy_codec(p);
  }
};
struct Stream {
  opj_stream_t* p = nullptr;
  ~Stream() {
    if (p) opj_stream_destroy(p);
  }
};
struct Image {
  opj_image_t* p = nullptr;
  ~Image() {
    if (p) opj_image_destroy(p);
  }
};

inline void silence(opj_codec_t* c) {
  opj_set_info_handler(c, quiet, nullptr);
  opj_set_warning_handler(c, quiet, nullptr);
  opj_set_error_handler(c, quiet, nullptr);
}

}  // namespace codecs::jp2_pvt
