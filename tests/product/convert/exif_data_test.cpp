// The EXIFData property of NSImageQRX, through the loaded plugin.
#include <host/testing/HostTest.h>

#include <AppKit/NSBitmapImageRep.h>
#include <AppKit/NSImage.h>
#include <Foundation/NSAutoreleasePool.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSLog.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>

#include <map>
#include <optional>
#include <span>
#include <string>

namespace {

// Encodes small images natively, hands their bytes to the loaded plugin as a memory block, and
// reads EXIFData back through the host or by a native message. The fixture resets the host and
// loads the companion before the image plugin for each test. Its pool opens before the host is set
// up and closes after the host is torn down, so objects autoreleased in between last as long as
// the host does.
class EXIFDataTest : public host::testing::HostTest {
 protected:
  void SetUp() override {
    platform::SetLogToStandardError(false);
    pool_.emplace();
    HostTest::SetUp();
    ASSERT_TRUE(host().reset());
    for (const char* plugin : {"QRXCompanion", "NSImageQRX"}) {
      const host::LoadResult loaded =
          host().loadPlugin(host::testing::ModulePath(plugin), {.freshCopy = true});
      ASSERT_TRUE(loaded.ok) << loaded.error;
    }
  }
  void TearDown() override {
    HostTest::TearDown();
    pool_.reset();
  }

  // An 8 x 8 image encoded with the options.
  static std::vector<std::uint8_t> Encoded(NSBitmapImageFileType type, NSDictionary* options) {
    // The bytes are copied into the vector before this pool closes, so the result does not depend
    // on the native data object.
    AutoreleasePoolScope pool;
    // Null planes make the bitmap allocate its own pixels, and the two final zeros let it work out
    // the bytes per row and bits per pixel from 8 bits times 4 samples.
    NSRef<NSBitmapImageRep> bitmap =
        NSRef<NSBitmapImageRep>::adopt(NSBitmapImageRep::alloc()->initWithBitmapDataPlanes(
            nullptr, 8, 8, 8, 4, true, false, NSDeviceRGBColorSpace, NSAlphaNonpremultipliedBitmapFormat, 0,
            0));
    NSData* data = bitmap->representationUsingType(type, options);
    // An encoding that fails gives an empty vector, not an error of its own.
    if (!data) return {};
    const auto* bytes = static_cast<const std::uint8_t*>(data->bytes());
    return std::vector<std::uint8_t>(bytes, bytes + data->length());
  }

  host::Value Image(const std::vector<std::uint8_t>& bytes) {
    const host::Value block(host().memoryBlock(std::span<const std::uint8_t>(bytes)));
    const host::CallResult image =
        host().callShared("NSImageQRX", "imageWithData(data as memoryblock) as NSImageQRX", {block});
    // A failure is recorded here but does not stop the caller, which still receives the value.
    EXPECT_TRUE(image.ok() && !image.raised() && !image.value().isNil()) << image.describe();
    return image.value();
  }

 private:
  std::optional<AutoreleasePoolScope> pool_;
};

TEST_F(EXIFDataTest, JPEGWithEXIFGivesAHostDictionaryOfItsTags) {
  NSMutableDictionary* exif = NSMutableDictionary::dictionary();
  exif->setObject(NSNumber::numberWithDouble(1.0 / 60), CFSTR("ExposureTime"));
  exif->setObject(CFSTR("2020:02:02 10:11:12"), CFSTR("DateTimeOriginal"));
  // The tags form a dictionary of their own, nested in the encoder's options under the EXIF key.
  const host::Value image =
      Image(Encoded(NSJPEGFileType, NSDictionary::dictionaryWithObject(exif, NSImageEXIFData)));

  const host::CallResult result = host().get(image, "EXIFData");
  ASSERT_TRUE(result.ok() && !result.raised()) << result.describe();
  ASSERT_EQ(host().className(result.value()), "Dictionary");
  std::map<std::string, host::Value> entries;
  // Keys and values arrive boxed, so both are unboxed before they are stored and compared.
  for (const auto& [key, value] : host().entries(result.value()))
    entries.emplace(host().unbox(key).asString(), host().unbox(value));
  // Checked first because operator[] on a map would insert an empty value for a missing tag.
  ASSERT_TRUE(entries.count("ExposureTime"));
  // EXIF stores an exposure time as a ratio of integers, so the value is compared with a
  // tolerance.
  EXPECT_NEAR(entries["ExposureTime"].asDouble(), 1.0 / 60, 1e-6);
  ASSERT_TRUE(entries.count("DateTimeOriginal"));
  EXPECT_EQ(entries["DateTimeOriginal"].asString(), "2020:02:02 10:11:12");
}

TEST_F(EXIFDataTest, ImagesWithoutEXIFGiveNil) {
  const host::Value image = Image(Encoded(NSPNGFileType, nullptr));
  const host::CallResult result = host().get(image, "EXIFData");
  ASSERT_TRUE(result.ok() && !result.raised()) << result.describe();
  EXPECT_TRUE(result.value().isNil());

  // An image constructed without any data also has to answer nil and not raise.
  const host::CallResult empty = host().construct("NSImageQRX");
  ASSERT_TRUE(empty.ok()) << empty.describe();
  const host::CallResult none = host().get(empty.value(), "EXIFData");
  ASSERT_TRUE(none.ok() && !none.raised()) << none.describe();
  EXPECT_TRUE(none.value().isNil());
}

// Like the rest of the category, EXIFData is entered into the native image
// class, so that asking whether an image answers it is right, and a
// message sent by name reaches it.
TEST_F(EXIFDataTest, TheNativeImageClassAnswersEXIFData) {
  NSMutableDictionary* exif = NSMutableDictionary::dictionary();
  exif->setObject(CFSTR("2021:03:04 05:06:07"), CFSTR("DateTimeOriginal"));
  const host::Value image =
      Image(Encoded(NSJPEGFileType, NSDictionary::dictionaryWithObject(exif, NSImageEXIFData)));
  const host::CallResult handle = host().get(image, "Handle");
  ASSERT_TRUE(handle.ok()) << handle.describe();
  // The handle is the native pointer as an integer. No reference is taken here, so the host value
  // has to stay in scope while the pointer is used.
  auto* native = reinterpret_cast<NSImage*>(handle.value().asInt64());
  ASSERT_TRUE(native->respondsToSelector("EXIFData"));
  IMP imp = NSImage::classObject()->instanceMethod("EXIFData");
  ASSERT_NE(imp, nullptr);
  // An IMP is a plain function, so the receiver and selector are passed by hand and the cast has
  // to match the method's real signature.
  auto* answer = reinterpret_cast<NSDictionary* (*)(void*, SEL)>(imp)(native, "EXIFData");
  ASSERT_NE(answer, nullptr);
  // Sent through objc_send so that a missing tag, which gives null, answers false and fails the
  // check instead of crashing.
  EXPECT_TRUE(objc_send(answer->objectForKey(CFSTR("DateTimeOriginal")), &NSObject::isEqual,
                        static_cast<NSObject*>(CFSTR("2021:03:04 05:06:07"))));
}

}  // namespace
