// Colour management through the plugin: an image whose file says its pixels
// are linear draws into a derived image as sRGB, and the derived image's
// encoding says sRGB; an untagged image is left as it is.
#include "PluginTest.h"

#include <AppKit/NSBitmapImageRep.h>
#include <CoreGraphics/CGColorSpace.h>
#include <Foundation/NSDictionary.h>

#include <cstring>

namespace qrxtest {
namespace {

constexpr const char* kScale2 = "imageByScalingToSize(width as double, height as double) as NSImageQRX";

class ColourTest : public PluginTest {
 protected:
  // The profile is autoreleased and stays valid until pool_ goes, after the test body.
  NSData* IccOf(CFStringRef name) {
    NSRef<CGColorSpace> space = NSRef<CGColorSpace>::adopt(CGColorSpaceCreateWithName(name));
    return CGColorSpaceCopyICCData(space.get())->autorelease();
  }
  // A 4 x 4 PNG of grey 0x80, with the profile when given.
  std::vector<std::uint8_t> GreyPng(NSData* profile) {
    // Eight bits, three samples, no alpha. The row length is passed as 0, which leaves it to the
    // representation, so the fill below asks for bytesPerRow() rather than assuming 12.
    NSRef<NSBitmapImageRep> rep =
        NSRef<NSBitmapImageRep>::adopt(NSBitmapImageRep::alloc()->initWithBitmapDataPlanes(
            nullptr, 4, 4, 8, 3, false, false, NSDeviceRGBColorSpace, 0, 0));
    std::memset(rep->bitmapData(), 0x80, size_t(rep->bytesPerRow() * 4));
    NSDictionary* properties = nullptr;
    if (profile) {
      const id keys[] = {NSImageColorSyncProfileData};
      const id values[] = {profile};
      properties = NSDictionary::dictionaryWithObjects(values, keys, 1);
    }
    NSData* png = rep->representationUsingType(NSPNGFileType, properties);
    const auto* bytes = static_cast<const std::uint8_t*>(png->bytes());
    return {bytes, bytes + png->length()};
  }
  NSBitmapImageRep* Read(const std::vector<std::uint8_t>& bytes) {
    return NSBitmapImageRep::imageRepWithData(NSData::dataWithBytes(bytes.data(), bytes.size()));
  }
  // A fixture member, so the autoreleased profiles and representations outlive the whole test
  // body.
  AutoreleasePoolScope pool_;
};

TEST_F(ColourTest, ALinearImageScalesIntoSrgbAndSaysSo) {
  struct Case {
    const char* what;
    NSData* profile;
    unsigned grey;
  };
  // Linear 0x80 is 128 / 255 = 0.502. The sRGB curve gives 1.055 * 0.502^(1/2.4) - 0.055 = 0.737,
  // times 255 is 188, or 0xBC. Untagged pixels must keep their 0x80.
  const Case cases[] = {
      {"linear", IccOf(kCGColorSpaceGenericRGBLinear), 0xBC},
      {"untagged", nullptr, 0x80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const host::CallResult made = host().construct("NSImageQRX", {4.0, 4.0});
    ASSERT_TRUE(made.ok() && !made.raised()) << made.describe();
    const host::CallResult loaded =
        Call(made.value(), "initWithData(data as memoryblock) as boolean", {Block(GreyPng(c.profile))});
    ASSERT_TRUE(loaded.ok() && loaded.value().asBool()) << loaded.describe();
    // The size stays 4 x 4 and the grey is uniform, so scaling cannot alter a sample; a different
    // value must come from colour conversion.
    const host::CallResult scaled = Call(made.value(), kScale2, {4.0, 4.0});
    ASSERT_TRUE(scaled.ok() && !scaled.raised()) << scaled.describe();
    NSBitmapImageRep* back = Read(BytesOf(Call(scaled.value(), "PNGRepresentation as Memoryblock").value()));
    ASSERT_NE(back, nullptr);
    NSUInteger samples[5] = {};
    // The picture is grey, so the first sample of one inner pixel stands for the rest. The
    // tolerance of 1 allows for rounding.
    back->getPixel(samples, 2, 2);
    EXPECT_NEAR(double(samples[0]), c.grey, 1);
    auto* written = objc_cast<NSData>(back->valueForProperty(NSImageColorSyncProfileData));
    if (c.profile) {
      ASSERT_NE(written, nullptr);
      // Compares the profile bytes with those of sRGB: still carrying the linear profile over
      // converted pixels would make viewers convert twice.
      EXPECT_TRUE(written->isEqual(IccOf(kCGColorSpaceSRGB)));
    } else {
      EXPECT_EQ(written, nullptr);
    }
  }
}

}  // namespace
}  // namespace qrxtest
