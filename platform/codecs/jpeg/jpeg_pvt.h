// What the JPEG reader and writer share: an error manager that returns to
// the caller's setjmp instead of ending the process, and silent warnings.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
// after jpeglib.h, which it needs
#include <jerror.h>

namespace codecs::jpeg_pvt {

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  bool sawEndOfData;  // the source ran out and libjpeg padded the rest
  bool tooManyScans;
};

[[noreturn]] inline void errorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

inline void emitMessage(j_common_ptr cinfo, int level) {
  // Level -1 is a warning; JWRN_JPEG_EOF says the data ended early.
  if (level == -1 && cinfo->err->msg_code == JWRN_JPEG_EOF)
    reinterpret_cast<ErrorManager*>(cinfo->err)->sawEndOfData = true;
}

inline void outputMessage(j_common_ptr) {}

inline void install(ErrorManager& m) {
  jpeg_std_error(&m.pub);
  m.pub.error_exit = errorExit;
  m.pub.emit_message = emitMessage;
  m.pub.output_message = outputMessage;
  m.sawEndOfData = false;
  m.tooManyScans = false;
}

}  // namespace codecs::jpeg_pvt
