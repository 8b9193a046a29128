// Seeds for script_parse_fuzzer: the example scripts and the runner's test
// scripts, copied into the seed folder given.
#include <filesystem>
#include <iostream>
#include <system_error>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: script_parse_fuzzer_seeds FOLDER\n";
    return 2;
  }
  namespace fs = std::filesystem;
  int copied = 0;
  for (const char* folder : {"/examples", "/tests/tools/scripts"}) {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(std::string(QRX_SOURCE_DIR) + folder, ec)) {
      if (e.path().extension() != ".xojo_script") continue;
      fs::copy_file(e.path(), fs::path(argv[1]) / ("script_" + e.path().filename().string()),
                    fs::copy_options::overwrite_existing, ec);
      copied += !ec;
    }
  }
  std::cout << copied << " scripts\n";
  return copied > 0 ? 0 : 1;
}
