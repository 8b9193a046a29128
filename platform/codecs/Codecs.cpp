// The codec layer's calls, each a look at the format table.
#include "codecs/Codecs.h"

namespace codecs {

const char* toString(Format f) {
  const FormatInfo* row = find(f);
  return row ? row->name : "unknown";
}

Format sniff(ByteView data) {
  for (const FormatInfo& row : formats())
    if (row.matches(data)) return row.format;
  return Format::unknown;
}

bool isBitmapFormat(Format f) {
  const FormatInfo* row = find(f);
  return row && row->decode;
}

Result decode(ByteView data, Bitmap& out, const DecodeOptions& options) {
  const FormatInfo* row = find(sniff(data));
  if (!row || !row->decode) {
    out = Bitmap();
    return Result::unsupported;
  }
  const support::DecodeScope scope;  // every buffer the decoder takes counts against the limit
  return row->decode(data, out, options);
}

bool readHeaders(Format format, ByteView data, std::vector<HeaderInfo>& pages) {
  pages.clear();
  const FormatInfo* row = find(format);
  return row && row->readHeaders && row->readHeaders(data, pages);
}

}  // namespace codecs
