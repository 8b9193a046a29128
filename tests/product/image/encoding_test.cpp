// Encoded representations, direct and threaded.
#include "PluginTest.h"

#include <AppKit/NSBitmapImageRep.h>
#include <Foundation/NSData.h>
#include <Foundation/NSNumber.h>

#include <unistd.h>

#include <cstdio>
#include <string>

namespace qrxtest {
namespace {

using EncodingTest = PluginTest;

// One encoding to test in both forms. The direct and threaded members take the same parameters, so
// a single argument list serves both. A tiffCompression of 0 means there is no tag to check, as
// for the formats other than TIFF.
struct Encoder {
  const char* name;
  const char* direct;
  const char* threaded;
  std::vector<host::Value> args;
  int tiffCompression = 0;  // the compression tag a TIFF encoding must carry
};

// The plain TIFF row expects tag 1, so the default must be uncompressed, while the LZW row passes
// 5 and expects 5 back.
std::vector<Encoder> Encoders() {
  return {
      {"GIF", "GIFRepresentation as Memoryblock", "GIFRepresentationMT as Memoryblock", {}},
      {"BMP", "BMPRepresentation as Memoryblock", "BMPRepresentationMT as Memoryblock", {}},
      {"PNG", "PNGRepresentation as Memoryblock", "PNGRepresentationMT as Memoryblock", {}},
      {"JPEG", "JPEGRepresentation as Memoryblock", "JPEGRepresentationMT as Memoryblock", {}},
      {"JPEG 0.3",
       "JPEGRepresentationWithCompressionFactor(factor as double) as Memoryblock",
       "JPEGRepresentationWithCompressionFactorMT(factor as double) as Memoryblock",
       {0.3}},
      {"TIFF", "TIFFRepresentation as Memoryblock", "TIFFRepresentationMT as Memoryblock", {}, 1},
      {"TIFF LZW",
       "TIFFRepresentationUsingCompression(comp as integer, factor as double) as Memoryblock",
       "TIFFRepresentationUsingCompressionMT(comp as integer, factor as double) as Memoryblock",
       {host::Value::integer(5), 0.0},
       5},
  };
}

// The first pixel of a row (0 is the top) of encoded bytes, as RGBA.
std::vector<unsigned> PixelOf(const std::vector<std::uint8_t>& bytes, int row) {
  // The decoded bitmap is autoreleased and ends with this pool; only the copied sample numbers
  // leave the function.
  AutoreleasePoolScope pool;
  NSBitmapImageRep* bitmap =
      NSBitmapImageRep::imageRepWithData(NSData::dataWithBytes(bytes.data(), bytes.size()));
  // Bytes that do not decode give an empty vector, so callers check the size before they index
  // into it.
  if (!bitmap) return {};
  NSUInteger samples[5] = {};
  bitmap->getPixel(samples, 0, row);
  const NSInteger count = bitmap->samplesPerPixel();
  // Takes as many entries as the bitmap has samples, then adds a full alpha where there is none.
  // Opaque RGB gives 3 + 1 = 4 entries and opaque grey 1 + 1 = 2, so a size check also notices
  // lost colour.
  std::vector<unsigned> rgba(samples, samples + count);
  if (!bitmap->hasAlpha()) rgba.push_back(255);
  return rgba;
}

TEST_F(EncodingTest, ThreadedFormsGiveTheSameBytesAsTheDirectOnes) {
  const host::Value image = LoadedImage();
  for (const Encoder& e : Encoders()) {
    SCOPED_TRACE(e.name);
    const host::CallResult direct = Call(image, e.direct, e.args);
    const host::CallResult threaded = Call(image, e.threaded, e.args);
    ASSERT_TRUE(direct.ok() && !direct.raised()) << direct.describe();
    ASSERT_TRUE(threaded.ok() && !threaded.raised()) << threaded.describe();
    const std::vector<std::uint8_t> bytes = BytesOf(direct.value());
    ASSERT_FALSE(bytes.empty());
    // Comparing whole encodings works only while an encoder gives identical bytes for identical
    // input; anything that varies by run or thread would fail here.
    EXPECT_EQ(BytesOf(threaded.value()), bytes);
    // Every encoding reads back as the picture it came from.
    const std::vector<unsigned> top = PixelOf(bytes, 0);
    ASSERT_GE(top.size(), 3u);
    // Wide limits for a red pixel, since the same check serves the lossless formats and JPEG at
    // factor 0.3.
    EXPECT_GT(top[0], 200u);
    EXPECT_LT(top[1], 60u);
    // Decodes the bytes a second time because the bitmap PixelOf read went away with its own pool.
    if (e.tiffCompression) {
      AutoreleasePoolScope pool;
      NSBitmapImageRep* back =
          NSBitmapImageRep::imageRepWithData(NSData::dataWithBytes(bytes.data(), bytes.size()));
      ASSERT_NE(back, nullptr);
      auto* tag = objc_cast<NSNumber>(back->valueForProperty(NSImageCompressionMethod));
      ASSERT_NE(tag, nullptr);
      EXPECT_EQ(tag->integerValue(), e.tiffCompression);
    }
  }
}

TEST_F(EncodingTest, JPEGDefaultsToFactorPointEight) {
  const host::Value image = LoadedImage();
  const std::vector<std::uint8_t> plain = BytesOf(Call(image, "JPEGRepresentation as Memoryblock").value());
  EXPECT_EQ(
      BytesOf(Call(image, "JPEGRepresentationWithCompressionFactor(factor as double) as Memoryblock", {0.8})
                  .value()),
      plain);
  // Shows that the factor has an effect. If it were ignored, the comparison with 0.8 above would
  // hold for any default.
  EXPECT_NE(
      BytesOf(Call(image, "JPEGRepresentationWithCompressionFactor(factor as double) as Memoryblock", {0.1})
                  .value()),
      plain);
}

TEST_F(EncodingTest, TransparencyBecomesWhiteInJPEGAndBMPAndStaysInPNG) {
  const host::Value image = LoadedImage(4, /*transparentBottom=*/true);
  // PixelOf counts rows from the top, so the last index is the transparent bottom row.
  const int bottom = kTestHeight - 1;
  for (const char* opaque : {"JPEGRepresentation as Memoryblock", "BMPRepresentation as Memoryblock",
                             "JPEGRepresentationMT as Memoryblock", "BMPRepresentationMT as Memoryblock"}) {
    SCOPED_TRACE(opaque);
    const std::vector<unsigned> pixel = PixelOf(BytesOf(Call(image, opaque).value()), bottom);
    ASSERT_EQ(pixel.size(), 4u);
    EXPECT_GT(pixel[0], 240u);
    EXPECT_GT(pixel[1], 240u);
    EXPECT_GT(pixel[2], 240u);
    // Holds whether the format has no alpha, where PixelOf adds the 255, or stores one, which must
    // then be full.
    EXPECT_EQ(pixel[3], 255u);
  }
  const std::vector<unsigned> png =
      PixelOf(BytesOf(Call(image, "PNGRepresentation as Memoryblock").value()), bottom);
  ASSERT_EQ(png.size(), 4u);
  // Only alpha is compared, because the colour stored under a fully transparent pixel has no
  // visible meaning.
  EXPECT_EQ(png[3], 0u);
}

TEST_F(EncodingTest, OpaqueBitmapIsEncodedAsItIs) {
  // An image whose first representation is a bitmap without alpha.
  const host::Value image = LoadedImage(3, /*transparentBottom=*/false);
  const std::vector<unsigned> bottom =
      PixelOf(BytesOf(Call(image, "BMPRepresentation as Memoryblock").value()), kTestHeight - 1);
  ASSERT_EQ(bottom.size(), 4u);
  EXPECT_GT(bottom[2], 200u);  // blue, as loaded
}

TEST_F(EncodingTest, EmptySizeImageGivesNilFromTheGIFEncoders) {
  // One side of zero is enough to make the size empty; the height of 5 is usable by itself.
  const host::CallResult made = host().construct("NSImageQRX", {0.0, 5.0});
  ASSERT_TRUE(made.ok() && !made.raised()) << made.describe();
  for (const char* gif : {"GIFRepresentation as Memoryblock", "GIFRepresentationMT as Memoryblock"}) {
    SCOPED_TRACE(gif);
    const host::CallResult result = Call(made.value(), gif);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_FALSE(result.raised()) << result.describe();
    EXPECT_TRUE(result.value().isNil());
  }
}

TEST_F(EncodingTest, ObjectWithoutImageOrRepresentationsGivesNil) {
  // Three bytes that are no image format: construction still gives an object to call, and every
  // encoder must answer nil on it.
  const host::CallResult empty = host().construct("NSImageQRX", {Block({1, 2, 3})});  // holds nothing
  const host::CallResult sized = host().construct("NSImageQRX", {10.0, 10.0});        // no representation
  for (const host::CallResult* object : {&empty, &sized}) {
    for (const Encoder& e : Encoders()) {
      SCOPED_TRACE(e.name);
      for (const char* member : {e.direct, e.threaded}) {
        const host::CallResult result = Call(object->value(), member, e.args);
        ASSERT_TRUE(result.ok()) << result.error();
        EXPECT_FALSE(result.raised()) << member << ": " << result.describe();
        // The prefix matches both TIFF rows. For the sized image without representations those two
        // need only return without raising, so their value is left open; the other formats must
        // give nil.
        if (object == &empty || std::string_view(e.name).substr(0, 3) != "TIF") {
          EXPECT_TRUE(result.value().isNil()) << member;
        }
      }
    }
  }
}

TEST_F(EncodingTest, NativeExceptionWhileEncoding) {
  // A representation that raises when drawn: the opaque encoders draw it.
  const host::Value image = ImageRaisingWhenDrawn();
  ASSERT_FALSE(image.isNil());

  // On the worker: logged, nil.
  const host::CallResult threaded = Call(image, "JPEGRepresentationMT as Memoryblock");
  ASSERT_TRUE(threaded.ok()) << threaded.error();
  EXPECT_FALSE(threaded.raised());
  EXPECT_TRUE(threaded.value().isNil());
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"the probe refuses to be drawn"});
  // Shows that the drawing really took place on the worker, not on the calling thread.
  EXPECT_EQ(ProbeThreadName(), "NSImageCompress");

  // On the calling thread: logged with its name and raised through the companion.
  const host::CallResult direct = Call(image, "JPEGRepresentation as Memoryblock");
  ASSERT_TRUE(direct.ok()) << direct.error();
  EXPECT_TRUE(direct.value().isNil());
  // This form of the log line carries the exception's name and info as well as its reason, where
  // the worker logs the reason alone. The list must hold this one line, with nothing left from the
  // threaded call.
  EXPECT_EQ(TakeLog(),
            std::vector<std::string>{"A NSGenericException: the probe refuses to be drawn, Info: (null)"});
  // Raising in the host depends on the companion plugin. Without it the caller gets nil and the
  // log line, and no exception.
  if (CompanionPresent()) {
    ASSERT_TRUE(direct.raised());
    EXPECT_EQ(direct.exception()->message, "the probe refuses to be drawn");
  } else {
    EXPECT_FALSE(direct.raised());
  }
}

TEST_F(EncodingTest, BlockTheHostCannotGiveRaisesOutOfMemory) {
  // The process id keeps test processes running at the same time from sharing, or removing, each
  // other's file.
  const std::string path = "/tmp/qrx_oom_" + std::to_string(::getpid()) + ".png";
  {
    const std::vector<std::uint8_t> png = TestImage(4);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(png.data(), 1, png.size(), file);
    std::fclose(file);
  }
  // A host may report a failed allocation by a null block or by throwing; both must end in the
  // same exception with the same message.
  for (host::AllocationFailure failure :
       {host::AllocationFailure::ReturnNull, host::AllocationFailure::ThrowBadAlloc}) {
    SCOPED_TRACE(static_cast<int>(failure));
    host::Config config;
    // The path is about 24 characters: 13 before the process id, up to 7 for it, and 4 for the
    // extension. The image is loaded by path because a block holding the PNG would itself pass the
    // limit.
    config.allocationLimit = 64;  // the path fits, no encoding of the image does
    config.allocationFailure = failure;
    ASSERT_TRUE(Load(config).ok);
    const host::CallResult image = Shared("imageWithContentsOfPath(path as string) as NSImageQRX", {path});
    ASSERT_TRUE(image.ok() && !image.value().isNil()) << image.describe();
    // Asks the native image directly, which needs no host block, to learn the exact byte count the
    // message must name.
    const NSUInteger size = ImageOf(image.value())->TIFFRepresentation()->length();
    ASSERT_GT(size, 64u);
    const std::string message =
        "Failed to allocate a memoryblock with " + std::to_string(size) + " bytes in size.";
    // The threaded form must raise in the caller too, not just log and give nil as it does for an
    // exception on the worker.
    for (const char* member : {"TIFFRepresentation as Memoryblock", "TIFFRepresentationMT as Memoryblock"}) {
      SCOPED_TRACE(member);
      ExpectRaised(Call(image.value(), member), "OutOfMemoryException", message.c_str());
    }
  }
  std::remove(path.c_str());
}

}  // namespace
}  // namespace qrxtest
