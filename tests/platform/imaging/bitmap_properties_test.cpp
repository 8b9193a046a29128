// Bitmap properties: GIF frames and loops, the EXIF dictionary, PNG gamma
// and interlacing, stored values and the key texts.
#include <Foundation/NSArray.h>
#include <Foundation/NSNumber.h>

#include <fstream>
#include <iterator>

#include "imaging_fixtures.h"

namespace imaging::test {
namespace {

class BitmapPropertiesTest : public ImagingTest {};

// The result is null when the property is absent or not a number, so a test that calls a method on
// it relies on the property being there.
NSNumber* number(NSBitmapImageRep* rep, NSString* key) {
  return objc_cast<NSNumber>(rep->valueForProperty(key));
}

TEST_F(BitmapPropertiesTest, KeysHaveCocoasTexts) {
  // These are the addresses of the key constants, paired by position with the texts below. A new
  // key needs its text at the same index.
  NSString* const* keys[] = {&NSImageCompressionMethod,
                             &NSImageCompressionFactor,
                             &NSImageDitherTransparency,
                             &NSImageRGBColorTable,
                             &NSImageInterlaced,
                             &NSImageColorSyncProfileData,
                             &NSImageFrameCount,
                             &NSImageCurrentFrame,
                             &NSImageCurrentFrameDuration,
                             &NSImageLoopCount,
                             &NSImageGamma,
                             &NSImageProgressive,
                             &NSImageEXIFData,
                             &NSImageFallbackBackgroundColor};
  const char* texts[] = {"NSImageCompressionMethod",
                         "NSImageCompressionFactor",
                         "NSImageDitherTransparency",
                         "NSImageRGBColorTable",
                         "NSImageInterlaced",
                         "NSImageColorSyncProfileData",
                         "NSImageFrameCount",
                         "NSImageCurrentFrame",
                         "NSImageCurrentFrameDuration",
                         "NSImageLoopCount",
                         "NSImageGamma",
                         "NSImageProgressive",
                         "NSImageEXIFData",
                         "NSImageFallbackBackgroundColor"};
  // The bound comes from the keys alone, so a shorter list of texts would be read past its end.
  for (size_t i = 0; i < std::size(keys); ++i)
    EXPECT_STREQ((*keys[i])->UTF8String(), texts[i]);
}

// Three frames: red, green, blue squares, the second with a transparent
// corner, 0.1, 0.2 and 0.3 s, looping twice.
codecs::Bytes animatedGif() {
  // If the file cannot be opened the result is empty, which the frame test checks before it goes
  // on.
  std::ifstream in(fixturePath("animated.gif"), std::ios::binary);
  return codecs::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(BitmapPropertiesTest, GifFramesAreSelectedThroughTheCurrentFrame) {
  codecs::Bytes gif = animatedGif();
  ASSERT_FALSE(gif.empty());
  // The expected values are taken from the codec layer instead of being written out here, so the
  // test checks that the representation passes them on faithfully, whatever the fixture holds.
  codecs::Metadata expected;
  {
    codecs::Bitmap b;
    ASSERT_EQ(codecs::decode(gif, b), codecs::Result::ok);
    expected = b.meta;
  }
  // With a single frame the loop below would pass without any switch of frames.
  ASSERT_GT(expected.frameCount, 1u);
  NSBitmapImageRep* rep = NSBitmapImageRep::imageRepWithData(dataOf(gif));
  ASSERT_NE(rep, nullptr);
  ASSERT_NE(number(rep, NSImageFrameCount), nullptr);
  EXPECT_EQ(number(rep, NSImageFrameCount)->unsignedIntValue(), expected.frameCount);
  EXPECT_EQ(number(rep, NSImageLoopCount)->unsignedIntValue(), expected.loopCount);
  EXPECT_EQ(number(rep, NSImageCurrentFrame)->intValue(), 0);
  EXPECT_FLOAT_EQ(number(rep, NSImageCurrentFrameDuration)->floatValue(), float(expected.frameDurations[0]));
  for (uint32_t frame = 0; frame < expected.frameCount; ++frame) {
    SCOPED_TRACE(frame);
    // Setting the property selects the frame; the duration and the pixels read afterwards must
    // belong to it.
    rep->setProperty(NSImageCurrentFrame, NSNumber::numberWithUnsignedInt(frame));
    EXPECT_EQ(number(rep, NSImageCurrentFrame)->unsignedIntValue(), frame);
    EXPECT_FLOAT_EQ(number(rep, NSImageCurrentFrameDuration)->floatValue(),
                    float(expected.frameDurations[frame]));
    codecs::Bitmap b;
    codecs::DecodeOptions options;
    // The same frame is decoded directly by the codec as the reference for the pixels; every third
    // row and column is enough to tell the frames apart.
    options.frame = frame;
    ASSERT_EQ(codecs::decode(gif, b, options), codecs::Result::ok);
    // The bitmap shows that frame, transparency included.
    for (uint32_t y = 0; y < b.height; y += 3)
      for (uint32_t x = 0; x < b.width; x += 3) {
        // The offset counts on four bytes per pixel, red, green, blue and alpha, in the decoded
        // GIF.
        const uint8_t* p = b.row(y) + x * 4;
        RGBA want = {p[0], p[1], p[2], p[3]};
        RGBA got = pixel(rep, int(x), int(y));
        // The colour beneath a fully transparent pixel has no meaning and may differ between the
        // two paths, so just its alpha is compared.
        if (want[3] == 0) {
          ASSERT_EQ(got[3], 0) << x << "," << y;
        } else {
          ASSERT_TRUE(near(got, want, 0)) << x << "," << y;
        }
      }
  }
  // Out of range: the frame stays.
  rep->setProperty(NSImageCurrentFrame, NSNumber::numberWithInt(99));
  EXPECT_EQ(number(rep, NSImageCurrentFrame)->unsignedIntValue(), expected.frameCount - 1);
}

TEST_F(BitmapPropertiesTest, GifTransparencySurvivesEncoding) {
  NSBitmapImageRep* rep =
      NSBitmapImageRep::imageRepWithData(dataOf(encode(halves(16, 8, true), codecs::Format::png)));
  // GIF can mark a pixel as transparent or opaque but nothing between. The source has just those
  // two states, so column 12 of 16 must stay clear and column 2 must keep its exact colour.
  NSData* gif = rep->representationUsingType(
      NSGIFFileType,
      NSDictionary::dictionaryWithObject(NSNumber::numberWithBool(true), NSImageDitherTransparency));
  ASSERT_NE(gif, nullptr);
  NSBitmapImageRep* back = NSBitmapImageRep::imageRepWithData(gif);
  EXPECT_EQ(pixel(back, 12, 2)[3], 0);
  EXPECT_TRUE(near(pixel(back, 2, 2), kTop, 0));
  EXPECT_EQ(number(back, NSImageFrameCount)->intValue(), 1);
  // A colour table given: the pixels take its nearest colours.
  const uint8_t table[] = {255, 255, 255, 0, 0, 0};
  // The table is packed as three bytes per colour, so its six bytes are white and black.
  NSData* twoColour = rep->representationUsingType(
      NSGIFFileType,
      NSDictionary::dictionaryWithObject(NSData::dataWithBytes(table, sizeof table), NSImageRGBColorTable));
  ASSERT_NE(twoColour, nullptr);
  RGBA p = pixel(NSBitmapImageRep::imageRepWithData(twoColour), 2, 2);
  // Either entry is accepted, as the test does not depend on how nearness is measured; a blend or
  // the original colour would mean the table was ignored.
  EXPECT_TRUE(near(p, RGBA{0, 0, 0, 255}, 0) || near(p, RGBA{255, 255, 255, 255}, 0));
}

TEST_F(BitmapPropertiesTest, ExifComesAsCocoasDictionary) {
  NSBitmapImageRep* rep = NSBitmapImageRep::imageRepWithData(dataOf(jpegWithExif(gradient(32, 16), 1)));
  ASSERT_NE(rep, nullptr);
  NSDictionary* exif = objc_cast<NSDictionary>(rep->valueForProperty(NSImageEXIFData));
  ASSERT_NE(exif, nullptr);
  EXPECT_EQ(rep->decodeStats().fullDecodes, 0u);  // the header holds it
  // EXIF keeps such values as fractions, and they must arrive as plain doubles: 1/125 becomes
  // 0.008.
  EXPECT_DOUBLE_EQ(objc_cast<NSNumber>(exif->objectForKey(CFSTR("ExposureTime")))->doubleValue(), 1.0 / 125);
  EXPECT_DOUBLE_EQ(objc_cast<NSNumber>(exif->objectForKey(CFSTR("FNumber")))->doubleValue(), 2.8);
  // The sensitivity is an array in this dictionary even when it holds one number, so it has to be
  // unpacked before it is compared.
  NSArray* iso = objc_cast<NSArray>(exif->objectForKey(CFSTR("ISOSpeedRatings")));
  ASSERT_NE(iso, nullptr);
  EXPECT_EQ(static_cast<NSNumber*>(iso->objectAtIndex(0))->intValue(), 200);
  NSString* date = objc_cast<NSString>(exif->objectForKey(CFSTR("DateTimeOriginal")));
  ASSERT_NE(date, nullptr);
  EXPECT_STREQ(date->UTF8String(), "2013:04:01 12:30:45");
  // Kept when the JPEG is written again.
  NSBitmapImageRep* again =
      NSBitmapImageRep::imageRepWithData(rep->representationUsingType(NSJPEGFileType, nullptr));
  EXPECT_NE(objc_cast<NSDictionary>(again->valueForProperty(NSImageEXIFData)), nullptr);
  // Files without EXIF have none.
  NSBitmapImageRep* plain =
      NSBitmapImageRep::imageRepWithData(dataOf(encode(gradient(8, 8), codecs::Format::png)));
  // The answer for a file without EXIF is null, not an empty dictionary, so callers can test for
  // presence.
  EXPECT_EQ(plain->valueForProperty(NSImageEXIFData), nullptr);
}

// A bitmap decoded whole may let its file go; what still reads the file
// afterwards (EXIF held in it, another frame) must find it, and the pixels,
// their copies and their encodings stay whole.
TEST_F(BitmapPropertiesTest, WhatReadsTheFileStillWorksAfterAWholeDecode) {
  NSBitmapImageRep* withExif = NSBitmapImageRep::imageRepWithData(dataOf(jpegWithExif(gradient(32, 16), 1)));
  ASSERT_NE(withExif, nullptr);
  // The colour is thrown away: the call is made for its side effect, the full decode, which the
  // counter on the next line confirms.
  pixel(withExif, 0, 0);  // decodes
  EXPECT_EQ(withExif->decodeStats().fullDecodes, 1u);
  EXPECT_NE(objc_cast<NSDictionary>(withExif->valueForProperty(NSImageEXIFData)), nullptr);

  NSBitmapImageRep* gif = NSBitmapImageRep::imageRepWithData(dataOf(animatedGif()));
  ASSERT_NE(gif, nullptr);
  const RGBA first = pixel(gif, 0, 0);
  // Frame 0 has been decoded by now, so this selection needs the file's data again.
  gif->setProperty(NSImageCurrentFrame, NSNumber::numberWithInt(1));
  EXPECT_EQ(number(gif, NSImageCurrentFrame)->intValue(), 1);
  pixel(gif, 0, 0);  // the other frame, decoded from the file
  gif->setProperty(NSImageCurrentFrame, NSNumber::numberWithInt(0));
  // Going back must show the first frame as it was, not the pixels left by frame 1.
  EXPECT_TRUE(near(pixel(gif, 0, 0), first, 0));

  NSBitmapImageRep* still =
      NSBitmapImageRep::imageRepWithData(dataOf(encode(gradient(24, 12), codecs::Format::png)));
  ASSERT_NE(still, nullptr);
  // This is the last pixel of a 24 by 12 bitmap, so a decode or copy that stopped early would show
  // here.
  const RGBA corner = pixel(still, 23, 11);
  // A copy comes with a reference for the caller, which is adopted so that it is released with the
  // variable.
  NSRef<NSBitmapImageRep> copy =
      NSRef<NSBitmapImageRep>::adopt(static_cast<NSBitmapImageRep*>(still->copy()));
  EXPECT_TRUE(near(pixel(copy.get(), 23, 11), corner, 0));
  NSBitmapImageRep* again =
      NSBitmapImageRep::imageRepWithData(still->representationUsingType(NSPNGFileType, nullptr));
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(near(pixel(again, 23, 11), corner, 0));
  // Reading a pixel, copying and encoding must all share the one decode; a second would mean that
  // the decoded pixels were dropped or bypassed.
  EXPECT_EQ(still->decodeStats().fullDecodes, 1u);
}

TEST_F(BitmapPropertiesTest, ExifDictionaryGivenToTheJpegWriterIsWritten) {
  NSBitmapImageRep* rep =
      NSBitmapImageRep::imageRepWithData(dataOf(encode(gradient(16, 8), codecs::Format::png)));
  ASSERT_NE(rep, nullptr);
  // The capacity matches the four entries set below: a fraction, an integer, a text and a key that
  // is no EXIF tag.
  NSMutableDictionary* given = NSMutableDictionary::dictionaryWithCapacity(4);
  given->setObject(NSNumber::numberWithDouble(1.0 / 60), CFSTR("ExposureTime"));
  given->setObject(NSNumber::numberWithInt(400), CFSTR("ISOSpeedRatings"));
  given->setObject(CFSTR("2020:02:02 10:11:12"), CFSTR("DateTimeOriginal"));
  given->setObject(CFSTR("not an EXIF tag"), CFSTR("NoSuchTagQRX"));
  // The EXIF dictionary travels as one value inside the dictionary of encoding properties, under
  // its own key.
  NSData* jpeg = rep->representationUsingType(NSJPEGFileType,
                                              NSDictionary::dictionaryWithObject(given, NSImageEXIFData));
  ASSERT_NE(jpeg, nullptr);
  NSDictionary* exif =
      objc_cast<NSDictionary>(NSBitmapImageRep::imageRepWithData(jpeg)->valueForProperty(NSImageEXIFData));
  ASSERT_NE(exif, nullptr);
  // The exposure time is written as a fraction of integers, which may not hit the double exactly,
  // hence the small margin.
  EXPECT_NEAR(objc_cast<NSNumber>(exif->objectForKey(CFSTR("ExposureTime")))->doubleValue(), 1.0 / 60, 1e-6);
  NSObject* iso = exif->objectForKey(CFSTR("ISOSpeedRatings"));
  // The value was given as a bare number but may be read back as an array, so both shapes are
  // accepted and reduced to one number.
  NSNumber* isoNumber = objc_cast<NSArray>(iso)
                            ? objc_cast<NSNumber>(static_cast<NSArray*>(iso)->objectAtIndex(0))
                            : objc_cast<NSNumber>(iso);
  ASSERT_NE(isoNumber, nullptr);
  EXPECT_EQ(isoNumber->intValue(), 400);
  EXPECT_STREQ(objc_cast<NSString>(exif->objectForKey(CFSTR("DateTimeOriginal")))->UTF8String(),
               "2020:02:02 10:11:12");
  // The unknown key must be dropped without making the encode fail or harming the entries beside
  // it.
  EXPECT_EQ(exif->objectForKey(CFSTR("NoSuchTagQRX")), nullptr);
}

TEST_F(BitmapPropertiesTest, PngGammaAndInterlacingAreReadAndWritten) {
  NSBitmapImageRep* rep =
      NSBitmapImageRep::imageRepWithData(dataOf(encode(gradient(20, 20), codecs::Format::png)));
  NSMutableDictionary* options = NSMutableDictionary::dictionary();
  // These options are passed to a single encode and are not set on the representation.
  options->setObject(NSNumber::numberWithBool(true), NSImageInterlaced);
  options->setObject(NSNumber::numberWithFloat(0.45455f), NSImageGamma);
  NSData* png = rep->representationUsingType(NSPNGFileType, options);
  NSBitmapImageRep* back = NSBitmapImageRep::imageRepWithData(png);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(number(back, NSImageInterlaced)->boolValue());
  // PNG stores gamma as an integer, the value times 100000, so 0.45455 becomes 45455; the margin
  // covers that step and the float conversion.
  EXPECT_NEAR(number(back, NSImageGamma)->floatValue(), 0.45455f, 1e-4);
  // The source was written without interlacing, and encoding it with the option must not alter
  // what it reports about itself.
  EXPECT_FALSE(number(rep, NSImageInterlaced)->boolValue());
}

TEST_F(BitmapPropertiesTest, StoredValuesComeBackAndDriveEncoding) {
  NSBitmapImageRep* rep =
      NSBitmapImageRep::imageRepWithData(dataOf(encode(gradient(40, 40), codecs::Format::png)));
  EXPECT_EQ(rep->valueForProperty(NSImageCompressionFactor), nullptr);
  // This encode runs before any factor is stored, so its length is the measure for the smaller one
  // below.
  NSData* best = rep->representationUsingType(NSJPEGFileType, nullptr);
  rep->setProperty(NSImageCompressionFactor, NSNumber::numberWithFloat(0.1f));
  EXPECT_FLOAT_EQ(number(rep, NSImageCompressionFactor)->floatValue(), 0.1f);
  // Again no properties are passed; the stored factor of 0.1 is what must make this file shorter.
  NSData* small = rep->representationUsingType(NSJPEGFileType, nullptr);
  EXPECT_LT(small->length(), best->length());
  // Setting null removes the stored value, and the key then answers as it did before it was first
  // set. A null key and an unknown one also give null instead of raising.
  rep->setProperty(NSImageCompressionFactor, nullptr);
  EXPECT_EQ(rep->valueForProperty(NSImageCompressionFactor), nullptr);
  EXPECT_EQ(rep->valueForProperty(nullptr), nullptr);
  EXPECT_EQ(rep->valueForProperty(CFSTR("NoSuchKey")), nullptr);
}

}  // namespace
}  // namespace imaging::test
