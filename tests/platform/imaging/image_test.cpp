// NSImage: loading every representation, sizes in points, the EXIF
// orientation applied and ignored, representations, names, copies.
#include <AppKit/NSColor.h>
#include <Foundation/NSURL.h>

#include <unistd.h>
#include <cstdio>
#include <fstream>

#include "imaging_fixtures.h"

namespace imaging::test {
namespace {

// Loads NSImages from encoded bytes, files and URLs and checks what they report: size,
// representations, names, flags and pixels. Most tests encode a generated bitmap, pass it through
// imageOf and look at the result through firstBitmap. The orientation test adds a chain of its
// own: shown defines the picture a viewer should see, storedAt maps each of its pixels to its
// place in the file, and orientedJpeg uses both to write the file that the test then reads back
// with and without the orientation applied.
class ImageTest : public ImagingTest {};

// A failed load is passed on as null instead of being autoreleased, so tests can assert on it.
NSImage* imageOf(const codecs::Bytes& bytes) {
  NSImage* image = NSImage::alloc()->initWithData(dataOf(bytes));
  return image ? image->autorelease() : nullptr;
}

// Needs at least one representation. The cast gives null when the first one is not a bitmap.
NSBitmapImageRep* firstBitmap(NSImage* image) {
  return objc_cast<NSBitmapImageRep>(image->representations()->objectAtIndex(0));
}

// What a display shows for the orientation, as stored: pixel (dx, dy) of
// the display is pixel storedAt(dx, dy) of the file.
void storedAt(int orientation, int w, int h, int dx, int dy, int& sx, int& sy) {
  // w and h are the size as displayed. For 5 to 8 the file is stored h wide and w high, so sx runs
  // over h and sy over w.
  switch (orientation) {
    case 2:
      sx = w - 1 - dx;
      sy = dy;
      break;
    // Turned by 180 degrees: both axes are reversed, where 2 reverses only the columns and 4 only
    // the rows.
    case 3:
      sx = w - 1 - dx;
      sy = h - 1 - dy;
      break;
    case 4:
      sx = dx;
      sy = h - 1 - dy;
      break;
    // Rows and columns change places with no reversal, a mirroring about the diagonal from the top
    // left. Case 7 mirrors about the other diagonal.
    case 5:
      sx = dy;
      sy = dx;
      break;
    // For a display of 48 by 32 the top left pixel (0, 0) comes from (0, 47), the bottom left of a
    // file 32 wide and 48 high.
    case 6:
      sx = dy;
      sy = w - 1 - dx;
      break;
    case 7:
      sx = h - 1 - dy;
      sy = w - 1 - dx;
      break;
    // The quarter turn opposite to 6: with the same display, (0, 0) comes from (31, 0), the top
    // right of the file.
    case 8:
      sx = h - 1 - dy;
      sy = dx;
      break;
    // Orientation 1, where the file is stored as displayed.
    default:
      sx = dx;
      sy = dy;
      break;
  }
}

// The display: top half red, bottom blue, the top left quarter green.
RGBA shown(int w, int h, int x, int y) {
  // The green quarter breaks the left-right symmetry. With two plain halves a mirrored picture
  // would look the same as a correct one; with it, each of the eight orientations gives a
  // different arrangement.
  if (y < h / 2) return x < w / 2 ? RGBA{30, 200, 40, 255} : kTop;
  return kBottom;
}

codecs::Bytes orientedJpeg(int orientation, int w, int h) {
  const bool swap = orientation >= 5;
  // Used only as a buffer of the stored size. The loops below overwrite each pixel, because
  // storedAt maps the display onto the file one to one.
  codecs::Bitmap stored = halves(uint32_t(swap ? h : w), uint32_t(swap ? w : h));
  for (int dy = 0; dy < h; ++dy)
    for (int dx = 0; dx < w; ++dx) {
      int sx, sy;
      storedAt(orientation, w, h, dx, dy, sx, sy);
      RGBA c = shown(w, h, dx, dy);
      // Pixels are three bytes, red, green and blue; the alpha of the colour is not written.
      uint8_t* p = stored.row(uint32_t(sy)) + sx * 3;
      for (int i = 0; i < 3; ++i)
        p[i] = uint8_t(c[i]);
    }
  return jpegWithExif(stored, uint16_t(orientation));
}

TEST_F(ImageTest, TheExifOrientationIsAppliedOrIgnored) {
  // Width and height differ, so a missing swap shows up in the size alone. The colours meet at x
  // 24 and y 16, both multiples of JPEG's 8-pixel blocks, which keeps the edges sharp.
  const int w = 48, h = 32;
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    codecs::Bytes jpeg = orientedJpeg(orientation, w, h);
    NSImage* upright = imageOf(jpeg);
    ASSERT_NE(upright, nullptr);
    EXPECT_EQ(upright->size().width, w);
    EXPECT_EQ(upright->size().height, h);
    // The size and decode count are checked before the first call to pixel, since reading pixels
    // needs the decoded image.
    NSBitmapImageRep* rep = firstBitmap(upright);
    EXPECT_EQ(rep->pixelsWide(), w);
    EXPECT_EQ(rep->decodeStats().fullDecodes, 0u);  // measured from the header
    // Looks at the centre of each quarter, x 12 and 36, y 8 and 24. The tolerance of 40 allows for
    // JPEG's loss.
    for (int y : {h / 4, 3 * h / 4})
      for (int x : {w / 4, 3 * w / 4})
        EXPECT_TRUE(near(pixel(rep, x, y), shown(w, h, x, y), 40)) << x << "," << y;

    NSImage* stored = NSImage::alloc()->initWithDataIgnoringOrientation(dataOf(jpeg))->autorelease();
    const bool swap = orientation >= 5;
    // The stored size comes through unswapped, so for 5 to 8 the width is 32, not 48.
    EXPECT_EQ(stored->size().width, swap ? h : w);
    NSBitmapImageRep* raw = firstBitmap(stored);
    const int sw = swap ? h : w, sh = swap ? w : h;
    for (int dy : {h / 4, 3 * h / 4})
      for (int dx : {w / 4, 3 * w / 4}) {
        int sx, sy;
        // The same four display points, looked up where the file keeps them. For orientation 6,
        // (12, 8) is stored at (8, 35).
        storedAt(orientation, w, h, dx, dy, sx, sy);
        // Keeps the reads below inside the raw bitmap should the mapping be wrong.
        ASSERT_LT(sx, sw);
        ASSERT_LT(sy, sh);
        EXPECT_TRUE(near(pixel(raw, sx, sy), shown(w, h, dx, dy), 40));
      }
  }
}

TEST_F(ImageTest, EveryRepresentationOfTheDataIsLoaded) {
  codecs::Bitmap a = halves(8, 6), b = halves(16, 12);
  // Two pages of different sizes, so the size check below can tell which page the image took its
  // size from.
  const codecs::Bitmap* pages[] = {&a, &b};
  codecs::Bytes tiff;
  ASSERT_EQ(codecs::encodeTiff(pages, tiff), codecs::Result::ok);
  NSImage* image = imageOf(tiff);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->representations()->count(), 2u);
  EXPECT_EQ(image->size().width, 8);  // the first representation's
  EXPECT_TRUE(image->isValid());
  // The TIFF of the image holds both again.
  EXPECT_EQ(NSBitmapImageRep::imageRepsWithData(image->TIFFRepresentation())->count(), 2u);
}

TEST_F(ImageTest, SizesAreInPoints) {
  codecs::Bitmap b = halves(300, 150);
  // 300 pixels at 300 per inch are one inch, or 72 points; 150 pixels are 36.
  b.dpiX = b.dpiY = 300;
  NSImage* image = imageOf(encode(b, codecs::Format::png));
  ASSERT_NE(image, nullptr);
  // PNG stores resolution as whole pixels per metre. 300 dpi becomes 11811, slightly less than
  // 300, so the size is not exactly 72.
  EXPECT_NEAR(image->size().width, 72, 0.01);
  EXPECT_NEAR(image->size().height, 36, 0.01);
  EXPECT_EQ(firstBitmap(image)->pixelsWide(), 300);
  image->setSize(NSMakeSize(10, 20));
  EXPECT_EQ(image->size().width, 10);
  EXPECT_NEAR(firstBitmap(image)->size().width, 72, 0.01);  // the representation keeps its own

  // With no size of its own the image follows its representations, and it is valid only while it
  // has one.
  NSImage* empty = NSImage::alloc()->initWithSize(NSMakeSize(0, 0))->autorelease();
  EXPECT_EQ(empty->size().width, 0);
  EXPECT_FALSE(empty->isValid());
  NSRef<NSBitmapImageRep> rep = canvas(12, 7);
  empty->addRepresentation(rep.get());
  EXPECT_EQ(empty->size().width, 12);  // taken from the representation
  EXPECT_TRUE(empty->isValid());
  empty->addRepresentation(rep.get());  // once only
  empty->addRepresentation(nullptr);
  EXPECT_EQ(empty->representations()->count(), 1u);
  empty->removeRepresentation(rep.get());
  EXPECT_EQ(empty->representations()->count(), 0u);
  EXPECT_FALSE(empty->isValid());
}

TEST_F(ImageTest, BadInputGivesNil) {
  const uint8_t junk[] = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  EXPECT_EQ(NSImage::alloc()->initWithData(NSData::dataWithBytes(junk, sizeof junk)), nullptr);
  EXPECT_EQ(NSImage::alloc()->initWithData(nullptr), nullptr);
  // Empty data is a separate case from the null data above; both must give null.
  EXPECT_EQ(NSImage::alloc()->initWithDataIgnoringOrientation(NSData::data()), nullptr);
  EXPECT_EQ(NSImage::alloc()->initWithContentsOfFile(CFSTR("/no/such/file.png")), nullptr);
  EXPECT_EQ(NSImage::alloc()->initWithContentsOfFile(nullptr), nullptr);
  EXPECT_EQ(NSImage::alloc()->initWithContentsOfURL(nullptr), nullptr);
  EXPECT_EQ(NSImage::alloc()->initWithCGImage(nullptr, NSZeroSize), nullptr);
  EXPECT_FALSE(NSImage::canInitWithData(NSData::dataWithBytes(junk, sizeof junk)));
}

TEST_F(ImageTest, FilesAndFileUrlsLoad) {
  // A writable array, since mkstemp replaces the X's in place. The name has no extension, so
  // loading has to go by the content.
  char path[] = "/tmp/qrx-imaging-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  codecs::Bytes png = encode(halves(6, 4), codecs::Format::png);
  ASSERT_EQ(write(fd, png.data(), png.size()), ssize_t(png.size()));
  close(fd);
  NSString* p = NSString::stringWithUTF8String(path);
  NSImage* fromFile = NSImage::alloc()->initWithContentsOfFile(p);
  ASSERT_NE(fromFile, nullptr);
  EXPECT_EQ(fromFile->size().width, 6);
  // Released directly, because the init methods return an owned reference and this one was not
  // autoreleased.
  fromFile->release();
  NSImage* fromUrl = NSImage::alloc()->initWithContentsOfURL(NSURL::fileURLWithPath(p));
  ASSERT_NE(fromUrl, nullptr);
  fromUrl->release();
  NSImage* referenced = NSImage::alloc()->initByReferencingFile(p);
  ASSERT_NE(referenced, nullptr);
  referenced->release();
  EXPECT_EQ(NSImageRep::imageRepsWithContentsOfFile(p)->count(), 1u);
  std::remove(path);
}

TEST_F(ImageTest, NamesRegisterWhileTheImageLives) {
  // Held by a plain pointer, unlike b, because the test must end its life partway through.
  NSImage* a = NSImage::alloc()->init();
  NSRef<NSImage> b = NSRef<NSImage>::adopt(NSImage::alloc()->init());
  EXPECT_TRUE(a->setName(CFSTR("QRXTestName")));
  EXPECT_EQ(NSImage::imageNamed(CFSTR("QRXTestName")), a);
  // A name in use by another image is refused, and the refused image stays unnamed.
  EXPECT_FALSE(b->setName(CFSTR("QRXTestName")));
  EXPECT_EQ(b->name(), nullptr);
  // Taking a new name gives up the old one, which b can then claim.
  EXPECT_TRUE(a->setName(CFSTR("QRXOtherName")));
  EXPECT_EQ(NSImage::imageNamed(CFSTR("QRXTestName")), nullptr);
  EXPECT_TRUE(b->setName(CFSTR("QRXTestName")));
  // The last reference goes here. The name disappearing with it shows that the registry does not
  // keep the image alive.
  a->release();
  EXPECT_EQ(NSImage::imageNamed(CFSTR("QRXOtherName")), nullptr);
  // A null name unregisters the image and counts as success.
  EXPECT_TRUE(b->setName(nullptr));
  EXPECT_EQ(NSImage::imageNamed(CFSTR("QRXTestName")), nullptr);
  EXPECT_EQ(NSImage::imageNamed(nullptr), nullptr);
}

TEST_F(ImageTest, CopiesAreIndependent) {
  NSImage* image = imageOf(encode(halves(8, 8), codecs::Format::png));
  image->setFlipped(true);
  image->setTemplate(true);
  // copy returns an owned reference, so it is adopted, not retained again.
  NSRef<NSImage> copy = NSRef<NSImage>::adopt(static_cast<NSImage*>(image->copy()));
  EXPECT_TRUE(copy->isFlipped());
  EXPECT_TRUE(copy->isTemplate());
  EXPECT_EQ(copy->size().width, 8);
  NSBitmapImageRep* mine = firstBitmap(image);
  NSBitmapImageRep* theirs = firstBitmap(copy.get());
  EXPECT_NE(mine, theirs);
  // Writes to the copy only. If the two shared pixels, the original's corner would turn white as
  // well.
  theirs->setColor(NSColor::whiteColor(), 0, 0);
  EXPECT_TRUE(near(pixel(mine, 0, 0), kTop, 0));
}

TEST_F(ImageTest, PropertiesKeepWhatIsSet) {
  NSRef<NSImage> image = NSRef<NSImage>::adopt(NSImage::alloc()->initWithSize(NSMakeSize(4, 4)));
  EXPECT_EQ(image->cacheMode(), NSImageCacheDefault);
  image->setCacheMode(NSImageCacheNever);
  EXPECT_EQ(image->cacheMode(), NSImageCacheNever);
  EXPECT_TRUE(image->prefersColorMatch());
  image->setPrefersColorMatch(false);
  EXPECT_FALSE(image->prefersColorMatch());
  image->setScalesWhenResized(true);
  EXPECT_TRUE(image->scalesWhenResized());
  // Compared by pointer, so this relies on clearColor returning the same object each time; the
  // blackColor check does too.
  EXPECT_EQ(image->backgroundColor(), NSColor::clearColor());
  image->setBackgroundColor(NSColor::blackColor());
  EXPECT_EQ(image->backgroundColor(), NSColor::blackColor());
  image->setAccessibilityDescription(CFSTR("a square"));
  EXPECT_STREQ(image->accessibilityDescription()->UTF8String(), "a square");
  // These selectors are not called here; the check is that the runtime can find them by name.
  EXPECT_TRUE(image->respondsToSelector("setCachedSeparately:"));
  EXPECT_TRUE(image->respondsToSelector("drawInRect:fromRect:operation:fraction:"));
}

TEST_F(ImageTest, TypeListsNameTheBitmapFormats) {
  NSArray* types = NSImage::imageTypes();
  EXPECT_TRUE(types->containsObject(CFSTR("public.png")));
  EXPECT_TRUE(types->containsObject(CFSTR("public.jpeg")));
  EXPECT_TRUE(types->containsObject(CFSTR("com.compuserve.gif")));
  NSArray* files = NSImage::imageFileTypes();
  // File types are matched by extension, whereas imageTypes above lists uniform type identifiers.
  for (NSString* ext : {CFSTR("tiff"), CFSTR("jpg"), CFSTR("png"), CFSTR("gif"), CFSTR("bmp"), CFSTR("jp2")})
    EXPECT_TRUE(files->containsObject(ext)) << ext->UTF8String();
  EXPECT_EQ(NSImageRep::imageRepClassForFileType(CFSTR("png")), NSBitmapImageRep::classObject());
  EXPECT_EQ(NSImageRep::imageRepClassForType(CFSTR("public.tiff")), NSBitmapImageRep::classObject());
  EXPECT_EQ(NSImageRep::imageRepClassForType(CFSTR("public.svg-image")), nullptr);
  // Equal counts mean no type is offered only through a filter.
  EXPECT_EQ(NSImage::imageUnfilteredTypes()->count(), types->count());
}

TEST_F(ImageTest, TheClassIsChosenByContentNotName) {
  NSData* png = dataOf(encode(halves(4, 4), codecs::Format::png));
  EXPECT_EQ(NSImageRep::imageRepClassForData(png), NSBitmapImageRep::classObject());
  EXPECT_TRUE(NSImageRep::canInitWithData(png));
  NSImageRep* rep = NSImageRep::imageRepWithData(png);
  EXPECT_NE(objc_cast<NSBitmapImageRep>(rep), nullptr);
  // The length passed below leaves out the string's terminating zero byte.
  const char ps[] = "%!PS-Adobe-3.0\n";  // PostScript that is not EPS: no class reads it
  EXPECT_EQ(NSImageRep::imageRepClassForData(NSData::dataWithBytes(ps, sizeof ps - 1)), nullptr);
}

}  // namespace
}  // namespace imaging::test
