// The document representations in the registry: NSImage and NSImageRep
// choose them by content, and their types are in the type lists.
#include <AppKit/NSEPSImageRep.h>
#include <AppKit/NSImage.h>
#include <AppKit/NSPDFImageRep.h>
#include <AppKit/NSPICTImageRep.h>

#include "document_fixtures.h"

namespace documents::test {
namespace {

// These tests build small PDF, EPS and PICT documents in memory and hand their bytes to NSImageRep
// and NSImage, which have to pick the class from the content alone. What loads is drawn through
// drawInto onto a fresh canvas and read back with pixel. Drawing coordinates run upward from the
// lower left, while pixel counts its rows from the top, so the expected positions are flipped in
// y. The type list test loads no document and compares the registry's answers by type name and by
// file extension.
class DocumentLoadingTest : public imaging::test::ImagingTest {};

// The frame is given as top, left, bottom, right, so 0, 0, 1, 4 is four pixels wide and one high.
std::string fourByOne() {
  return PictWriter(0, 0, 1, 4).directBits(0, 0, {{kRed, kRed, kBlue, kBlue}}).finish();
}

TEST_F(DocumentLoadingTest, ImagesChooseTheClassByContent) {
  const struct {
    const char* name;
    std::string bytes;
    Class cls;
    // The size comes from the box's extent and not its corner: the EPS box 10 20 50 60 gives 50 -
    // 10 by 60 - 20, which is 40 by 40.
    NSSize size;
  } cases[] = {
      {"PDF", makePdf({{100, 80, halvesPdfContent(100, 80)}}), NSPDFImageRep::classObject(), {100, 80}},
      {"EPS", makeEps(10, 20, 50, 60), NSEPSImageRep::classObject(), {40, 40}},
      {"DOS EPS", dosEps(makeEps(0, 0, 30, 10)), NSEPSImageRep::classObject(), {30, 10}},
      {"PICT", fourByOne(), NSPICTImageRep::classObject(), {4, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NSData* data = dataOf(c.bytes);
    EXPECT_EQ(NSImageRep::imageRepClassForData(data), c.cls);
    NSArray* reps = NSImageRep::imageRepsWithData(data);
    // These two stop the test on failure because the next line takes the first element.
    ASSERT_NE(reps, nullptr);
    ASSERT_EQ(reps->count(), 1u);
    EXPECT_TRUE(reps->objectAtIndex(0)->isKindOfClass(c.cls));
    NSRef<NSImage> image = NSRef<NSImage>::adopt(NSImage::alloc()->initWithData(data));
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->representations()->count(), 1u);
    EXPECT_TRUE(image->representations()->objectAtIndex(0)->isKindOfClass(c.cls));
    EXPECT_EQ(image->size().width, c.size.width);
    EXPECT_EQ(image->size().height, c.size.height);
    // Drawn through the image, upright.
    NSRef<NSBitmapImageRep> shown = canvas(int(c.size.width), int(c.size.height));
    // The canvas has one pixel per point, and the empty source rectangle stands for the whole
    // image.
    drawInto(shown.get(), [&] {
      image->drawInRect(NSMakeRect(0, 0, c.size.width, c.size.height), NSZeroRect, NSCompositeCopy, 1);
    });
    // Row 0 is the top row. The PDF and the EPS are red above blue, so an upside-down draw would
    // show blue here; the single-row PICT would show blue if it were mirrored, as pixel 1 would
    // then hold pixel 2.
    EXPECT_TRUE(near(pixel(shown.get(), 1, 0), kRed, 0));
  }
}

// A page far larger than the canvas, drawn at full scale: what shows is
// right (and only that part is rendered).
TEST_F(DocumentLoadingTest, HugePagesDrawTheirVisiblePart) {
  // Both pages are red with a blue square of 20 points in the lower left corner. A bitmap of the
  // whole page at four bytes a pixel would take 400 million bytes.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"PDF", makePdf({{10000, 10000, "1 0 0 rg 0 0 10000 10000 re f 0 0 1 rg 0 0 20 20 re f"}})},
      {"EPS", makeEps(0, 0, 10000, 10000,
                      "1 0 0 setrgbcolor 0 0 10000 10000 rectfill 0 0 1 setrgbcolor 0 0 20 20 rectfill\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NSImageRep* rep = NSImageRep::imageRepWithData(dataOf(c.bytes));
    ASSERT_NE(rep, nullptr);
    NSRef<NSBitmapImageRep> corner = canvas(40, 40);
    drawInto(corner.get(), [&] { EXPECT_TRUE(rep->draw()); });
    // Row 30 of 40 is about 10 points above the bottom, so x 10 lies in the blue square and x 30
    // is already past it. Row 10 is about 30 points up, above the square.
    EXPECT_TRUE(near(pixel(corner.get(), 10, 30), kBlue, 0));
    EXPECT_TRUE(near(pixel(corner.get(), 30, 30), kRed, 0));
    EXPECT_TRUE(near(pixel(corner.get(), 10, 10), kRed, 0));
    // The far corner, placed in the canvas' lower left quarter.
    NSRef<NSBitmapImageRep> far = canvas(40, 40);
    // The page's upper right corner lands at 10000 - 9980 = 20 on both axes, so it covers x 0 to
    // 20 and rows 20 to 40 from the top.
    drawInto(far.get(), [&] { EXPECT_TRUE(rep->drawAtPoint(NSMakePoint(-9980, -9980))); });
    EXPECT_TRUE(near(pixel(far.get(), 10, 30), kRed, 0));
    EXPECT_TRUE(near(pixel(far.get(), 30, 30), kClear, 0));
    EXPECT_TRUE(near(pixel(far.get(), 10, 10), kClear, 0));
    // Wholly outside: nothing to draw, and nothing drawn.
    NSRef<NSBitmapImageRep> none = canvas(8, 8);
    // The page spans x -20000 to -10000 here. Drawing still answers true, since having nothing
    // visible is not a failure.
    drawInto(none.get(), [&] { EXPECT_TRUE(rep->drawAtPoint(NSMakePoint(-20000, 0))); });
    EXPECT_TRUE(near(pixel(none.get(), 4, 4), kClear, 0));
  }
}

TEST_F(DocumentLoadingTest, DamagedDocumentsGiveNoImage) {
  // Each case fails at a different depth: a PDF without any objects, an EPS whose program fails
  // when it runs, and a PICT with another opcode in place of a bitmap.
  const std::string cases[] = {
      "%PDF-1.7\n%%EOF\n",
      makeEps(0, 0, 10, 10, "(/tmp/qrx-should-not-exist) (w) file\n"),
      PictWriter(0, 0, 1, 4).u16(0x0031).finish(),
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes.substr(0, 16));
    EXPECT_EQ(NSImage::alloc()->initWithData(dataOf(bytes)), nullptr);
    // The answer for unusable data is a null list, not an empty one.
    EXPECT_EQ(NSImageRep::imageRepsWithData(dataOf(bytes)), nullptr);
  }
}

TEST_F(DocumentLoadingTest, TheTypeListsNameTheDocumentTypes) {
  const struct {
    Class cls;
    const char* type;
    const char* extension;
  } cases[] = {
      {NSPDFImageRep::classObject(), "com.adobe.pdf", "pdf"},
      {NSEPSImageRep::classObject(), "com.adobe.encapsulated-postscript", "eps"},
      {NSPICTImageRep::classObject(), "com.apple.pict", "pict"},
  };
  // The first list holds type identifiers and the second holds file extensions, so each case is
  // looked up in both.
  NSArray* types = NSImage::imageTypes();
  NSArray* fileTypes = NSImage::imageFileTypes();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    NSString* type = NSString::stringWithUTF8String(c.type);
    NSString* extension = NSString::stringWithUTF8String(c.extension);
    EXPECT_TRUE(types->containsObject(type));
    EXPECT_TRUE(NSImage::imageUnfilteredTypes()->containsObject(type));
    EXPECT_TRUE(fileTypes->containsObject(extension));
    // The lookup also has to work backwards, from either name to the same class.
    EXPECT_EQ(NSImageRep::imageRepClassForType(type), c.cls);
    EXPECT_EQ(NSImageRep::imageRepClassForFileType(extension), c.cls);
  }
  // The bitmap types come first.
  EXPECT_TRUE(types->objectAtIndex(0)->isEqual(CFSTR("public.tiff")));
}

}  // namespace
}  // namespace documents::test
