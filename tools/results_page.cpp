// The results page of the main job: reads the manifest the script runner
// keeps (one line per file a script wrote: OUTPUT <tab> SCRIPT <tab> LINE)
// and writes an index.html beside the results, showing each image with the
// script line that made it, its format, pixel size and byte size.
//
//   qrx_results_page MANIFEST INDEX_HTML
//
// Browsers show PNG, JPEG, GIF and BMP themselves; any other bitmap (TIFF,
// JPEG 2000) gets a PNG preview beside it so that it can be looked at too.
#include <codecs/Codecs.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Entry {
  fs::path output;
  std::string script;
  long line = 0;
};

std::vector<Entry> ReadManifest(const fs::path& manifest) {
  std::vector<Entry> entries;
  std::ifstream in(manifest);
  std::string text;
  while (std::getline(in, text)) {
    const size_t a = text.find('\t');
    const size_t b = a == std::string::npos ? a : text.find('\t', a + 1);
    if (b == std::string::npos) continue;
    Entry e{text.substr(0, a), text.substr(a + 1, b - a - 1), std::strtol(text.c_str() + b + 1, nullptr, 10)};
    // A file written twice is shown once, with the line that wrote it last.
    std::erase_if(entries, [&](const Entry& old) { return old.output == e.output; });
    entries.push_back(std::move(e));
  }
  return entries;
}

codecs::Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return codecs::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Escape(const std::string& s) {
  std::string out;
  for (const char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A path as the page links it: relative to the page's folder when it lies
// below it, absolute otherwise; each part percent-encoded where a URL needs it.
std::string Link(const fs::path& target, const fs::path& pageDir) {
  const fs::path rel = target.lexically_relative(pageDir);
  const bool below = !rel.empty() && *rel.begin() != "..";
  const std::string path = (below ? rel : target).generic_string();
  std::string out;
  for (const unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("/-._~", c)) {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return below ? out : "file://" + out;
}

// The text of one line of a script, read once per script.
std::string ScriptLine(std::map<std::string, std::vector<std::string>>& scripts, const std::string& script,
                       long line) {
  auto [it, fresh] = scripts.try_emplace(script);
  if (fresh) {
    std::ifstream in(script);
    for (std::string text; std::getline(in, text);)
      it->second.push_back(text);
  }
  if (line < 1 || static_cast<size_t>(line) > it->second.size()) return {};
  std::string text = it->second[static_cast<size_t>(line) - 1];
  text.erase(0, text.find_first_not_of(" \t"));
  return text;
}

bool ShownByBrowsers(codecs::Format f) {
  using codecs::Format;
  return f == Format::png || f == Format::jpeg || f == Format::gif || f == Format::bmp;
}

// Writes a PNG of `data` beside `output` for formats browsers do not show;
// empty when the bytes do not decode.
fs::path WritePreview(const fs::path& output, codecs::ByteView data) {
  codecs::Bitmap bitmap;
  if (codecs::decode(data, bitmap) != codecs::Result::ok) return {};
  const codecs::FormatInfo* png = codecs::find(codecs::Format::png);
  codecs::Bytes encoded;
  const codecs::Bitmap* const page = &bitmap;
  if (!png || !png->encode || png->encode({&page, 1}, encoded, {}) != codecs::Result::ok) return {};
  fs::path preview = output;
  preview += ".preview.png";
  std::ofstream out(preview, std::ios::binary);
  out.write(reinterpret_cast<const char*>(encoded.data()), static_cast<std::streamsize>(encoded.size()));
  return out ? preview : fs::path();
}

std::string Describe(const fs::path& output, const fs::path& pageDir, std::string& image) {
  std::error_code ec;
  if (!fs::is_regular_file(output, ec)) return "missing";
  const codecs::Bytes data = ReadBytes(output);
  const codecs::Format format = codecs::sniff(data);
  std::ostringstream what;
  what << (format == codecs::Format::unknown ? "data" : codecs::toString(format));
  std::vector<codecs::HeaderInfo> pages;
  if (codecs::readHeaders(format, data, pages) && !pages.empty()) {
    what << ", " << pages[0].width << " × " << pages[0].height << " pixels";
    if (pages.size() > 1) what << ", " << pages.size() << " pages";
  }
  what << ", " << data.size() << " bytes";
  if (ShownByBrowsers(format)) {
    image = Link(output, pageDir);
  } else if (codecs::isBitmapFormat(format)) {
    const fs::path preview = WritePreview(output, data);
    if (!preview.empty()) {
      image = Link(preview, pageDir);
      what << " (shown through a PNG preview)";
    }
  }
  return what.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qrx_results_page MANIFEST INDEX_HTML\n");
    return 2;
  }
  const fs::path manifest = argv[1];
  const fs::path page = fs::absolute(argv[2]);
  const fs::path pageDir = page.parent_path();
  std::map<std::string, std::vector<std::string>> scripts;

  std::ostringstream html;
  html << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
          "<title>NSImageQRX examples</title>\n<style>\n"
          "body{font-family:sans-serif;margin:2em;background:#f4f4f4}\n"
          "figure{display:inline-block;vertical-align:top;margin:0 1em 1em 0;padding:.6em;background:#fff;"
          "border:1px solid #ccc;max-width:340px}\n"
          "figure img{max-width:320px;max-height:320px;display:block;margin-bottom:.5em;"
          "background:repeating-conic-gradient(#ddd 0 25%,#fff 0 50%) 0 0/16px 16px}\n"
          "figcaption{font-size:.85em;line-height:1.4}\ncode{background:#eee;padding:0 "
          ".2em;word-break:break-all}\n"
          "</style></head><body>\n<h1>What the example scripts made</h1>\n";
  const std::vector<Entry> entries = ReadManifest(manifest);
  if (entries.empty()) html << "<p>No script wrote a file.</p>\n";
  for (const Entry& e : entries) {
    std::string image;
    const std::string what = Describe(e.output, pageDir, image);
    html << "<figure>";
    if (!image.empty()) html << "<a href=\"" << image << "\"><img src=\"" << image << "\" alt=\"\"></a>";
    html << "<figcaption><b><a href=\"" << Link(e.output, pageDir) << "\">"
         << Escape(e.output.filename().string()) << "</a></b><br>" << Escape(what) << "<br>made by "
         << Escape(fs::path(e.script).filename().string()) << ":" << e.line;
    const std::string line = ScriptLine(scripts, e.script, e.line);
    if (!line.empty()) html << "<br><code>" << Escape(line) << "</code>";
    html << "</figcaption></figure>\n";
  }
  html << "</body></html>\n";

  std::ofstream out(page);
  out << html.str();
  if (!out) {
    std::fprintf(stderr, "qrx_results_page: cannot write %s\n", page.c_str());
    return 1;
  }
  return 0;
}
