// Desktop pictures: bitmap contexts in each pixel format, their sizes and
// properties, the bytes in memory, the alpha pictures of New Picture(w, h)
// and the version that offers that constructor, and the Core Graphics image
// of a picture.
#include "PictureTest.h"

namespace {

using host::RGBA;
using host::Value;
using namespace picture_test;

// Three different channel values, so that any swap of channels shows.
constexpr RGBA kOrange{200, 100, 50, 255};

// Bytes of the colour in memory for a format whose alpha (or skipped byte)
// comes first or last.
Bytes Laid(std::uint32_t format, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  // The numbers are Core Graphics alpha-info values, and the even ones put the extra byte first.
  // Orange is laid out as 255, 200, 100, 50 in format 6 and as 200, 100, 50, 255 in format 5.
  const bool first = format == 2 || format == 4 || format == 6;
  return first ? Bytes{a, r, g, b} : Bytes{r, g, b, a};
}

// The parameter is the pixel format, so each test runs once for every layout an opaque picture can
// be configured with here.
class OpaquePictureTest : public PictureTest, public ::testing::WithParamInterface<std::uint32_t> {
 protected:
  void SetUp() override { Configure({.desktopPictureFormat = GetParam()}); }
};

TEST_P(OpaquePictureTest, IsABitmapContextOfTheConfiguredFormat) {
  host::ObjectRef p = NewPicture(5, 4);
  ASSERT_TRUE(p);
  auto facts = host::InspectPicture(p.get());
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->store, host::PictureStore::BitmapContext);
  EXPECT_EQ(facts->format, GetParam());
  // Formats 1 to 4 do carry an alpha byte, yet a picture made by newPicture still reports no alpha
  // channel.
  EXPECT_FALSE(facts->hasAlphaChannel);

  std::int32_t width = 0, height = 0;
  // Starts at 1 so that the 0 below must come from the getter.
  std::uint8_t alpha = 1;
  EXPECT_TRUE(calls.getInt(p.get(), "Width", &width));
  EXPECT_TRUE(calls.getInt(p.get(), "Height", &height));
  EXPECT_TRUE(calls.getBool(p.get(), "HasAlphaChannel", &alpha));
  EXPECT_EQ(width, 5);
  EXPECT_EQ(height, 4);
  EXPECT_EQ(alpha, 0);

  host::REALpictureDescription d{};
  ASSERT_TRUE(calls.lockOfType(p.get(), &d, host::kPictureTypeBitmapContext));
  EXPECT_EQ(d.pictureType, 8u);
  auto context = static_cast<CGContextRef>(d.data);
  ASSERT_TRUE(context);
  EXPECT_EQ(d.width, 5u);
  EXPECT_EQ(d.height, 4u);
  EXPECT_EQ(CGBitmapContextGetWidth(context), 5u);
  EXPECT_EQ(CGBitmapContextGetHeight(context), 4u);
  EXPECT_EQ(CGBitmapContextGetBitsPerPixel(context), 32u);
  // The low three bits are enough to hold the formats 1 to 6.
  EXPECT_EQ(CGBitmapContextGetAlphaInfo(context) & 7, GetParam());
  calls.unlock(p.get());
}

TEST_P(OpaquePictureTest, PixelsLieInMemoryAsTheFormatNamesThem) {
  host::ObjectRef p = NewPicture(5, 4);
  ASSERT_TRUE(p);
  // New pictures are white.
  EXPECT_EQ(MemoryBytes(calls, p.get(), 4, 3), Laid(GetParam(), 255, 255, 255, 255));

  // The host writes in the format...
  ASSERT_TRUE(host::FillPicture(p.get(), 1, 2, 1, 1, kOrange));
  EXPECT_EQ(MemoryBytes(calls, p.get(), 1, 2), Laid(GetParam(), 200, 100, 50, 255));
  // The left neighbour is still white, so the fill kept to its one pixel.
  EXPECT_EQ(MemoryBytes(calls, p.get(), 0, 2), Laid(GetParam(), 255, 255, 255, 255));

  // ...and reads what a plugin wrote in it.
  WriteMemoryBytes(calls, p.get(), 3, 1, Laid(GetParam(), 10, 20, 30, 255));
  EXPECT_EQ(host::PicturePixel(p.get(), 3, 1), (RGBA{10, 20, 30, 255}));
  // WriteMemoryBytes cleared the picture's cache, so the image made here has to show the new
  // bytes.
  CGImageRef image = calls.copyCGImage(p.get());
  ASSERT_TRUE(image);
  std::vector<RGBA> pixels = ImagePixels(image);
  // The copied image is the caller's to release, and ImagePixels has already taken its colours
  // out.
  CGImageRelease(image);
  ASSERT_EQ(pixels.size(), 20u);
  // Pixels are stored row by row, so (3, 1) is at 1 * 5 + 3 = 8 and (1, 2) at 2 * 5 + 1 = 11.
  EXPECT_EQ(pixels[1 * 5 + 3], (RGBA{10, 20, 30, 255}));
  EXPECT_EQ(pixels[2 * 5 + 1], kOrange);
}

TEST_P(OpaquePictureTest, ItsImageIsUpright) {
  host::ObjectRef p = NewPicture(3, 6);
  ASSERT_TRUE(p);
  // Red fills the upper half and blue the lower, so an image turned upside down would begin with
  // blue.
  ASSERT_TRUE(halves::FillPicture(p.get(), kRed, kBlue));
  CGImageRef image = calls.copyCGImage(p.get());
  ASSERT_TRUE(image);
  EXPECT_EQ(CGImageGetWidth(image), 3u);
  EXPECT_EQ(CGImageGetHeight(image), 6u);
  std::vector<RGBA> pixels = ImagePixels(image);
  CGImageRelease(image);
  ASSERT_EQ(pixels.size(), 18u);
  EXPECT_EQ(pixels.front(), kRed);
  // Index 8 ends row 2 and index 9 begins row 3, so these two lines pin the border between the
  // halves exactly.
  EXPECT_EQ(pixels[2 * 3 + 2], kRed);
  EXPECT_EQ(pixels[3 * 3], kBlue);
  EXPECT_EQ(pixels.back(), kBlue);
}

INSTANTIATE_TEST_SUITE_P(Formats, OpaquePictureTest, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u),
                         [](const auto& info) { return "AlphaInfo" + std::to_string(info.param); });

// Only the alpha format is set here; the parameter takes the two premultiplied layouts, alpha last
// and alpha first.
class AlphaPictureTest : public PictureTest, public ::testing::WithParamInterface<std::uint32_t> {
 protected:
  void SetUp() override { Configure({.alphaPictureFormat = GetParam()}); }
};

TEST_P(AlphaPictureTest, NewPictureOfASizeHasAPremultipliedAlphaChannel) {
  host::CallResult made = host().construct("Picture", {Value(6), Value(4)});
  ASSERT_TRUE(made.ok()) << made.describe();
  // Borrowed: made holds the reference and has to live as long as p is used.
  Obj p = made.value().object();
  EXPECT_TRUE(host().get(made.value(), "HasAlphaChannel").get().asBool());
  EXPECT_EQ(host().get(made.value(), "Width").get().asInt64(), 6);
  std::uint8_t alpha = 0;
  EXPECT_TRUE(calls.getBool(p, "HasAlphaChannel", &alpha));
  EXPECT_EQ(alpha, 1);
  auto facts = host::InspectPicture(p);
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->format, GetParam());

  // Transparent when new; colours are kept multiplied by their alpha.
  EXPECT_EQ(MemoryBytes(calls, p, 0, 0), (Bytes{0, 0, 0, 0}));
  ASSERT_TRUE(host::FillPicture(p, 0, 0, 6, 4, RGBA{200, 100, 50, 128}));
  // Each colour is scaled by 128 / 255: 200 becomes 100.4, 100 becomes 50.2 and 50 becomes 25.1,
  // stored as 100, 50 and 25.
  EXPECT_EQ(MemoryBytes(calls, p, 5, 3), Laid(GetParam(), 100, 50, 25, 128));

  CGImageRef image = calls.copyCGImage(p);
  ASSERT_TRUE(image);
  RGBA seen = ImagePixels(image).at(0);
  CGImageRelease(image);
  EXPECT_EQ(seen.a, 128);
  // Dividing the alpha out again cannot restore what rounding lost: 100 * 255 / 128 is 199.2,
  // hence the tolerance of 2.
  EXPECT_NEAR(seen.r, 200, 2);
  EXPECT_NEAR(seen.g, 100, 2);
  EXPECT_NEAR(seen.b, 50, 2);
}

INSTANTIATE_TEST_SUITE_P(Formats, AlphaPictureTest, ::testing::Values(1u, 2u),
                         [](const auto& info) { return "AlphaInfo" + std::to_string(info.param); });

// Methods are looked up by their whole declaration, so this text has to match the host's.
constexpr const char* kAlphaConstructor = "Constructor(width as integer, height as integer)";

TEST_F(PictureTest, TheAlphaConstructorComesWithVersion2011_04) {
  struct Case {
    std::optional<double> version;
    bool offered;
  };
  // 2011.04 and 2011.03 sit on either side of the boundary, and a host that gives no version
  // counts as one without the constructor.
  const Case cases[] = {
      {2013.04, true}, {2011.04, true}, {2011.03, false}, {2010.05, false}, {std::nullopt, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version ? std::to_string(*c.version) : "no version");
    Configure({.version = c.version});
    host::ObjectRef p = Adopt(calls.newInstance("Picture"));
    ASSERT_TRUE(p);
    auto construct = reinterpret_cast<void (*)(Obj, std::intptr_t, std::intptr_t)>(
        calls.loadObjectMethod(p.get(), kAlphaConstructor));
    // Where the constructor is not offered the lookup gives null, which is how a plugin can tell.
    EXPECT_EQ(construct != nullptr, c.offered);
    // The form with a depth is there in every case, whatever the version.
    EXPECT_TRUE(calls.loadObjectMethod(p.get(),
                                       "Constructor(width as integer, height as integer, depth as integer)"));
    // With the constructor missing the call itself fails, unlike a bad size, which succeeds and
    // raises an exception.
    EXPECT_EQ(host().construct("Picture", {Value(3), Value(2)}).ok(), c.offered);
    if (!construct) continue;
    // Called as a plugin calls it, on an instance it made.
    std::int32_t width = 0;
    EXPECT_TRUE(calls.getInt(p.get(), "Width", &width));
    EXPECT_EQ(width, 0);  // no pixels before the constructor
    // A method pointer takes the object first, then the declared arguments.
    construct(p.get(), 3, 2);
    EXPECT_TRUE(calls.getInt(p.get(), "Width", &width));
    EXPECT_EQ(width, 3);
    EXPECT_TRUE(host::InspectPicture(p.get())->hasAlphaChannel);
  }
}

TEST_F(PictureTest, TheDepthConstructorMakesAnOpaquePicture) {
  host::CallResult made = host().construct("Picture", {Value(4), Value(3), Value(32)});
  ASSERT_TRUE(made.ok()) << made.describe();
  auto facts = host::InspectPicture(made.value().object());
  ASSERT_TRUE(facts);
  EXPECT_FALSE(facts->hasAlphaChannel);
  // With no format configured, opaque pictures use 6, which skips the first byte.
  EXPECT_EQ(facts->format, 6u);
  EXPECT_EQ(facts->height, 3);
}

TEST_F(PictureTest, GraphicsObjectsAreHandedOutWithAReference) {
  host::ObjectRef p = NewPicture(7, 2);
  // The getter's reference is adopted, so g gives it back when the test ends.
  host::ObjectRef g = Adopt(calls.graphics(p.get()));
  ASSERT_TRUE(g);
  EXPECT_EQ(host().className(Value::object(g.get())), "Graphics");
  EXPECT_EQ(host().get(Value::object(g.get()), "Width").get().asInt64(), 7);
  // The graphics object keeps its picture.
  p.reset();
  // The test's own reference to the picture is gone by now, so the height can be answered only if
  // g still holds one.
  EXPECT_EQ(host().get(Value::object(g.get()), "Height").get().asInt64(), 2);
}

TEST_F(PictureTest, ThePictureGraphicsPropertyGivesAGraphicsObject) {
  host::ObjectRef p = NewPicture(2, 2);
  // Reaches the graphics object through the property, where the test above uses the entry point.
  host::CallResult g = host().get(Value::object(p.get()), "Graphics");
  ASSERT_TRUE(g.ok()) << g.describe();
  EXPECT_TRUE(host().isA(g.value(), "Graphics"));
}

}  // namespace
