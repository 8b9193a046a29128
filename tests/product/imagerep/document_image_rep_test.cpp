// The PDF, EPS and PICT classes through the host: made from their data by
// the constructor and the shared factory, their data and rectangles, PDF
// pages, the EPS's PDF, and NSImageQRX handing them out as their own class.
#include "ImageRepTest.h"

#include "document_fixtures.h"

#include <AppKit/NSEPSImageRep.h>
#include <AppKit/NSPDFImageRep.h>
#include <AppKit/NSPICTImageRep.h>

namespace qrxtest {
namespace {

using documents::test::makeEps;
using documents::test::makePdf;
using documents::test::PictWriter;

// The fixtures build their documents as std::string. Copying from begin to end takes the length
// from the string, so a zero byte inside a binary format such as PICT does not cut the data short.
std::vector<std::uint8_t> Bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// The pages differ in size on purpose: 100 by 80 and 50 by 30. A test that reads the bounds can
// therefore tell from the width alone which page is current.
std::vector<std::uint8_t> TwoPagePdf() {
  return Bytes(
      makePdf({{100, 80, documents::test::halvesPdfContent(100, 80)}, {50, 30, "0 1 0 rg 0 0 50 30 re f"}}));
}

// Four rows of eight pixels, two red above two blue. The numbers 0, 0, 4, 8 give the frame as top,
// left, bottom, right, so the picture is 8 wide and 4 high, and swapped sides would show in the
// bounding box.
std::vector<std::uint8_t> SmallPict() {
  const std::vector<documents::test::RGBA> red(8, {255, 0, 0, 255});
  const std::vector<documents::test::RGBA> blue(8, {0, 0, 255, 255});
  return Bytes(PictWriter(0, 0, 4, 8).directBits(0, 0, {red, red, blue, blue}).finish());
}

// Compares without a tolerance, since a rectangle should come through the host with its float
// values unchanged. EXPECT rather than ASSERT lets one mismatch report all four numbers.
void ExpectRect(const NSRect& actual, const NSRect& expected) {
  EXPECT_EQ(actual.origin.x, expected.origin.x);
  EXPECT_EQ(actual.origin.y, expected.origin.y);
  EXPECT_EQ(actual.size.width, expected.size.width);
  EXPECT_EQ(actual.size.height, expected.size.height);
}

TEST_F(ImageRepTest, PDFPagesBoundsAndData) {
  const std::vector<std::uint8_t> pdf = TwoPagePdf();
  const host::CallResult made = host().construct("NSPDFImageRepQRX", {Block(pdf)});
  ASSERT_TRUE(made.ok() && !made.raised()) << made.describe();
  const host::Value rep = made.value();
  // The native object is taken out of the host object's slot, so that the checks below can hold
  // each host answer against what the representation itself says.
  auto* native = objc_cast<NSPDFImageRep>(static_cast<NSObject*>(SlotOf(rep)));
  ASSERT_NE(native, nullptr);
  // An object made by the constructor has no entry in the registry, unlike one handed out by a
  // shared factory. Where there is no registry to ask, the check is skipped.
  if (Registry()) {
    EXPECT_EQ(CFDictionaryGetValue(Registry(), native), nullptr);
  }

  const host::CallResult pages = host().get(rep, "pageCount");
  ASSERT_TRUE(pages.ok()) << pages.describe();
  EXPECT_EQ(pages.value().asInt64(), 2);
  // Pages count from 0, so 1 selects the second of the two. The number is then read both from the
  // native object and through the host, which covers the setter and the getter separately.
  ASSERT_TRUE(host().set(rep, "currentPage", host::Value::integer(1)).ok());
  EXPECT_EQ(native->currentPage(), 1);
  const host::CallResult page = host().get(rep, "currentPage");
  ASSERT_TRUE(page.ok()) << page.describe();
  EXPECT_EQ(page.value().asInt64(), 1);

  const host::CallResult bounds = host().get(rep, "bounds");
  ASSERT_TRUE(bounds.ok() && !bounds.raised()) << bounds.describe();
  ASSERT_EQ(host().className(bounds.value()), "NSRectQRX");
  ExpectRect(RectIn(bounds.value()), native->bounds());
  // Only the second page is 50 wide. A result of 100 would mean that the bounds ignored the page
  // chosen above.
  EXPECT_EQ(RectIn(bounds.value()).size.width, 50.0f);

  const host::CallResult data = Call(rep, "PDFRepresentation");
  ASSERT_TRUE(data.ok() && !data.raised()) << data.describe();
  // The representation must give back the very bytes it was made from, with both pages, even
  // though the second one is now current.
  EXPECT_EQ(BytesOf(data.value()), pdf);

  // The geometry of the base class applies to it too.
  const host::CallResult wide = host().get(rep, "pixelsWide");
  ASSERT_TRUE(wide.ok()) << wide.describe();
  EXPECT_EQ(wide.value().asInt64(), native->pixelsWide());
}

TEST_F(ImageRepTest, AnEmptyPDFObjectHasAZeroRectangle) {
  const host::Value empty = NewObject("NSPDFImageRepQRX");
  // The data constructor is called on an object that already exists. Its four bytes start like a
  // PDF but hold no document, so the call has to return without an exception and leave the handle
  // at 0.
  const host::CallResult made =
      Call(empty, "Constructor(data as Memoryblock)", {Block({'%', 'P', 'D', 'F'})});
  ASSERT_TRUE(made.ok() && !made.raised()) << made.describe();
  EXPECT_EQ(HandleOf(empty), 0);
  const host::CallResult bounds = host().get(empty, "bounds");
  ASSERT_TRUE(bounds.ok()) << bounds.describe();
  // Even without a native object the property answers with a rectangle object, so a host program
  // can read its fields without testing for nil first.
  ASSERT_FALSE(bounds.value().isNil());
  ExpectRect(RectIn(bounds.value()), NSZeroRect);
  const host::CallResult pages = host().get(empty, "pageCount");
  EXPECT_TRUE(pages.ok() && pages.value().asInt64() == 0) << pages.describe();
  const host::CallResult data = Call(empty, "PDFRepresentation");
  // Data differs from the rectangle here: with nothing to represent, the answer is nil and not an
  // empty block.
  EXPECT_TRUE(data.ok() && data.value().isNil()) << data.describe();
}

TEST_F(ImageRepTest, SharedFactoriesMakeTheirOwnClass) {
  struct Row {
    const char* className;
    std::vector<std::uint8_t> data;
  };
  const Row rows[] = {
      {"NSPDFImageRepQRX", TwoPagePdf()},
      {"NSEPSImageRepQRX", Bytes(makeEps(0, 0, 40, 30))},
      {"NSPICTImageRepQRX", SmallPict()},
  };
  // Fetches the registry, as any call with the per-call initialisation does.
  (void)BitmapFromData();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.className);
    // The factory is called on the class named in the row, and the className check then shows that
    // the result is of that class and not merely an NSImageRepQRX.
    const host::CallResult made = SharedOf(row.className, "imageRepWithData", {Block(row.data)});
    ASSERT_TRUE(made.ok() && !made.raised()) << made.describe();
    ASSERT_EQ(host().className(made.value()), row.className);
    void* native = SlotOf(made.value());
    ASSERT_NE(native, nullptr);
    // The registry maps the native pointer to its host object. A factory result must be entered
    // there under its own native address, whereas the constructor's object in the PDF test is not.
    if (Registry()) {
      EXPECT_EQ(CFDictionaryGetValue(Registry(), native), made.value().object());
    }

    // Four bytes that none of the three formats begins with. Unreadable data gives nil and no
    // exception, so callers have to test the result.
    const host::CallResult garbage = SharedOf(row.className, "imageRepWithData", {Block({1, 2, 3, 4})});
    ASSERT_TRUE(garbage.ok() && !garbage.raised()) << garbage.describe();
    EXPECT_TRUE(garbage.value().isNil());
    // A nil block takes the same way out as garbage does.
    const host::CallResult none = SharedOf(row.className, "imageRepWithData", {host::Value()});
    ASSERT_TRUE(none.ok() && !none.raised()) << none.describe();
    EXPECT_TRUE(none.value().isNil());
  }
}

TEST_F(ImageRepTest, EPSBoundingBoxDataAndPDF) {
  // The lower left corner is kept off the origin so that widths and edges differ: from 10 to 50
  // the box is 40 wide, while a width taken from the right edge alone would be 50.
  const std::vector<std::uint8_t> eps = Bytes(makeEps(10, 20, 50, 50));
  const host::CallResult made = host().construct("NSEPSImageRepQRX", {Block(eps)});
  ASSERT_TRUE(made.ok() && !made.raised()) << made.describe();
  const host::Value rep = made.value();
  auto* native = objc_cast<NSEPSImageRep>(static_cast<NSObject*>(SlotOf(rep)));
  ASSERT_NE(native, nullptr);

  const host::CallResult box = Call(rep, "boundingBox");
  ASSERT_TRUE(box.ok() && !box.raised()) << box.describe();
  ExpectRect(RectIn(box.value()), native->boundingBox());
  EXPECT_EQ(RectIn(box.value()).size.width, 40.0f);
  const host::CallResult data = Call(rep, "EPSRepresentation");
  ASSERT_TRUE(data.ok() && !data.raised()) << data.describe();
  // The expected bytes come from the native object and not from the input, so the test pins only
  // that the host passes on what the representation returns.
  EXPECT_EQ(BytesOf(data.value()), BytesOfNative(native->EPSRepresentation()));
  const host::CallResult prepared = Call(rep, "prepareGState");
  EXPECT_TRUE(prepared.ok() && !prepared.raised()) << prepared.describe();

  // The category method answers as the representation does.
  ASSERT_TRUE(native->respondsToSelector("pdfImage"));
  const host::CallResult pdf = Call(rep, "pdfImage");
  ASSERT_TRUE(pdf.ok() && !pdf.raised()) << pdf.describe();
  // Both outcomes are accepted, because the native side may have no PDF to offer. What is tested
  // is agreement: an object here requires an object from the host, and null here requires nil.
  NSPDFImageRep* rendered = native->PDFRepresentationQRX();
  if (rendered) {
    ASSERT_EQ(host().className(pdf.value()), "NSPDFImageRepQRX");
    // Comparing pointers requires the host's call and the direct one to yield the same
    // representation. A fresh PDF for each call would fail here.
    EXPECT_EQ(SlotOf(pdf.value()), rendered);
  } else {
    EXPECT_TRUE(pdf.value().isNil());
  }

  // The empty object shows the two kinds of answer side by side: nil for the PDF, but a real
  // rectangle object full of zeros for the bounding box.
  const host::Value empty = NewObject("NSEPSImageRepQRX");
  const host::CallResult none = Call(empty, "pdfImage");
  EXPECT_TRUE(none.ok() && none.value().isNil()) << none.describe();
  const host::CallResult emptyBox = Call(empty, "boundingBox");
  ASSERT_TRUE(emptyBox.ok() && !emptyBox.value().isNil()) << emptyBox.describe();
  ExpectRect(RectIn(emptyBox.value()), NSZeroRect);
}

TEST_F(ImageRepTest, PICTBoundingBoxAndData) {
  const std::vector<std::uint8_t> pict = SmallPict();
  const host::CallResult made = host().construct("NSPICTImageRepQRX", {Block(pict)});
  ASSERT_TRUE(made.ok() && !made.raised()) << made.describe();
  auto* native = objc_cast<NSPICTImageRep>(static_cast<NSObject*>(SlotOf(made.value())));
  ASSERT_NE(native, nullptr);
  const host::CallResult box = host().get(made.value(), "boundingBox");
  ASSERT_TRUE(box.ok() && !box.raised()) << box.describe();
  ExpectRect(RectIn(box.value()), native->boundingBox());
  // The sizes given to SmallPict, checked as fixed numbers as well as against the native object,
  // so that an error shared by both sides is still noticed.
  EXPECT_EQ(RectIn(box.value()).size.width, 8.0f);
  EXPECT_EQ(RectIn(box.value()).size.height, 4.0f);
  const host::CallResult data = Call(made.value(), "PICTRepresentation");
  ASSERT_TRUE(data.ok() && !data.raised()) << data.describe();
  EXPECT_EQ(BytesOf(data.value()), BytesOfNative(native->PICTRepresentation()));
}

TEST_F(ImageRepTest, ImagesHandOutDocumentRepresentationsAsTheirClass) {
  const host::CallResult image =
      Shared("imageWithData(data as memoryblock) as NSImageQRX", {Block(TwoPagePdf())});
  ASSERT_TRUE(image.ok() && !image.raised() && !image.value().isNil()) << image.describe();
  const host::CallResult reps = Call(image.value(), "representations");
  ASSERT_TRUE(reps.ok() && !reps.raised()) << reps.describe();
  const std::vector<host::Value> elements = host().elements(reps.value());
  // Stops the test before elements[0] is read, which would be undefined on an empty vector.
  ASSERT_FALSE(elements.empty());
  EXPECT_EQ(host().className(elements[0]), "NSPDFImageRepQRX");
  // pageCount is declared by the PDF class and not by the base, so a right answer shows that the
  // object works as its class and does not only carry the name.
  const host::CallResult pages = host().get(elements[0], "pageCount");
  ASSERT_TRUE(pages.ok()) << pages.describe();
  EXPECT_EQ(pages.value().asInt64(), 2);
}

}  // namespace
}  // namespace qrxtest
