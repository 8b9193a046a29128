// Pasteboards: values by type, declared types, change counts, and images
// made from what a pasteboard holds.
#include <AppKit/NSPasteboard.h>
#include <Foundation/NSArray.h>

#include <unistd.h>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "ServicesTest.h"

namespace servicestest {
namespace {

using PasteboardTest = ServicesTest;

// Drives named pasteboards through declaring, writing, reading and clearing, then builds images
// from what they hold. Tests that write start from Fresh, which puts the process id in the name to
// keep runs side by side apart, and clears the pasteboard because a name gives the same object
// each time. Clearing also moves the change count, so a test has to read its baseline after Fresh
// returns. Encoded supplies real image bytes taken from the caution image, whose size and shape
// the image tests then look for.
NSPasteboard* Fresh(const char* name) {
  NSPasteboard* pb =
      NSPasteboard::pasteboardWithName(NSString::stringWithFormat("qrx %s %d", name, int(::getpid())));
  pb->clearContents();
  return pb;
}

TEST_F(PasteboardTest, OnePasteboardPerName) {
  EXPECT_EQ(NSPasteboard::generalPasteboard(), NSPasteboard::pasteboardWithName(NSGeneralPboard));
  EXPECT_EQ(NSPasteboard::pasteboardWithName(CFSTR("qrx a")),
            NSPasteboard::pasteboardWithName(CFSTR("qrx a")));
  EXPECT_NE(NSPasteboard::pasteboardWithName(CFSTR("qrx a")),
            NSPasteboard::pasteboardWithName(CFSTR("qrx b")));
  EXPECT_EQ(NSPasteboard::pasteboardWithName(nullptr), nullptr);
}

TEST_F(PasteboardTest, ValuesRoundTripByType) {
  NSPasteboard* pb = Fresh("round trip");
  // Counts are relative to this value: declaring makes it before + 1, the writes leave it there,
  // and the later clear makes it before + 2.
  const NSInteger before = pb->changeCount();
  EXPECT_EQ(pb->declareTypes(NSArray::arrayWithObjects({NSPasteboardTypeString, NSTIFFPboardType}), nullptr),
            before + 1);
  EXPECT_EQ(pb->types()->count(), 2u);
  // Declared but not written: nothing to read, and not available.
  EXPECT_EQ(pb->dataForType(NSTIFFPboardType), nullptr);
  EXPECT_EQ(pb->availableTypeFromArray(NSArray::arrayWithObjects({NSTIFFPboardType})), nullptr);

  // The zero in the middle catches code that treats data as a C string, which would stop after two
  // bytes. The comparison below passes explicit lengths for the same reason.
  const char bytes[] = {1, 2, 0, 3};
  ASSERT_TRUE(pb->setData(NSData::dataWithBytes(bytes, sizeof bytes), NSTIFFPboardType));
  ASSERT_TRUE(pb->setString(CFSTR("héllo"), NSPasteboardTypeString));
  NSData* data = pb->dataForType(NSTIFFPboardType);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->length(), sizeof bytes);
  EXPECT_EQ(std::string(static_cast<const char*>(data->bytes()), data->length()), std::string(bytes, 4));
  // Five characters, but é takes two bytes in UTF-8, so the data length checked next is 6 with no
  // terminator counted.
  EXPECT_EQ(pb->stringForType(NSPasteboardTypeString)->utf8(), "héllo");
  // A string reads as its UTF-8 bytes.
  EXPECT_EQ(pb->dataForType(NSPasteboardTypeString)->length(), 6u);
  // A type written without being declared is declared by writing it.
  ASSERT_TRUE(pb->setData(NSData::dataWithBytes(bytes, 1), NSPasteboardTypePNG));
  EXPECT_EQ(pb->types()->count(), 3u);
  // The unknown type comes first in the list and is passed over in favour of one that has data.
  EXPECT_TRUE(pb->availableTypeFromArray(NSArray::arrayWithObjects({CFSTR("x"), NSPasteboardTypePNG}))
                  ->isEqualToString(NSPasteboardTypePNG));
  EXPECT_FALSE(pb->setData(nullptr, NSPasteboardTypePNG));
  EXPECT_FALSE(pb->setString(CFSTR("x"), nullptr));
  // Neither the successful writes nor the two refused ones moved the count.
  EXPECT_EQ(pb->changeCount(), before + 1);

  EXPECT_EQ(pb->clearContents(), before + 2);
  EXPECT_EQ(pb->types()->count(), 0u);
  EXPECT_EQ(pb->stringForType(NSPasteboardTypeString), nullptr);
}

// Four threads share one pasteboard, and each writes 200 values under a type of its own, reading
// each one back at once. No other thread writes that type, so thread 2 must find a value that
// starts with "2-"; a null or a foreign prefix would mean that the threads disturbed each other's
// entries.
TEST_F(PasteboardTest, WritersOnManyThreadsKeepEveryValueWhole) {
  NSPasteboard* pb = Fresh("threads");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([pb, t] {
      // Autorelease pools belong to a thread, so each one opens its own for the strings it
      // formats.
      AutoreleasePoolScope pool;
      NSString* type = NSString::stringWithFormat("qrx.type.%d", t);
      for (int i = 0; i < 200; ++i) {
        pb->setString(NSString::stringWithFormat("%d-%d", t, i), type);
        NSString* back = pb->stringForType(type);
        ASSERT_NE(back, nullptr);
        ASSERT_TRUE(back->hasPrefix(NSString::stringWithFormat("%d-", t)));
      }
    });
  for (auto& th : threads)
    th.join();
  // Read after the joins. The 800 writes used four type names, and writing a type again adds no
  // second entry.
  EXPECT_EQ(pb->types()->count(), 4u);
}

TEST_F(PasteboardTest, ImageTypesListTheImageTypesWithTheirOlderNames) {
  NSArray* types = NSImage::imageUnfilteredPasteboardTypes();
  for (NSString* t :
       {NSPasteboardTypeTIFF, NSPasteboardTypePNG, NSTIFFPboardType, NSPDFPboardType, NSFilenamesPboardType})
    EXPECT_TRUE(types->containsObject(t)) << t->utf8();
  EXPECT_TRUE(NSImage::imagePasteboardTypes()->isEqual(types));
}

// The caution image's bytes in a file type.
NSData* Encoded(NSBitmapImageFileType type) {
  // The cast is unchecked and holds only while the first representation of NSCaution is a bitmap.
  auto* rep = static_cast<NSBitmapImageRep*>(
      NSImage::imageNamed(CFSTR("NSCaution"))->representations()->objectAtIndex(0));
  return rep->representationUsingType(type, nullptr);
}

TEST_F(PasteboardTest, ImageFromTheBestTypeOnThePasteboard) {
  const struct {
    const char* label;
    NSString* type;
    NSBitmapImageFileType fileType;
  } cases[] = {
      {"TIFF", NSPasteboardTypeTIFF, NSTIFFFileType},
      {"older TIFF name", NSTIFFPboardType, NSTIFFFileType},
      {"PNG", NSPasteboardTypePNG, NSPNGFileType},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each row reuses the same name, so without the clearing in Fresh the previous row's image
    // would make the next check fail.
    NSPasteboard* pb = Fresh("image");
    EXPECT_FALSE(NSImage::canInitWithPasteboard(pb));
    pb->setString(CFSTR("not an image"), NSPasteboardTypeString);
    EXPECT_FALSE(NSImage::canInitWithPasteboard(pb));
    // The string written earlier stays on the pasteboard, so the image type has to be found beside
    // it.
    pb->setData(Encoded(c.fileType), c.type);
    EXPECT_TRUE(NSImage::canInitWithPasteboard(pb));
    NSRef<NSImage> image = NSRef<NSImage>::adopt(NSImage::alloc()->initWithPasteboard(pb));
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->isValid());
    EXPECT_NEAR(image->size().width, 32, 0.01);
    // Upright: the triangle's wide base is at the bottom.
    NSImageRep* rep = static_cast<NSImageRep*>(image->representations()->objectAtIndex(0));
    // Index 3 is alpha. Near the left edge, row 28 crosses the base and is opaque while row 3 lies
    // outside the triangle, so an upside-down image would swap the two results.
    EXPECT_EQ(PixelAt(rep, 3, 28)[3], 255u);
    EXPECT_EQ(PixelAt(rep, 3, 3)[3], 0u);
  }
}

TEST_F(PasteboardTest, ImageFromAFileNameAndNotFromBytesThatAreNoImage) {
  NSPasteboard* pb = Fresh("files");
  const std::string path = ::testing::TempDir() + "qrx_pasteboard_" + std::to_string(::getpid()) + ".png";
  ASSERT_TRUE(Encoded(NSPNGFileType)->writeToFile(NSString::stringWithUTF8String(path.c_str()), true));
  const std::string junk = path + ".txt";
  ASSERT_TRUE(
      NSData::dataWithBytes("junk", 4)->writeToFile(NSString::stringWithUTF8String(junk.c_str()), true));
  // Two candidates have to be passed over: junk under the TIFF type, then the text file listed
  // first. Only the PNG path, last in the list, can give the image.
  pb->setData(NSData::dataWithBytes("junk", 4), NSPasteboardTypeTIFF);
  pb->setPropertyList(NSArray::arrayWithObjects({NSString::stringWithUTF8String(junk.c_str()),
                                                 NSString::stringWithUTF8String(path.c_str())}),
                      NSFilenamesPboardType);
  EXPECT_TRUE(NSImage::canInitWithPasteboard(pb));
  NSRef<NSImage> image = NSRef<NSImage>::adopt(NSImage::alloc()->initWithPasteboard(pb));
  ASSERT_NE(image, nullptr);
  EXPECT_NEAR(image->size().width, 32, 0.01);

  pb->clearContents();
  pb->setData(NSData::dataWithBytes("junk", 4), NSPasteboardTypeTIFF);
  // The same junk with no file names to fall back on is refused by the check and by the
  // initialiser alike.
  EXPECT_FALSE(NSImage::canInitWithPasteboard(pb));
  EXPECT_EQ(NSImage::alloc()->initWithPasteboard(pb), nullptr);
  EXPECT_EQ(NSImage::alloc()->initWithPasteboard(nullptr), nullptr);
  std::remove(path.c_str());
  std::remove(junk.c_str());
}

}  // namespace
}  // namespace servicestest
