#include "imaging/documents/EpsHeader.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace imaging::documents {

namespace {

constexpr unsigned char kDosMagic[] = {0xC5, 0xD0, 0xD3, 0xC6};
constexpr size_t kDosHeader = 30;

uint32_t le32(std::string_view b, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The PostScript section of a DOS EPS file, or the bytes themselves;
// empty when the binary header points outside the file.
std::string_view programOf(std::string_view b) {
  if (b.size() < sizeof kDosMagic || std::memcmp(b.data(), kDosMagic, sizeof kDosMagic) != 0) return b;
  if (b.size() < kDosHeader) return {};
  const uint64_t offset = le32(b, 4), length = le32(b, 8);
  if (offset < kDosHeader || offset > b.size() || length > b.size() - offset) return {};
  return b.substr(size_t(offset), size_t(length));
}

std::string_view firstLine(std::string_view b) {
  const size_t end = b.find_first_of("\r\n");
  return b.substr(0, end == std::string_view::npos ? std::min(b.size(), size_t(256)) : end);
}

bool parseNumber(std::string_view& text, double& value) {
  const size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return false;
  text.remove_prefix(start);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc()) return false;
  text.remove_prefix(size_t(end - text.data()));
  return true;
}

// The values of one "%%BoundingBox:" line; false for "(atend)" or junk.
bool parseBox(std::string_view line, EpsHeader& out) {
  return parseNumber(line, out.llx) && parseNumber(line, out.lly) && parseNumber(line, out.urx) &&
         parseNumber(line, out.ury);
}

// The rest of the line after each "%%BoundingBox:" that starts a line, first
// to last; the first that parses wins, so "(atend)" leads to the trailer's.
bool findBox(std::string_view ps, EpsHeader& out) {
  static constexpr std::string_view kKey = "%%BoundingBox:";
  for (size_t at = ps.find(kKey); at != std::string_view::npos; at = ps.find(kKey, at + kKey.size())) {
    if (at != 0 && ps[at - 1] != '\n' && ps[at - 1] != '\r') continue;
    std::string_view rest = ps.substr(at + kKey.size());
    rest = rest.substr(0, rest.find_first_of("\r\n"));
    if (parseBox(rest, out)) return true;
  }
  return false;
}

}  // namespace

bool looksLikeEps(std::string_view bytes) {
  if (bytes.size() >= sizeof kDosMagic && std::memcmp(bytes.data(), kDosMagic, sizeof kDosMagic) == 0)
    return true;
  const std::string_view line = firstLine(bytes);
  return line.starts_with("%!PS-Adobe-") && line.find("EPSF") != std::string_view::npos;
}

bool readEpsHeader(std::string_view bytes, EpsHeader& out) {
  if (!looksLikeEps(bytes)) return false;
  const std::string_view ps = programOf(bytes);
  const std::string_view line = firstLine(ps);
  if (!line.starts_with("%!PS-Adobe-") || line.find("EPSF") == std::string_view::npos) return false;
  if (!findBox(ps, out) || !(out.urx - out.llx > 0) || !(out.ury - out.lly > 0)) return false;
  out.postscript = ps;
  return true;
}

}  // namespace imaging::documents
