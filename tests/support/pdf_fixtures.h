// PDFs written object by object with a correct cross-reference table.
// Nothing here links the platform, so the product's tests use it too.
#pragma once

#include <string>
#include <vector>

namespace documents::test {

// Operators that fill the lower half of a w by h box blue and the upper
// half red (PDF and PostScript share them: rg/setrgbcolor aside).
std::string halvesPdfContent(int w, int h);

struct PdfPage {
  int width, height;
  std::string content;  // the page's content stream
  int rotate = 0;
  std::string resources = {};  // the page's /Resources dictionary
};
std::string makePdf(const std::vector<PdfPage>& pages);

}  // namespace documents::test
