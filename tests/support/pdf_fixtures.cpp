/*
 * Builds small PDF files as strings. makePdf collects the object bodies first, then writes them
 * out and notes the byte offset of each, which the table at the end needs. An object's number is
 * its place in that list: the catalog is 1, the page tree 2, and each page takes the next two.
 */
#include "pdf_fixtures.h"

#include <cstdio>

namespace documents::test {

std::string halvesPdfContent(int w, int h) {
  // PDF measures y from the bottom, so the first rectangle is the lower one. An odd height gives
  // the upper half the extra row: 5 splits into 2 and 3.
  const int half = h / 2;
  return "0 0 1 rg 0 0 " + std::to_string(w) + " " + std::to_string(half) + " re f\n1 0 0 rg 0 " +
         std::to_string(half) + " " + std::to_string(w) + " " + std::to_string(h - half) + " re f\n";
}

std::string makePdf(const std::vector<PdfPage>& pages) {
  std::vector<std::string> objects;
  std::string kids;
  // Page i is object 3 + 2i and its content 4 + 2i, so two pages are objects 3 and 5.
  for (size_t i = 0; i < pages.size(); ++i)
    kids += std::to_string(3 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  for (size_t i = 0; i < pages.size(); ++i) {
    const PdfPage& p = pages[i];
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(p.width) + " " +
                      std::to_string(p.height) + "] /Rotate " + std::to_string(p.rotate) +
                      (p.resources.empty() ? "" : " /Resources " + p.resources) + " /Contents " +
                      std::to_string(4 + 2 * i) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(p.content.size()) + " >>\nstream\n" + p.content +
                      "\nendstream");
  }
  std::string out = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[32];
    // A table entry must be exactly 20 bytes, hence the space before the newline.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

}  // namespace documents::test
