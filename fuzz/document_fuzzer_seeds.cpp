// Writes seeds for the document readers, EXIF blocks and the URL parser
// beside the decoders' seeds: PDFs (one page, two pages turned, with a
// transparency group, with text), EPS programs (plain and in a DOS EPS file), QuickDraw
// pictures (direct and indexed bits), EXIF blocks of every orientation, and
// URL and path texts.
//   document_fuzzer_seeds DIRECTORY
#include <Foundation/NSAutoreleasePool.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "document_fixtures.h"
#include "test_images.h"

using namespace documents::test;

namespace {

bool save(const std::string& dir, const std::string& name, const std::string& bytes) {
  std::ofstream f(dir + "/" + name, std::ios::binary);
  f.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(f);
}

std::vector<std::vector<RGBA>> halves(int w, int h) {
  std::vector<std::vector<RGBA>> rows(static_cast<size_t>(h), std::vector<RGBA>(static_cast<size_t>(w)));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      rows[size_t(y)][size_t(x)] = y < h / 2 ? kRed : kBlue;
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  AutoreleasePoolScope pool;
  const std::string dir = argv[1];
  bool ok = true;
  ok &= save(dir, "one-page.pdf", makePdf({{16, 12, halvesPdfContent(16, 12)}}));
  ok &= save(dir, "two-pages.pdf",
             makePdf({{16, 12, halvesPdfContent(16, 12), 90}, {8, 8, halvesPdfContent(8, 8)}}));
  ok &= save(dir, "group.pdf",
             makePdf({{10, 10, "/GS0 gs " + halvesPdfContent(10, 10), 0,
                       "<< /ExtGState << /GS0 << /CA 0.5 /ca 0.5 >> >> >>"}}));
  ok &= save(dir, "text.pdf",
             makePdf({{40, 20, "BT /F1 12 Tf 2 4 Td (Hi) Tj ET", 0,
                       "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>"}}));
  const std::string eps = makeEps(0, 0, 16, 12);
  ok &= save(dir, "halves.eps", eps);
  ok &= save(dir, "halves-dos.eps", dosEps(eps));
  ok &= save(dir, "direct.pict",
             PictWriter(0, 0, 6, 8).headerOp(0, 0, 6, 8, 72).directBits(0, 0, halves(8, 6)).finish());
  ok &= save(dir, "indexed.pict",
             PictWriter(0, 0, 4, 4, false)
                 .headerOp(0, 0, 4, 4, 144)
                 .indexedBits(0, 0, {kRed, kBlue}, {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}, {1, 1, 1, 1}})
                 .finish());
  for (uint16_t orientation : {1, 3, 6, 8}) {
    const std::vector<uint8_t> exif = codecs::test::sampleExif(orientation);
    ok &= save(dir, "exif-" + std::to_string(orientation) + ".bin", std::string(exif.begin(), exif.end()));
  }
  ok &= save(dir, "url-http.txt", "http://example.invalid/a%20b/c.png?x=1#top");
  ok &= save(dir, "url-file.txt", "file:///tmp/some%20folder/image.tiff");
  ok &= save(dir, "path.txt", "/tmp/caf\xc3\xa9/../image name.png");
  return ok ? 0 : 1;
}
