// The command-line host: configures the host stand-in as one kind of host,
// loads the companion and the image plugin, and runs a command.
// QRX_DECODED_BYTE_LIMIT (e.g. 512M, 2G) sets the most memory one decode
// may take.
#include "ImageCommands.h"
#include "script/Runner.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/DecodedBytes.h"

namespace {

// tests/tools/qrx_host_test.cpp looks for "usage: qrx_host" at the start and for "run SCRIPT"
// further on, so keep both when rewording.
constexpr const char* kUsage =
    "usage: qrx_host [HOST OPTIONS] COMMAND [ARGS...]\n"
    "\n"
    "commands:\n"
    "  run SCRIPT [ARGS...]   run a script in the host language (SCRIPT - reads standard input);\n"
    "                         the script reads ARGS with Args(), its own folder with ScriptFolder()\n"
    "  list [CLASS]           print the registered classes and their members as declarations\n"
    "  info IMAGE             size, validity and representation count of an image file\n"
    "  convert IMAGE OUTPUT [--format png|jpeg|gif|bmp|tiff] [--quality Q] [--size WxH] [--threaded]\n"
    "                         re-encode an image (by OUTPUT's extension or --format)\n"
    "  demo [FOLDER]          make a small image and write it in every format into FOLDER (or .)\n"
    "\n"
    "host options (before the command, or between run and SCRIPT):\n"
    "  --host-version V       the host version the plugin sees (default 2013.04)\n"
    "  --console              a console application (pictures without a desktop)\n"
    "  --older-system         a system without the newer-system library\n"
    "  --no-companion         without the family's companion plugin\n"
    "  --check-references     after the script, print the reference ledger's report;\n"
    "                         a value left alive makes the exit code non-zero\n"
    "\n"
    "environment: QRX_MANIFEST names a file to which each file a script writes\n"
    "adds the line OUTPUT_PATH<TAB>SCRIPT<TAB>LINE; QRX_DECODED_BYTE_LIMIT (e.g. 512M, 2G)\n"
    "sets the most memory one decode may take.\n";

// Hands rc back so that a caller can print and return in one statement: standard output with 0
// when the text was asked for, standard error with 2 when the arguments were refused.
int Usage(std::ostream& to, int rc) {
  to << kUsage;
  return rc;
}

// The plugin, the companion and the newer-system library sit in
// ../lib/nsimageqrx beside the bin folder of this program once installed,
// and in ../lib in the build tree.
std::string LibraryDir() {
  // readlink adds no terminating zero, so the string is built from the length it returns. If the
  // link cannot be read, the path falls back to the current folder.
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string("./qrx_host");
  path = path.substr(0, path.find_last_of('/'));
  const std::string installed = path + "/../lib/nsimageqrx";
  // For /opt/q/bin/qrx_host this gives /opt/q/bin/../lib/nsimageqrx when NSImageQRX.so is readable
  // there, and /opt/q/bin/../lib otherwise.
  return access((installed + "/NSImageQRX.so").c_str(), R_OK) == 0 ? installed : path + "/../lib";
}

// Takes the host options at args[i...]; false with a message for a bad one.
bool TakeHostOptions(const std::vector<std::string>& args, std::size_t& i, script::HostSettings& s) {
  // On return i is at the first argument not taken. With --console --host-version 2013.0 run it
  // goes 0, 1, 3 and stops at run. A lone "-" does not begin with two dashes, so it ends the loop
  // and remains the script's name.
  while (i < args.size() && args[i].starts_with("--")) {
    const std::string& a = args[i];
    if (a == "--console") {
      s.console = true;
    } else if (a == "--older-system") {
      s.olderSystem = true;
    } else if (a == "--no-companion") {
      s.noCompanion = true;
    } else if (a == "--check-references") {
      s.checkReferences = true;
    } else if (a == "--host-version") {
      char* end = nullptr;
      const std::string v = i + 1 < args.size() ? args[i + 1] : std::string();
      const double version = std::strtod(v.c_str(), &end);
      // The whole text must be a number: "soon" leaves end at its first letter and "2013.0x"
      // leaves it at the x, so both are refused.
      if (v.empty() || *end != '\0' || version < 1998 || version > 2100) {
        std::cerr << "qrx_host: --host-version takes a version such as 2013.04\n";
        return false;
      }
      s.version = version;
      // Steps over the version; the increment at the end of the loop then steps over the option
      // itself.
      ++i;
    } else {
      // The argument stays where it is. Before the command, main takes it for the command, which
      // is how --help works and why a misspelt option is reported as an unknown command or option.
      return true;  // not a host option: the command's own
    }
    ++i;
  }
  return true;
}

// Use the text only when this gives true.
bool ReadScript(const std::string& path, std::string& text) {
  if (path == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return true;
  }
  // With an error code the check gives false for a missing path instead of throwing. Named pipes
  // are refused too, so piped text has to come in through "-".
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;  // a folder reads as an empty script
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream s;
  // Copying an empty file sets the fail bit on s, not on file, so an empty script is still read
  // successfully.
  s << file.rdbuf();
  text = s.str();
  return !file.bad();
}

// Here i is the index of the script in args, after any host options that followed run.
int Run(const std::vector<std::string>& args, std::size_t i, const script::HostSettings& settings) {
  if (i >= args.size()) {
    std::cerr << "qrx_host: run needs a script (or - for standard input)\n";
    return 2;
  }
  std::string text;
  if (!ReadScript(args[i], text)) {
    std::cerr << "qrx_host: cannot read the script " << args[i] << '\n';
    return 2;
  }
  const script::Source source(args[i] == "-" ? "<stdin>" : args[i], std::move(text));
  script::RunOptions options;
  // What follows the script belongs to it, even words that look like host options: run - one two
  // gives it "one" and "two".
  options.args.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
  if (const char* manifest = std::getenv("QRX_MANIFEST")) options.manifestPath = manifest;
  // Standard input has no folder, so scriptFolder then keeps its default. For a file the path is
  // made absolute first, because the parent of a bare "w.xojo_script" would be empty.
  if (args[i] != "-") {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(args[i], ec);
    if (!ec) options.scriptFolder = full.lexically_normal().parent_path().string();
  }
  return script::RunSource(source, options, settings.checkReferences, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  // The most one decode may take, for a host that runs in less memory
  // than the default (a quarter of it, at most 4 GiB) assumes.
  if (const char* limit = std::getenv("QRX_DECODED_BYTE_LIMIT")) {
    // Set before the host starts, so the limit is in place for whatever is decoded later. When the
    // variable is unset the default stays.
    std::uint64_t bytes = 0;
    if (!support::parseByteSize(limit, bytes)) {
      std::fprintf(stderr, "qrx_host: QRX_DECODED_BYTE_LIMIT must be a size such as 512M or 2G\n");
      return 2;
    }
    support::setDecodedByteLimit(bytes);
  }
  const std::vector<std::string> args(argv + 1, argv + argc);
  script::HostSettings settings;
  std::size_t i = 0;
  if (!TakeHostOptions(args, i, settings)) return 2;
  if (i >= args.size()) return Usage(std::cout, 0);
  const std::string command = args[i++];
  if (command == "--help" || command == "-h" || command == "help") return Usage(std::cout, 0);
  // A second pass for options between run and SCRIPT. Both passes fill the same settings, so a
  // version given in both places ends as the later one. It has to come before StartHost, which
  // reads them.
  if (command == "run" && !TakeHostOptions(args, i, settings)) return 2;
  static const char* const kCommands[] = {"run", "list", "info", "convert", "demo"};
  // Refuses an unknown command before any library is loaded. A new command needs a name here, a
  // branch in the chain below and a line in the usage text; with the name alone it would only
  // print the usage.
  if (std::find(std::begin(kCommands), std::end(kCommands), command) == std::end(kCommands)) {
    std::cerr << "qrx_host: unknown command or option \"" << command << "\"\n\n";
    return Usage(std::cerr, 2);
  }
  if (!script::StartHost(settings, LibraryDir(), std::cerr)) return 1;
  host::Host& h = host::Host::get();
  const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  // Stays 2 when a command is known but has the wrong number of arguments, as no branch then
  // matches.
  int rc = 2;
  // Returns directly, so a 2 from an unreadable script, or from the script's run, does not bring
  // up the usage text.
  if (command == "run")
    return Run(args, i, settings);
  else if (command == "list" && rest.size() <= 1)
    rc = script::ListClasses(rest.empty() ? std::string() : rest[0], std::cout, std::cerr);
  else if (command == "info" && rest.size() == 1)
    rc = tools::Info(h, rest[0]);
  else if (command == "convert")
    rc = tools::Convert(h, rest);
  else if (command == "demo" && rest.size() <= 1)
    rc = tools::Demo(h, rest.empty() ? std::string(".") : rest[0]);
  // Turns a refusal into the usage text on standard error. A command may have printed its own
  // reason first, as convert does for an unknown format.
  return rc == 2 ? Usage(std::cerr, 2) : rc;
}
