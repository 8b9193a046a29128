// Reading an Encapsulated PostScript file's framing: the PostScript inside
// a DOS EPS binary file, the "%!PS-Adobe-... EPSF-..." first line and the
// %%BoundingBox comment (also when given "(atend)").
#pragma once

#include <string_view>

namespace imaging::documents {

struct EpsHeader {
  std::string_view postscript;  // the program, inside the caller's bytes
  double llx = 0, lly = 0, urx = 0, ury = 0;
};

// Whether the bytes are EPS by their start: the DOS EPS binary header, or
// a first line that starts "%!PS-Adobe-" and names "EPSF".
bool looksLikeEps(std::string_view bytes);

// False for bytes that are not EPS or have no bounding box of positive
// width and height.
bool readEpsHeader(std::string_view bytes, EpsHeader& out);

}  // namespace imaging::documents
