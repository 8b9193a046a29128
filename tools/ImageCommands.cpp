/*
 * Turns command-line requests into calls on NSImageQRX through the host, and turns their outcomes
 * into messages and exit codes. An image value is loaded from a path, described on standard
 * output, scaled if asked, then encoded through a member picked from a format table and written to
 * a file. Each call can end in an error, a raised exception, Nil or a usable value, and the first
 * three are told on standard error where they are found. The commands therefore only pass on 1 for
 * failure, or 2 for arguments they refuse.
 */
#include "ImageCommands.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace tools {

namespace {

// Reports a failed or raising call; true when the call gave a value.
bool Check(const host::CallResult& r, const char* what) {
  // True does not rule out Nil, which is a normal result here: callers test isNil() themselves
  // after this. The exception is dereferenced only once raised() has said there is one.
  if (!r.ok()) {
    std::fprintf(stderr, "qrx_host: %s: %s\n", what, r.error().c_str());
    return false;
  }
  if (r.raised()) {
    std::fprintf(stderr, "qrx_host: %s raised %s: %s\n", what, r.exception()->className.c_str(),
                 r.exception()->message.c_str());
    return false;
  }
  return true;
}

// The name doubles as the --format word, the label in messages and the extension of the demo's
// files. The other two strings are passed to the host as they stand to pick the member.
struct Format {
  const char* name;
  const char* direct;
  const char* threaded;
};
// Both members of a row must take the same arguments, because Encode builds one argument list
// whichever of them it calls.
constexpr Format kFormats[] = {
    {"png", "PNGRepresentation as Memoryblock", "PNGRepresentationMT as Memoryblock"},
    {"jpeg", "JPEGRepresentationWithCompressionFactor(factor as double) as Memoryblock",
     "JPEGRepresentationWithCompressionFactorMT(factor as double) as Memoryblock"},
    {"gif", "GIFRepresentation as Memoryblock", "GIFRepresentationMT as Memoryblock"},
    {"bmp", "BMPRepresentation as Memoryblock", "BMPRepresentationMT as Memoryblock"},
    {"tiff", "TIFFRepresentation as Memoryblock", "TIFFRepresentationMT as Memoryblock"},
};

// Takes the name by value so that it can be folded in place: "JPG" becomes "jpg", then "jpeg", and
// finds the second row. The pointer refers to the static table, so it stays valid; null means no
// such format.
const Format* FindFormat(std::string name) {
  // The cast to unsigned char matters: std::tolower is undefined for a negative char other than
  // EOF.
  for (char& c : name)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name == "jpg") name = "jpeg";
  if (name == "tif") name = "tiff";
  for (const Format& f : kFormats)
    if (name == f.name) return &f;
  return nullptr;
}

bool WriteFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Encodes `image` in `format` and writes it; the image stays the caller's.
bool Encode(host::Host& h, const host::Value& image, const Format& format, double quality, bool threaded,
            const std::string& output) {
  std::vector<host::Value> args;
  // Only the JPEG members declare a parameter, so quality is dropped for the other formats.
  if (std::strcmp(format.name, "jpeg") == 0) args.push_back(quality);
  const host::CallResult data = h.call(image, threaded ? format.threaded : format.direct, args);
  if (!Check(data, format.name)) return false;
  if (data.value().isNil()) {
    std::fprintf(stderr, "qrx_host: the image cannot be written as %s\n", format.name);
    return false;
  }
  // Written from the memory block itself: a copy would be one more image's
  // worth of memory at the job's peak.
  const std::span<const std::uint8_t> bytes = h.view(data.value());
  if (!WriteFile(output, bytes)) {
    std::fprintf(stderr, "qrx_host: cannot write %s\n", output.c_str());
    return false;
  }
  std::printf("%s: %zu bytes of %s\n", output.c_str(), bytes.size(), format.name);
  return true;
}

host::Value LoadImage(host::Host& h, const std::string& path, bool threaded) {
  // Every failure gives a Nil value and has been reported by then, so callers just test isNil()
  // and return 1.
  const host::CallResult r =
      h.callShared("NSImageQRX", threaded ? "imageWithContentsOfPathMT" : "imageWithContentsOfPath", {path});
  if (!Check(r, "imageWithContentsOfPath")) return {};
  if (r.value().isNil()) std::fprintf(stderr, "qrx_host: %s holds no image that can be read\n", path.c_str());
  return r.value();
}

void PrintInfo(host::Host& h, const std::string& label, const host::Value& image) {
  const double width = h.get(image, "width").value().asDouble();
  const double height = h.get(image, "height").value().asDouble();
  const bool valid = h.get(image, "isValid").value().asBool();
  const host::CallResult reps = h.get(image, "RepresentationsCount");
  std::printf("%s: %g x %g points, %s, %lld representation(s)\n", label.c_str(), width, height,
              valid ? "valid" : "not valid",
              reps.ok() ? static_cast<long long>(reps.value().asInt64()) : 0LL);
}

}  // namespace

// An image that loads but says it is not valid still counts as success: the line printed tells so
// and the result is 0.
int Info(host::Host& h, const std::string& path) {
  host::Value image = LoadImage(h, path, false);
  if (image.isNil()) return 1;
  PrintInfo(h, path, image);
  return 0;
}

int Convert(host::Host& h, const std::vector<std::string>& args) {
  if (args.size() < 2) return 2;
  const std::string& input = args[0];
  const std::string& output = args[1];
  // "a/b.png" gives "png". Without a dot, npos + 1 wraps to 0 and the whole path is taken as the
  // format name, which the lookup below refuses unless it happens to be one.
  std::string formatName = output.substr(output.find_last_of('.') + 1);
  double quality = 0.85;
  double width = 0, height = 0;
  bool threaded = false;
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--format" && i + 1 < args.size())
      formatName = args[++i];
    else if (args[i] == "--quality" && i + 1 < args.size())
      quality = std::atof(args[++i].c_str());
    else if (args[i] == "--size" && i + 1 < args.size() &&
             std::sscanf(args[++i].c_str(), "%lfx%lf", &width, &height) == 2) {
    } else if (args[i] == "--threaded")
      threaded = true;
    else
      return 2;
  }
  // Looked up before the image is loaded, so an unknown format costs no decoding.
  const Format* format = FindFormat(formatName);
  if (!format) {
    std::fprintf(stderr, "qrx_host: unknown format \"%s\"\n", formatName.c_str());
    return 2;
  }
  host::Value image = LoadImage(h, input, threaded);
  if (image.isNil()) return 1;
  PrintInfo(h, input, image);
  // Both sides must be positive to scale; "0x20" leaves the image at its own size.
  if (width > 0 && height > 0) {
    const host::CallResult scaled = h.call(
        image, "imageByScalingToSize(width as double, height as double) as NSImageQRX", {width, height});
    if (!Check(scaled, "imageByScalingToSize")) return 1;
    if (scaled.value().isNil()) {
      // A file whose header reads but whose pixels do not gets this far.
      std::fprintf(stderr, "qrx_host: %s cannot be scaled to %gx%g\n", input.c_str(), width, height);
      return 1;
    }
    image = scaled.value();
  }
  return Encode(h, image, *format, quality, threaded, output) ? 0 : 1;
}

// Makes an image by size through a constructor, then reads the bundled sample
// on a worker and writes it in every format, threaded.
int Demo(host::Host& h, const std::string& folder) {
  const host::CallResult made = h.construct("NSImageQRX", {host::Value(64.0), host::Value(48.0)});
  if (!Check(made, "Constructor(width, height)")) return 1;
  PrintInfo(h, "new image", made.value());
  const std::string sample = std::string(QRX_SOURCE_DIR) + "/tests/data/codecs/rgba.png";
  host::Value image = LoadImage(h, sample, true);
  if (image.isNil()) return 1;
  PrintInfo(h, sample, image);
  bool ok = true;
  // The &= does not short-circuit, so a format that fails does not keep the later ones from being
  // written. The folder must exist already, since std::ofstream creates none.
  for (const Format& f : kFormats)
    ok &= Encode(h, image, f, 0.8, true, folder + "/demo." + f.name);
  return ok ? 0 : 1;
}

}  // namespace tools
