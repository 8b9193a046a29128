// Copies the HEIF, AVIF and WebP fixtures (tests/data/codecs/heif and
// webp, made by the Debian encoders) into the seed folder: the codec layer
// writes none of these formats, so its own encoders cannot make the seeds.
//   fixture_seeds DIRECTORY
#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  int copied = 0;
  for (const char* folder : {"heif", "webp"}) {
    const fs::path from = fs::path(QRX_SOURCE_DIR) / "tests/data/codecs" / folder;
    std::error_code e;
    for (const fs::directory_entry& file : fs::directory_iterator(from, e)) {
      if (!file.is_regular_file()) continue;
      fs::copy_file(file.path(), fs::path(argv[1]) / file.path().filename(),
                    fs::copy_options::overwrite_existing, e);
      if (e) {
        std::fprintf(stderr, "%s: %s\n", file.path().c_str(), e.message().c_str());
        return 1;
      }
      ++copied;
    }
  }
  return copied ? 0 : 1;
}
