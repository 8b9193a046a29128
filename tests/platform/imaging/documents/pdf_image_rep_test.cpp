// NSPDFImageRep: pages and their bounds, drawing upright at the
// destination's scale, page switching, and data it refuses.
#include <AppKit/NSPDFImageRep.h>

#include <dlfcn.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "document_fixtures.h"
#include "imaging/documents/PdfDocument.h"

namespace documents::test {
namespace {

// PDF documents are assembled page by page with makePdf, loaded through repOf, and checked by
// their page numbers, bounds and drawn pixels. The current page is state inside the
// representation: bounds and draw both follow it, so a test sets the page before it asks for
// either. The usual page content is red in its upper half and blue in its lower half, which
// reveals a flip or a turn. Refused data gives null, while a representation made without data
// exists but answers zero and does not draw.
class PdfImageRepTest : public imaging::test::ImagingTest {};

// The result is null for refused data and is not owned by the caller, so tests neither adopt nor
// release it.
NSPDFImageRep* repOf(const std::string& pdf) {
  return NSPDFImageRep::imageRepWithData(dataOf(pdf));
}

bool loaded(const char* soname) {
  void* library = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
  if (library) dlclose(library);
  return library != nullptr;
}

// poppler, with GLib and Cairo, is loaded by the first document read, not
// with the platform: a process that reads no PDF does not pay for them.
TEST_F(PdfImageRepTest, PopplerIsLoadedByTheFirstDocument) {
  const char* libraries[] = {"libpoppler-glib.so.8", "libpoppler.so.126", "libcairo.so.2",
                             "libgobject-2.0.so.0"};
  for (const char* soname : libraries)
    EXPECT_FALSE(loaded(soname)) << soname;
  NSData* data = dataOf(makePdf({{100, 80, halvesPdfContent(100, 80)}}));
  EXPECT_TRUE(NSPDFImageRep::canInitWithData(data));
  EXPECT_FALSE(loaded(libraries[0])) << "recognising a PDF reads its first bytes only";
  ASSERT_NE(NSPDFImageRep::imageRepWithData(data), nullptr);
  for (const char* soname : libraries)
    EXPECT_TRUE(loaded(soname)) << soname;
}

TEST_F(PdfImageRepTest, AOnePageDocumentReportsItsPageAndSize) {
  NSData* data = dataOf(makePdf({{100, 80, halvesPdfContent(100, 80)}}));
  NSPDFImageRep* rep = NSPDFImageRep::imageRepWithData(data);
  ASSERT_NE(rep, nullptr);
  EXPECT_EQ(rep->pageCount(), 1);
  // Pages count from 0, so the only page of this document is page 0.
  EXPECT_EQ(rep->currentPage(), 0);
  const NSRect b = rep->bounds();
  EXPECT_EQ(b.origin.x, 0);
  EXPECT_EQ(b.origin.y, 0);
  EXPECT_EQ(b.size.width, 100);
  EXPECT_EQ(b.size.height, 80);
  EXPECT_EQ(rep->size().width, 100);
  EXPECT_EQ(rep->size().height, 80);
  // One pixel is reported per point, although the page itself has no fixed resolution.
  EXPECT_EQ(rep->pixelsWide(), 100);
  EXPECT_EQ(rep->pixelsHigh(), 80);
  // This compares pointers: the original data object is returned, not a rewritten PDF.
  EXPECT_EQ(rep->PDFRepresentation(), data);
  EXPECT_TRUE(NSPDFImageRep::canInitWithData(data));
}

TEST_F(PdfImageRepTest, DrawsUprightAtEveryScale) {
  NSPDFImageRep* rep = repOf(makePdf({{100, 80, halvesPdfContent(100, 80)}}));
  ASSERT_NE(rep, nullptr);
  for (int scale : {1, 2, 3}) {
    SCOPED_TRACE(scale);
    NSRef<NSBitmapImageRep> c = canvas(100 * scale, 80 * scale);
    // The rectangle grows with the canvas, so at scale 3 the page of 100 by 80 points fills 300 by
    // 240 pixels.
    drawInto(c.get(), [&] { EXPECT_TRUE(rep->drawInRect(NSMakeRect(0, 0, 100.0f * scale, 80.0f * scale))); });
    // Rows from the top: the red half, then the blue one, edges sharp.
    EXPECT_TRUE(near(pixel(c.get(), 50 * scale, 2), kRed, 0));
    // This row and the next check touch at the colour edge: at scale 3 row 119 must be pure red
    // and row 120 pure blue. A page rendered at scale 1 and then enlarged smoothly would blend
    // there and fail the zero tolerance.
    EXPECT_TRUE(near(pixel(c.get(), 50 * scale, 40 * scale - 1), kRed, 0));
    EXPECT_TRUE(near(pixel(c.get(), 50 * scale, 40 * scale), kBlue, 0));
    EXPECT_TRUE(near(pixel(c.get(), 99 * scale, 80 * scale - 1), kBlue, 0));
  }
}

TEST_F(PdfImageRepTest, DrawsAtAPointLeavingTheRestClear) {
  NSPDFImageRep* rep = repOf(makePdf({{20, 10, halvesPdfContent(20, 10)}}));
  ASSERT_NE(rep, nullptr);
  NSRef<NSBitmapImageRep> c = canvas(40, 40);
  drawInto(c.get(), [&] { EXPECT_TRUE(rep->drawAtPoint(NSMakePoint(10, 5))); });
  // x 10..30, y 5..15 up: rows 25..35 from the top.
  EXPECT_TRUE(near(pixel(c.get(), 20, 27), kRed, 0));
  // The page's rows 25 to 35 change colour at row 30, so row 33 is in the blue half.
  EXPECT_TRUE(near(pixel(c.get(), 20, 33), kBlue, 0));
  EXPECT_TRUE(near(pixel(c.get(), 5, 30), kClear, 0));
  // Row 20 is above the page and x 5 in the check before is left of it, so both show that nothing
  // spills over.
  EXPECT_TRUE(near(pixel(c.get(), 20, 20), kClear, 0));
}

TEST_F(PdfImageRepTest, TranslucentPaintKeepsItsColour) {
  // The resource dictionary defines the graphics state that the content selects, with a fill
  // opacity of 0.5.
  NSPDFImageRep* rep = repOf(makePdf(
      {{10, 10, "/Half gs 1 0 0 rg 0 0 10 10 re f", 0, "<< /ExtGState << /Half << /ca 0.5 >> >> >>"}}));
  ASSERT_NE(rep, nullptr);
  NSRef<NSBitmapImageRep> c = canvas(10, 10);
  drawInto(c.get(), [&] { EXPECT_TRUE(rep->draw()); });
  // Half of 255 rounds to 128 in the alpha, while red stays 255 because the colour is expected
  // without the alpha multiplied in. The tolerance of 2 leaves room for rounding.
  EXPECT_TRUE(near(pixel(c.get(), 5, 5), {255, 0, 0, 128}, 2));
}

// Red painted with a blend mode, over nothing or over half-transparent
// blue: where nothing lies below, the paint shows in its own colour and
// opacity; over the blue, it mixes with the blue as much as the blue shows.
// A page rendered onto opaque paper has to undo the paper to get either.
TEST_F(PdfImageRepTest, BlendedPaintMixesOnlyWithWhatLiesBelow) {
  const std::string halfBlue = "/Half gs 0 0 1 rg 0 0 10 10 re f ";
  const struct {
    const char* mode;
    double opacity;
    std::string below;
    RGBA expected;
  } cases[] = {
      {"Multiply", 1, "", {255, 0, 0, 255}},       {"Multiply", 0.5, "", {255, 0, 0, 128}},
      {"Screen", 1, "", {255, 0, 0, 255}},         {"Difference", 0.5, "", {255, 0, 0, 128}},
      {"Darken", 0.5, "", {255, 0, 0, 128}},       {"Lighten", 1, "", {255, 0, 0, 255}},
      {"Screen", 1, halfBlue, {255, 0, 128, 255}}, {"Multiply", 1, halfBlue, {128, 0, 0, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.opacity) +
                 (c.below.empty() ? "" : " over blue"));
    NSPDFImageRep* rep =
        repOf(makePdf({{10, 10, c.below + "/Blend gs 1 0 0 rg 0 0 10 10 re f", 0,
                        "<< /ExtGState << /Half << /ca 0.5 >> /Blend << /BM /" + std::string(c.mode) +
                            " /ca " + std::to_string(c.opacity) + " >> >> >>"}}));
    ASSERT_NE(rep, nullptr);
    NSRef<NSBitmapImageRep> out = canvas(10, 10);
    drawInto(out.get(), [&] { EXPECT_TRUE(rep->draw()); });
    EXPECT_TRUE(near(pixel(out.get(), 5, 5), c.expected, 2));
    EXPECT_TRUE(near(pixel(out.get(), 0, 9), c.expected, 2));
  }
}

TEST_F(PdfImageRepTest, SwitchingPagesChangesBoundsAndDrawing) {
  NSPDFImageRep* rep =
      repOf(makePdf({{100, 80, halvesPdfContent(100, 80)}, {50, 30, "0 1 0 rg 0 0 50 30 re f"}}));
  ASSERT_NE(rep, nullptr);
  EXPECT_EQ(rep->pageCount(), 2);
  // From here on the bounds are those of the second page, 50 by 30, and no longer the first page's
  // 100 by 80.
  rep->setCurrentPage(1);
  EXPECT_EQ(rep->currentPage(), 1);
  EXPECT_EQ(rep->bounds().size.width, 50);
  EXPECT_EQ(rep->bounds().size.height, 30);
  NSRef<NSBitmapImageRep> c = canvas(50, 30);
  drawInto(c.get(), [&] { EXPECT_TRUE(rep->draw()); });
  EXPECT_TRUE(near(pixel(c.get(), 25, 15), kGreen, 0));
  // Pages outside the document are ignored.
  for (NSInteger page : {NSInteger(2), NSInteger(-1), NSIntegerMax}) {
    // With two pages the valid numbers are 0 and 1, so 2 is the first one past the end. The
    // largest integer would turn into -1 if a 64-bit value were cut to 32 bits before the range
    // check.
    rep->setCurrentPage(page);
    EXPECT_EQ(rep->currentPage(), 1);
  }
  rep->setCurrentPage(0);
  EXPECT_EQ(rep->bounds().size.width, 100);
  NSRef<NSBitmapImageRep> first = canvas(100, 80);
  // Drawing after the switch back shows that the green page's rendering is not reused for the
  // first page.
  drawInto(first.get(), [&] { EXPECT_TRUE(rep->draw()); });
  EXPECT_TRUE(near(pixel(first.get(), 50, 10), kRed, 0));
}

TEST_F(PdfImageRepTest, ATurnedPageReportsItsShownSize) {
  NSPDFImageRep* rep = repOf(makePdf({{100, 80, halvesPdfContent(100, 80), 90}}));
  ASSERT_NE(rep, nullptr);
  // A quarter turn swaps the sides, so the page of 100 by 80 is reported as 80 by 100.
  EXPECT_EQ(rep->bounds().size.width, 80);
  EXPECT_EQ(rep->bounds().size.height, 100);
  NSRef<NSBitmapImageRep> c = canvas(80, 100);
  drawInto(c.get(), [&] { EXPECT_TRUE(rep->draw()); });
  // Turned clockwise: the page's top (red) is now on the right.
  EXPECT_TRUE(near(pixel(c.get(), 70, 50), kRed, 0));
  EXPECT_TRUE(near(pixel(c.get(), 10, 50), kBlue, 0));
}

// Documents opened, rendered and closed on several threads at once all
// render: a renderer that started with a lock taken by another thread (of
// poppler's, GLib's, or glibc's time-zone lock, which lcms2 inside poppler
// takes) would wait for it until its deadline and give nothing.
TEST_F(PdfImageRepTest, DocumentsOnSeveralThreadsAllRender) {
  using imaging::documents::PdfDocument;
  const std::string pdf = makePdf({{20, 10, halvesPdfContent(20, 10)}});
  imaging::documents::VisibleSlice slice;
  slice.fullW = 20;
  slice.fullH = 10;
  slice.w = 20;
  slice.h = 10;
  slice.points = NSMakeRect(0, 0, 20, 10);
  const auto limit = imaging::documents::pdfRenderTimeLimit();
  imaging::documents::setPdfRenderTimeLimit(std::chrono::seconds(10));
  constexpr int kThreads = 4, kRounds = 25;
  std::atomic<int> rendered{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      AutoreleasePoolScope pool;
      for (int i = 0; i < kRounds; ++i) {
        const std::unique_ptr<PdfDocument> document = PdfDocument::open(pdf);
        const NSRef<NSBitmapImageRep> page = document ? document->render(0, slice) : nullptr;
        if (page && near(pixel(page.get(), 10, 2), kRed, 0) && near(pixel(page.get(), 10, 8), kBlue, 0))
          ++rendered;
      }
    });
  for (std::thread& t : threads)
    t.join();
  imaging::documents::setPdfRenderTimeLimit(limit);
  EXPECT_EQ(rendered.load(), kThreads * kRounds);
}

// A rendering wider than the largest surface Cairo makes (32767 pixels a
// side) comes back whole, its two halves where they belong.
TEST_F(PdfImageRepTest, ARowWiderThanOneSurfaceRendersWhole) {
  const std::string pdf = makePdf({{10, 10, "1 0 0 rg 0 0 5 10 re f 0 1 0 rg 5 0 5 10 re f"}});
  const auto document = imaging::documents::PdfDocument::open(pdf);
  ASSERT_NE(document, nullptr);
  imaging::documents::VisibleSlice slice;
  slice.fullW = slice.fullH = 40000;
  slice.y = 20000;
  slice.w = 40000;
  slice.h = 1;
  slice.points = NSMakeRect(0, 5, 10, 10.0f / 40000);
  const NSRef<NSBitmapImageRep> row = document->render(0, slice);
  ASSERT_NE(row, nullptr);
  for (int x : {0, 19990})
    EXPECT_TRUE(near(pixel(row.get(), x, 0), kRed, 0)) << x;
  for (int x : {20010, 32766, 32767, 39999})
    EXPECT_TRUE(near(pixel(row.get(), x, 0), kGreen, 0)) << x;
}

// The PDF with its one page's media box replaced (poppler finds the objects
// again when the offsets no longer match).
std::string withMediaBox(std::string pdf, const std::string& box) {
  const std::string key = "/MediaBox ";
  // The key has to be present: a failed find would wrap around when the key's length is added and
  // give a wrong position.
  const size_t at = pdf.find(key) + key.size();
  // The replaced part runs from the opening bracket through the closing one, hence the + 1. The
  // string was passed by value, so the caller's document is unchanged.
  return pdf.replace(at, pdf.find(']', at) + 1 - at, box);
}

TEST_F(PdfImageRepTest, RefusesDataThatIsNotAReadablePdf) {
  const std::string good = makePdf({{100, 80, halvesPdfContent(100, 80)}});
  // The GIF case holds a complete PDF six bytes in, so the signature must not be accepted there.
  // The 400-digit width is beyond the range of a double, and the last width is a valid number that
  // is simply too large for a page.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"header only", "%PDF-1.4\n"},
      {"garbage after the header", "%PDF-1.4\n" + std::string(300, '\x9c')},
      {"truncated", good.substr(0, 40)},
      {"no pages", makePdf({})},
      {"not a PDF", "GIF89a" + good},
      {"an empty box", makePdf({{0, 80, ""}})},
      {"a box too wide for any number", withMediaBox(good, "[0 0 " + std::string(400, '3') + " 80]")},
      {"a box ten million points wide", withMediaBox(good, "[0 0 20000000 80]")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(repOf(c.bytes), nullptr);
    // Both ways of creating the object have to refuse, the class method and the initializer.
    EXPECT_EQ(NSPDFImageRep::alloc()->initWithData(dataOf(c.bytes)), nullptr);
  }
  EXPECT_EQ(NSPDFImageRep::imageRepWithData(nullptr), nullptr);
  EXPECT_FALSE(NSPDFImageRep::canInitWithData(nullptr));
}

std::string fixture(const char* name) {
  std::ifstream in(imaging::test::fixturePath(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A document that needs a password to open is refused; one whose owner
// password only restricts what a reader may do opens and draws.
TEST_F(PdfImageRepTest, APasswordToOpenRefusesAnOwnerPasswordDoesNot) {
  const std::string locked = fixture("pdf/locked.pdf"), owner = fixture("pdf/owner.pdf");
  ASSERT_FALSE(locked.empty());
  ASSERT_FALSE(owner.empty());
  EXPECT_EQ(repOf(locked), nullptr);
  NSPDFImageRep* rep = repOf(owner);
  ASSERT_NE(rep, nullptr);
  EXPECT_EQ(rep->bounds().size.width, 20);
  EXPECT_EQ(rep->bounds().size.height, 10);
  NSRef<NSBitmapImageRep> c = canvas(20, 10);
  drawInto(c.get(), [&] { EXPECT_TRUE(rep->draw()); });
  EXPECT_TRUE(near(pixel(c.get(), 10, 5), kRed, 0));
}

TEST_F(PdfImageRepTest, ARepresentationWithoutDocumentAnswersZero) {
  // init is inherited and returns a more general type, hence the cast. The object is valid but has
  // no document behind it.
  NSRef<NSPDFImageRep> empty =
      NSRef<NSPDFImageRep>::adopt(static_cast<NSPDFImageRep*>(NSPDFImageRep::alloc()->init()));
  EXPECT_EQ(empty->pageCount(), 0);
  EXPECT_TRUE(NSEqualRects(empty->bounds(), NSZeroRect));
  EXPECT_EQ(empty->PDFRepresentation(), nullptr);
  NSRef<NSBitmapImageRep> c = canvas(4, 4);
  // Drawing reports failure here, unlike a page that merely lies outside the canvas.
  drawInto(c.get(), [&] { EXPECT_FALSE(empty->draw()); });
}

TEST_F(PdfImageRepTest, ACopyKeepsThePage) {
  // Empty content is enough because only page numbers and data are compared. The page is moved off
  // 0 so that a copy starting afresh would be noticed.
  NSPDFImageRep* rep = repOf(makePdf({{100, 80, ""}, {50, 30, ""}}));
  ASSERT_NE(rep, nullptr);
  rep->setCurrentPage(1);
  NSRef<NSPDFImageRep> copy = NSRef<NSPDFImageRep>::adopt(static_cast<NSPDFImageRep*>(rep->copy()));
  ASSERT_TRUE(copy->isKindOfClass(NSPDFImageRep::classObject()));
  EXPECT_EQ(copy->currentPage(), 1);
  // The copy shares the data object with the original instead of duplicating it.
  EXPECT_EQ(copy->PDFRepresentation(), rep->PDFRepresentation());
}

}  // namespace
}  // namespace documents::test
