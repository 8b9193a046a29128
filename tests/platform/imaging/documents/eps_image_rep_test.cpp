// NSEPSImageRep: the bounding box, drawing upright through Ghostscript,
// the DOS binary form, and programs it refuses, hostile ones included.
#include <AppKit/NSEPSImageRep.h>
#include <AppKit/NSPDFImageRep.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "document_fixtures.h"
#include "imaging/documents/Ghostscript.h"

namespace documents::test {
namespace {

// Each test writes a PostScript program with makeEps or by hand, loads it through repOf, and
// checks the box, the pixels or the refusal. Loading already runs the program, so one that fails
// or never ends gives a null representation instead of a failed draw later. The default program
// paints the upper half of its box red and the lower half blue, which is what the pixel checks
// rely on. The Ghostscript time limit is shared by the whole process, so the test that changes it
// puts it back.
class EpsImageRepTest : public imaging::test::ImagingTest {};

// Gives null when the data is refused; callers that go on to use the result assert on it first.
NSEPSImageRep* repOf(const std::string& eps) {
  return NSEPSImageRep::imageRepWithData(dataOf(eps));
}

TEST_F(EpsImageRepTest, LoadsWithItsBoundingBox) {
  NSData* data = dataOf(makeEps(10, 20, 50, 60));
  EXPECT_TRUE(NSEPSImageRep::canInitWithData(data));
  NSEPSImageRep* rep = NSEPSImageRep::imageRepWithData(data);
  ASSERT_NE(rep, nullptr);
  // The bounding box keeps its origin at 10, 20, while the size below is only its extent, 40 by
  // 40.
  EXPECT_TRUE(NSEqualRects(rep->boundingBox(), NSMakeRect(10, 20, 40, 40)));
  EXPECT_EQ(rep->size().width, 40);
  EXPECT_EQ(rep->size().height, 40);
  EXPECT_EQ(rep->pixelsWide(), 40);
  EXPECT_EQ(rep->pixelsHigh(), 40);
  // Pointers are compared, so the representation has to return the very object it was given and
  // not an equal copy.
  EXPECT_EQ(rep->EPSRepresentation(), data);
  // The PDF form has a page the size of the box, not one that reaches from the origin to 50, 60.
  NSPDFImageRep* pdf = rep->PDFRepresentationQRX();
  ASSERT_NE(pdf, nullptr);
  EXPECT_EQ(pdf->bounds().size.width, 40);
  EXPECT_EQ(pdf->bounds().size.height, 40);
}

TEST_F(EpsImageRepTest, DrawsUprightAtEveryScale) {
  NSEPSImageRep* rep = repOf(makeEps(10, 20, 50, 60));
  ASSERT_NE(rep, nullptr);
  for (int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    NSRef<NSBitmapImageRep> c = canvas(40 * scale, 40 * scale);
    // The box's corner at 10, 20 has to land on the canvas origin, so the offset must be removed
    // before scaling.
    drawInto(c.get(), [&] { EXPECT_TRUE(rep->drawInRect(NSMakeRect(0, 0, 40.0f * scale, 40.0f * scale))); });
    EXPECT_TRUE(near(pixel(c.get(), 20 * scale, 2 * scale), kRed, 0));
    // Rows 18 and 22 lie on either side of the middle at 20; at scale 2 they become 36 and 44
    // around 40.
    EXPECT_TRUE(near(pixel(c.get(), 20 * scale, 18 * scale), kRed, 0));
    EXPECT_TRUE(near(pixel(c.get(), 20 * scale, 22 * scale), kBlue, 0));
    EXPECT_TRUE(near(pixel(c.get(), 38 * scale, 38 * scale), kBlue, 0));
  }
}

TEST_F(EpsImageRepTest, WhatItDoesNotPaintStaysClear) {
  // The program paints only x 0 to 10 of a box 20 wide, so x 15 shows whether the background
  // stayed transparent or was filled with white.
  NSEPSImageRep* rep = repOf(makeEps(0, 0, 20, 20, "1 0 0 setrgbcolor 0 0 10 20 rectfill\n"));
  ASSERT_NE(rep, nullptr);
  NSRef<NSBitmapImageRep> c = canvas(20, 20);
  drawInto(c.get(), [&] { EXPECT_TRUE(rep->draw()); });
  EXPECT_TRUE(near(pixel(c.get(), 5, 10), kRed, 0));
  EXPECT_TRUE(near(pixel(c.get(), 15, 10), kClear, 0));
}

TEST_F(EpsImageRepTest, ReadsTheBinaryFormAndABoxAtTheEnd) {
  // The header defers the box with (atend), so the reader has to go on to the trailer to find 0 0
  // 30 20.
  const std::string atEnd =
      "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n%%EndComments\n1 0 0 setrgbcolor 0 0 30 20 rectfill\n"
      "%%Trailer\n%%BoundingBox: 0 0 30 20\n%%EOF\n";
  const struct {
    const char* name;
    std::string bytes;
    NSRect box;
  } cases[] = {
      {"DOS binary", dosEps(makeEps(10, 20, 50, 60)), NSMakeRect(10, 20, 40, 40)},
      {"box at the end", atEnd, NSMakeRect(0, 0, 30, 20)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NSEPSImageRep* rep = repOf(c.bytes);
    ASSERT_NE(rep, nullptr);
    EXPECT_TRUE(NSEqualRects(rep->boundingBox(), c.box));
    NSRef<NSBitmapImageRep> shown = canvas(int(c.box.size.width), int(c.box.size.height));
    drawInto(shown.get(), [&] { EXPECT_TRUE(rep->draw()); });
    // This point is red in both cases: it lies in the upper half of the default drawing, and the
    // other program fills its whole box.
    EXPECT_TRUE(near(pixel(shown.get(), 5, 2), kRed, 0));
  }
}

TEST_F(EpsImageRepTest, RefusesWhatIsNotARunnableEps) {
  std::string badOffset = dosEps(makeEps(0, 0, 10, 10));
  // The four signature bytes before it stay intact, so the data still reads as the DOS form and
  // only the offset is wrong.
  badOffset[4] = '\x7f';  // the PostScript section's offset points past the end
  // The cases fail at different stages: some have no usable header or box, such as 10 10 10 30
  // with a width of 0, and others have a good box but a program that cannot run to its end.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"PostScript that is not EPS",
       "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 10 10\n0 0 10 10 rectfill showpage\n"},
      {"no bounding box", "%!PS-Adobe-3.0 EPSF-3.0\n0 0 10 10 rectfill\n"},
      {"an empty bounding box", makeEps(10, 10, 10, 30)},
      {"a bounding box of junk", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: a b c d\n"},
      {"an error", makeEps(0, 0, 10, 10, "nosuchoperator\n")},
      {"truncated", makeEps(0, 0, 10, 10, "(an unterminated string\n").substr(0, 70)},
      {"a DOS header pointing outside", badOffset},
      {"a DOS header alone", std::string("\xC5\xD0\xD3\xC6", 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An unknown operator shows up only when the program is run, so null here means that it ran
    // during loading.
    EXPECT_EQ(repOf(c.bytes), nullptr);
  }
}

// Programs that reach for the file system fail in Ghostscript's safe mode
// and leave it untouched.
TEST_F(EpsImageRepTest, HostileProgramsTouchNoFiles) {
  // mkdtemp writes the final name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char folderName[] = "/tmp/qrx-eps-test-XXXXXX";
  ASSERT_NE(mkdtemp(folderName), nullptr);
  const std::filesystem::path folder = folderName;
  const std::string victim = (folder / "victim").string(), written = (folder / "written").string();
  const std::string piped = (folder / "piped").string();
  // The temporary stream is closed at the end of this statement, so the file is complete on disk
  // before any program runs.
  std::ofstream(victim) << "keep me";

  // The paths go into PostScript strings in parentheses without escaping, which works because they
  // contain no parentheses or backslashes.
  const struct {
    const char* name;
    std::string body;
  } cases[] = {
      {"writes a file", "(" + written + ") (w) file dup (x) writestring closefile\n"},
      {"deletes a file", "(" + victim + ") deletefile\n"},
      {"renames a file", "(" + victim + ") (" + written + ") renamefile\n"},
      {"reads a file", "(/etc/passwd) (r) file 100 string readstring pop pop\n"},
      {"opens a pipe", "(%pipe%touch " + piped + ") (w) file closefile\n"},
      {"leaves safe mode first",
       "<< /NOSAFER true >> setpagedevice false .setsafe (" + written + ") (w) file closefile\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each box is valid, so only the body can cause the refusal. For the program that reads, this
    // is the only check, as reading leaves no trace in the folder.
    EXPECT_EQ(repOf(makeEps(0, 0, 10, 10, c.body)), nullptr);
  }
  // The folder is examined once all the programs have run. These checks do not end the test when
  // they fail, so the folder is still removed.
  EXPECT_TRUE(std::filesystem::exists(victim));
  EXPECT_FALSE(std::filesystem::exists(written));
  EXPECT_FALSE(std::filesystem::exists(piped));
  std::filesystem::remove_all(folder);
}

TEST_F(EpsImageRepTest, AProgramThatNeverEndsIsStopped) {
  // The old limit is kept so that later tests in the same process run under it again.
  const auto limit = imaging::documents::ghostscriptTimeLimit();
  imaging::documents::setGhostscriptTimeLimit(std::chrono::milliseconds(500));
  // This must not become an assertion that returns early, or the short limit would stay in force.
  EXPECT_EQ(repOf(makeEps(0, 0, 10, 10, "{} loop\n")), nullptr);
  imaging::documents::setGhostscriptTimeLimit(limit);
}

}  // namespace
}  // namespace documents::test
