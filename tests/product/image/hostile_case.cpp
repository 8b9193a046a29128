// Runs one hostile file through the plugin as host code would (from data,
// or from a path, then encoded as PNG), in a process of its own so that the
// test around it can measure its memory and time and survive a crash.
//
//   hostile_case run NAME [FOLDER]   exit 0: an image was encoded; 3: nil
//   hostile_case write NAME FILE     writes the file (for measuring by hand)
#include <host/Host.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "hostile_cases.h"
#include "imaging/documents/Ghostscript.h"
#include "imaging/documents/PdfDocument.h"
#include "support/DecodedBytes.h"

namespace {

bool Check(const host::CallResult& r, const char* what) {
  if (!r.ok()) {
    std::fprintf(stderr, "hostile_case: %s: %s\n", what, r.error().c_str());
    return false;
  }
  if (r.raised()) std::fprintf(stderr, "hostile_case: %s raised %s\n", what, r.exception()->message.c_str());
  return !r.raised();
}

// Encodes as PNG; true when the image gave data.
bool EncodePng(host::Host& h, const host::Value& image, bool threaded) {
  const host::CallResult png =
      h.call(image, threaded ? "PNGRepresentationMT as Memoryblock" : "PNGRepresentation as Memoryblock");
  return Check(png, "PNGRepresentation") && !png.value().isNil() && !h.bytes(png.value()).empty();
}

host::Value FromData(host::Host& h, const hostile::Bytes& bytes) {
  const host::CallResult r = h.callShared("NSImageQRX", "imageWithData(data as memoryblock) as NSImageQRX",
                                          {host::Value(h.memoryBlock(bytes))});
  return Check(r, "imageWithData") ? r.value() : host::Value();
}

host::Value FromPath(host::Host& h, const std::string& path) {
  const host::CallResult r = h.callShared("NSImageQRX", "imageWithContentsOfPath", {path});
  return Check(r, "imageWithContentsOfPath") ? r.value() : host::Value();
}

// Steps the first representation through every frame, as an animation
// player would, then encodes the last frame.
bool StepFrames(host::Host& h, const host::Value& image, int frames) {
  const host::CallResult reps = h.call(image, "representations as NSImageRepQRX()");
  if (!Check(reps, "representations")) return false;
  const std::vector<host::Value> list = h.elements(reps.value());
  if (list.empty()) return false;
  for (int f = 0; f < frames; ++f)
    if (!Check(h.assign(list[0], "valueForProperty", {"NSImageCurrentFrame"}, host::Value(double(f))),
               "NSImageCurrentFrame"))
      return false;
  return EncodePng(h, image, false);
}

// Runs `jobs` threaded conversions at once, each on a host thread of its
// own; true when every one gave an image.
bool ConvertAtOnce(host::Host& h, const hostile::Bytes& bytes, int jobs) {
  std::vector<host::Value> images;
  for (int i = 0; i < jobs; ++i) {
    images.push_back(FromData(h, bytes));
    if (images.back().isNil()) return false;
  }
  std::vector<int> gave(size_t(jobs), 0);
  std::vector<host::HostThread> threads;
  for (int i = 0; i < jobs; ++i)
    threads.push_back(h.startThread([&, i] { gave[size_t(i)] = EncodePng(h, images[size_t(i)], true); }));
  for (host::HostThread& t : threads)
    h.join(t);
  for (int g : gave)
    if (!g) return false;
  return true;
}

// The plugins' folder; HOSTILE_LIB_DIR runs the cases against another
// build (to measure one before a change).
std::string LibraryDir() {
  const char* other = std::getenv("HOSTILE_LIB_DIR");
  return other && *other ? other : QRX_LIB_DIR;
}

bool StartHost(host::Host& h) {
  if (!dlopen((LibraryDir() + "/libplatform_newer.so").c_str(), RTLD_NOW | RTLD_GLOBAL)) return false;
  for (const char* name : {"QRXCompanion.so", "NSImageQRX.so"})
    if (!h.loadPlugin(LibraryDir() + "/" + name).ok) return false;
  return true;
}

int Run(const hostile::Case& c, const std::string& folder) {
  host::Host& h = host::Host::get();
  if (!StartHost(h)) {
    std::fprintf(stderr, "hostile_case: cannot start the host\n");
    return 2;
  }
  bool gave = false;
  switch (c.how) {
    case hostile::How::data: {
      const host::Value image = FromData(h, c.make());
      gave = !image.isNil() && EncodePng(h, image, false);
      break;
    }
    case hostile::How::path: {
      const std::string path = c.place(folder);
      if (path.empty()) return 2;
      const host::Value image = FromPath(h, path);
      gave = !image.isNil() && EncodePng(h, image, false);
      break;
    }
    case hostile::How::frames: {
      const host::Value image = FromData(h, c.make());
      gave = !image.isNil() && StepFrames(h, image, c.count);
      break;
    }
    case hostile::How::atOnce:
      gave = ConvertAtOnce(h, c.make(), c.count);
      break;
  }
  return gave ? 0 : 3;
}

}  // namespace

// The limits the test runs under, from the environment: the decoded-byte
// limit, and the time a document renderer may take.
void ApplyLimits() {
  uint64_t bytes = 0;
  if (const char* limit = std::getenv("QRX_DECODED_BYTE_LIMIT");
      limit && support::parseByteSize(limit, bytes))
    support::setDecodedByteLimit(bytes);
  if (const char* seconds = std::getenv("QRX_DOCUMENT_SECONDS")) {
    const std::chrono::milliseconds limit(std::atol(seconds) * 1000);
    imaging::documents::setGhostscriptTimeLimit(limit);
    imaging::documents::setPdfRenderTimeLimit(limit);
  }
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  ApplyLimits();
  const hostile::Case* c = hostile::find(argv[2]);
  if (!c) {
    std::fprintf(stderr, "hostile_case: no case %s\n", argv[2]);
    return 2;
  }
  if (std::strcmp(argv[1], "write") == 0 && argc == 4 && c->make) {
    const hostile::Bytes bytes = c->make();
    std::ofstream(argv[3], std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return 0;
  }
  if (std::strcmp(argv[1], "run") == 0) return Run(*c, argc > 3 ? argv[3] : "/tmp");
  return 2;
}
