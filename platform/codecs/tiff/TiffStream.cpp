// libtiff's I/O over memory, and its error reporting kept per handle.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "codecs/tiff/tiff_pvt.h"

namespace codecs::tiff_pvt {

namespace {

Stream* of(thandle_t h) {
  return static_cast<Stream*>(h);
}

size_t length(const Stream* s) {
  return s->out ? s->out->size() : s->size;
}
const uint8_t* bytes(const Stream* s) {
  return s->out ? s->out->data() : s->data;
}

tmsize_t readProc(thandle_t h, void* buf, tmsize_t n) {
  Stream* s = of(h);
  if (n < 0) return -1;
  size_t len = length(s);
  size_t avail = s->pos < len ? len - s->pos : 0;
  size_t count = std::min(avail, size_t(n));
  if (count) std::memcpy(buf, bytes(s) + s->pos, count);
  s->pos += count;
  return tmsize_t(count);
}

tmsize_t writeProc(thandle_t h, void* buf, tmsize_t n) {
  Stream* s = of(h);
  if (!s->out || n < 0) return -1;
  size_t end = 0;
  if (!checkedAdd(s->pos, size_t(n), end)) return -1;
  try {
    // Growth is counted against the encoding's share of the limit before
    // the larger buffer is taken; the old one is still held while the new
    // one fills, so both count.
    if (end > s->out->capacity()) {
      const size_t grown = std::max(end, s->out->capacity() * 2);
      if (!support::reserveDecodedBytes(grown)) {
        s->refused = true;
        return -1;
      }
      s->out->reserve(grown);
    }
    if (end > s->out->size()) s->out->resize(end);
  } catch (const std::exception&) {
    s->failed = true;
    return -1;
  }
  if (n) std::memcpy(s->out->data() + s->pos, buf, size_t(n));
  s->pos = end;
  return n;
}

toff_t seekProc(thandle_t h, toff_t off, int whence) {
  Stream* s = of(h);
  uint64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->pos : length(s);
  uint64_t target = base + off;  // off is unsigned; negative offsets wrap as libtiff means them
  if (target > SIZE_MAX / 2) return toff_t(-1);
  s->pos = size_t(target);
  return target;
}

int closeProc(thandle_t) {
  return 0;
}
toff_t sizeProc(thandle_t h) {
  return length(of(h));
}

int mapProc(thandle_t h, void** base, toff_t* size) {
  Stream* s = of(h);
  if (s->out) return 0;
  *base = const_cast<uint8_t*>(s->data);
  *size = s->size;
  return 1;
}
void unmapProc(thandle_t, void*, toff_t) {}

int onError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  Stream* s = static_cast<Stream*>(user);
  if (s->error.empty()) {
    char buf[256];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    s->error = buf;
  }
  return 1;  // handled: nothing reaches standard error
}

int onWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

struct OptionsOwner {
  TIFFOpenOptions* o;
  ~OptionsOwner() {
    if (o) TIFFOpenOptionsFree(o);
  }
};

}  // namespace

TIFF* open(Stream& stream, const char* mode) {
  OptionsOwner opts{TIFFOpenOptionsAlloc()};
  if (!opts.o) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(opts.o, onError, &stream);
  TIFFOpenOptionsSetWarningHandlerExtR(opts.o, onWarning, &stream);
  // No single buffer inside libtiff beyond this; the decoded-byte limit
  // bounds ours.
  TIFFOpenOptionsSetMaxSingleMemAlloc(
      opts.o, tmsize_t(std::min<uint64_t>(uint64_t(512) << 20, support::decodedByteLimit())));
  return TIFFClientOpenExt("memory", mode, &stream, readProc, writeProc, seekProc, closeProc, sizeProc,
                           mapProc, unmapProc, opts.o);
}

uint16_t cocoaCompression(uint16_t c) {
  switch (c) {
    case COMPRESSION_JPEG:
      return 6;
    case COMPRESSION_OJPEG:
      return 32865;
    default:
      return c;
  }
}

}  // namespace codecs::tiff_pvt
