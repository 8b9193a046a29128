// Writes the ICC fuzzer's seeds: the named profiles (matrix-shaper RGB,
// grey curves, a CMYK table) and one from PNG chromaticities.
//   icc_fuzzer_seeds DIRECTORY
#include <cstdio>
#include <fstream>
#include <string>

#include "colour/Profile.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  const colour::Chromaticities adobe{0.3127, 0.3290, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06};
  const struct {
    const char* name;
    colour::ProfileRef profile;
  } seeds[] = {
      {"srgb.icc", colour::Profile::sRGB()},
      {"generic_rgb.icc", colour::Profile::genericRGB()},
      {"grey22.icc", colour::Profile::grey22()},
      {"cmyk_built.icc", colour::builtCMYK()},
      {"png_chrm.icc", colour::Profile::fromGamma(0.45455, &adobe)},
  };
  for (const auto& s : seeds) {
    if (!s.profile) return 1;
    std::ofstream f(std::string(argv[1]) + "/" + s.name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(s.profile->icc().data()), std::streamsize(s.profile->icc().size()));
    if (!f) return 1;
  }
  return 0;
}
