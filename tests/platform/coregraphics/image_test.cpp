// Images: layouts they accept, masks, parts, and data providers.
#include "GraphicsTestSupport.h"

#include <CoreFoundation/CFData.h>

using namespace gfx;

namespace {

// Builds small images and masks from byte arrays, or tries to with bad arguments, and checks the
// result through getters or by drawing into a context and reading the pixels. Rows of image data
// run from the top, and so do the rectangles that cut parts out of an image, while drawing has y
// up. Create and Copy results are adopted into references that release them, so the tests on
// ownership can drop one holder at a time and watch what remains alive.
class ImageTest : public GraphicsTest {};

// A picture 4 x 4, opaque red.
Image Red4() {
  // 4 x 4 pixels of 4 bytes, which is also why the row length below is 16.
  std::vector<uint8_t> bytes(64);
  for (size_t i = 0; i < 16; ++i)
    std::memcpy(&bytes[i * 4], kRed.data(), 4);
  return MakeImage(4, 4, 8, 32, 16, Rgb().get(), kCGImageAlphaPremultipliedFirst, bytes);
}

// Samples 255 in the top half, 0 in the bottom half.
std::vector<uint8_t> TopWhite(size_t w, size_t h) {
  // Rows start at the top, so the first w * (h / 2) samples are the upper half: 8 of 16 for 4 x 4.
  // With an odd height the middle row stays 0.
  std::vector<uint8_t> s(w * h, 0);
  std::fill(s.begin(), s.begin() + long(w * (h / 2)), 255);
  return s;
}

// A grey mask's samples are alpha; an image mask's samples mask out: the
// same samples give opposite alphas.
TEST_F(ImageTest, GreyMaskAndImageMaskGiveOppositeAlphas) {
  Image red = Red4();
  // One byte per sample and 4 per row, with the same samples as the stencil, so only the kind of
  // mask can cause a difference.
  Image grey = MakeImage(4, 4, 8, 8, 4, Grey().get(), kCGImageAlphaNone, TopWhite(4, 4));
  Image stencil = MakeMask(4, 4, TopWhite(4, 4));
  ASSERT_TRUE(grey);
  ASSERT_TRUE(stencil);
  EXPECT_TRUE(CGImageIsMask(stencil.get()));
  EXPECT_FALSE(CGImageIsMask(grey.get()));

  // The masked image is a new object that the caller owns; red itself is used again for the second
  // mask.
  Image byGrey = Image::adopt(CGImageCreateWithMask(red.get(), grey.get()));
  Image byStencil = Image::adopt(CGImageCreateWithMask(red.get(), stencil.get()));
  ASSERT_TRUE(byGrey);
  ASSERT_TRUE(byStencil);
  Context a = MakeContext(4, 4), b = MakeContext(4, 4);
  CGContextDrawImage(a.get(), CGRectMake(0, 0, 4, 4), byGrey.get());
  CGContextDrawImage(b.get(), CGRectMake(0, 0, 4, 4), byStencil.get());
  // A grey 255 is full alpha, so the top stays red. In the stencil 255 blocks paint, so the top is
  // empty and the bottom red.
  ExpectHalves(a.get(), kRed, (Pixel{0, 0, 0, 0}));
  ExpectHalves(b.get(), (Pixel{0, 0, 0, 0}), kRed);
}

TEST_F(ImageTest, AMaskOfHalfTheSizeIsScaledToFit) {
  Image red = Red4();
  // White samples at the top left and bottom right, so a mask flipped in one direction would swap
  // the opaque and clear blocks.
  Image grey = MakeImage(2, 2, 8, 8, 2, Grey().get(), kCGImageAlphaNone, {255, 0, 0, 255}, nullptr, false);
  Image masked = Image::adopt(CGImageCreateWithMask(red.get(), grey.get()));
  ASSERT_TRUE(masked);
  // The result takes its size from the image and not from the mask.
  EXPECT_EQ(CGImageGetWidth(masked.get()), 4u);
  Context c = MakeContext(4, 4);
  CGContextDrawImage(c.get(), CGRectMake(0, 0, 4, 4), masked.get());
  for (size_t y = 0; y < 4; ++y)
    for (size_t x = 0; x < 4; ++x) {
      // Each mask sample covers a 2 x 2 block. The pixel is opaque when both coordinates lie in
      // the first half or neither does.
      const bool opaque = (x < 2) == (y < 2);
      EXPECT_EQ(At(c.get(), x, y)[0], opaque ? 255 : 0) << x << ", " << y;
    }
}

TEST_F(ImageTest, CreateWithMaskRefusesWhatCannotMask) {
  Image red = Red4();
  Image stencil = MakeMask(4, 4, TopWhite(4, 4));
  EXPECT_EQ(CGImageCreateWithMask(nullptr, stencil.get()), nullptr);
  EXPECT_EQ(CGImageCreateWithMask(red.get(), nullptr), nullptr);
  EXPECT_EQ(CGImageCreateWithMask(red.get(), red.get()), nullptr);  // colour images do not mask
  // A stencil may mask an image but cannot itself be the image that is masked.
  EXPECT_EQ(CGImageCreateWithMask(stencil.get(), stencil.get()), nullptr);
}

// An image mask drawn into a context paints the fill colour where it lets
// paint through, upright.
TEST_F(ImageTest, ImageMaskDrawnPaintsTheFillColour) {
  Image stencil = MakeMask(4, 4, TopWhite(4, 4));
  Context c = MakeContext(4, 4);
  CGContextSetRGBFillColor(c.get(), 0, 0, 1, 1);
  CGContextDrawImage(c.get(), CGRectMake(0, 0, 4, 4), stencil.get());
  // The upper samples are 255 and block, so only the lower half takes the blue.
  ExpectHalves(c.get(), (Pixel{0, 0, 0, 0}), kBlue);

  // Reduced four times with high quality (block averaging first), still upright.
  Image big = MakeMask(8, 8, TopWhite(8, 8));
  // Each pixel takes a 4 x 4 block, and the border between the halves falls between two blocks, so
  // even the filtered result must be exact.
  Context small = MakeContext(2, 2);
  CGContextSetInterpolationQuality(small.get(), kCGInterpolationHigh);
  CGContextSetRGBFillColor(small.get(), 0, 0, 1, 1);
  CGContextDrawImage(small.get(), CGRectMake(0, 0, 2, 2), big.get());
  ExpectHalves(small.get(), (Pixel{0, 0, 0, 0}), kBlue);

  // Copy through a stencil leaves the masked-out part untouched.
  Context d = MakeContext(4, 4);
  CGContextSetRGBFillColor(d.get(), 1, 0, 0, 1);
  CGContextFillRect(d.get(), CGRectMake(0, 0, 4, 4));
  CGContextSetRGBFillColor(d.get(), 0, 0, 1, 1);
  // Copy would write clear pixels over the red if the blocked part counted as source.
  CGContextSetBlendMode(d.get(), kCGBlendModeCopy);
  CGContextDrawImage(d.get(), CGRectMake(0, 0, 4, 4), stencil.get());
  ExpectHalves(d.get(), kRed, kBlue);
}

// One pixel layout with the bytes of a single pixel. The length of those bytes also serves as the
// row length.
struct LayoutCase {
  const char* name;
  size_t bpc, bpp;
  bool grey;
  CGBitmapInfo info;
  std::vector<uint8_t> pixel;  // one pixel
  Pixel expected;              // drawn into premultiplied A, R, G, B
};

// Draws each layout as one pixel and checks the conversion. Straight red 200 at alpha 128 becomes
// 200 * 128 / 255, about 100. A 16-bit sample of bytes 10, 0 in big-endian order is 2560 of 65535,
// about 10 of 255; in little-endian order the high byte comes second. With 32-bit little-endian
// order, alpha first is stored as blue, green, red, alpha.
TEST_F(ImageTest, LayoutsThatDrawConvertToPremultiplied) {
  const LayoutCase cases[] = {
      {"RGB 24", 8, 24, false, kCGImageAlphaNone, {10, 20, 30}, {255, 10, 20, 30}},
      {"RGBA non-premultiplied", 8, 32, false, kCGImageAlphaLast, {200, 100, 50, 128}, {128, 100, 50, 25}},
      {"RGB 48 big", 16, 48, false, kCGImageAlphaNone, {10, 0, 20, 0, 30, 0}, {255, 10, 20, 30}},
      {"RGBA 64 little",
       16,
       64,
       false,
       kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder16Little,
       {0, 100, 0, 50, 0, 25, 0, 128},
       {128, 100, 50, 25}},
      {"grey 8", 8, 8, true, kCGImageAlphaNone, {77}, {255, 77, 77, 77}},
      {"grey 1 bit", 1, 1, true, kCGImageAlphaNone, {0x80}, {255, 255, 255, 255}},
      {"grey + alpha", 8, 16, true, kCGImageAlphaLast, {200, 128}, {128, 100, 100, 100}},
      {"alpha first, 32 little",
       8,
       32,
       false,
       kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little,
       {30, 20, 10, 255},
       {255, 10, 20, 30}},
  };
  for (const LayoutCase& k : cases) {
    SCOPED_TRACE(k.name);
    Image image =
        MakeImage(1, 1, k.bpc, k.bpp, k.pixel.size(), k.grey ? Grey().get() : Rgb().get(), k.info, k.pixel);
    ASSERT_TRUE(image);
    Context c = MakeContext(1, 1);
    CGContextDrawImage(c.get(), CGRectMake(0, 0, 1, 1), image.get());
    Pixel got = At(c.get(), 0, 0);
    for (size_t ch = 0; ch < 4; ++ch)
      EXPECT_LE(Diff(got[ch], k.expected[ch]), 1) << "channel " << ch;
  }
}

TEST_F(ImageTest, DecodeArraysMapSamples) {
  // Maps 0 to full and 255 to none, so the sample 200 becomes 255 - 200 = 55.
  const CGFloat invert[] = {1, 0};
  Image grey = MakeImage(1, 1, 8, 8, 1, Grey().get(), kCGImageAlphaNone, {200}, invert);
  ASSERT_TRUE(grey);
  ASSERT_NE(CGImageGetDecode(grey.get()), nullptr);
  Context c = MakeContext(1, 1);
  CGContextDrawImage(c.get(), CGRectMake(0, 0, 1, 1), grey.get());
  EXPECT_EQ(At(c.get(), 0, 0), (Pixel{255, 55, 55, 55}));
}

TEST_F(ImageTest, CreateRefusesBadLayoutsAndShortData) {
  // Exactly enough for 4 x 4 pixels of 4 bytes, so a case of that size is not refused for want of
  // data.
  std::vector<uint8_t> bytes(64);
  struct Case {
    const char* name;
    size_t w, h, bpc, bpp, bytesPerRow;
    bool grey, noSpace;
    CGBitmapInfo info;
  };
  // The fifth row in "data too short" needs 80 bytes. In "row overflow" the width times 32 bits
  // does not fit in size_t, so a wrapped product must not pass as a short row. "Rows too short"
  // gives 12 bytes where 4 pixels need 16.
  const Case cases[] = {
      {"zero width", 0, 4, 8, 32, 16, false, false, kCGImageAlphaPremultipliedFirst},
      {"negative height", 4, size_t(-1), 8, 32, 16, false, false, kCGImageAlphaPremultipliedFirst},
      {"data too short", 4, 5, 8, 32, 16, false, false, kCGImageAlphaPremultipliedFirst},
      {"row overflow", SIZE_MAX / 2, 1, 8, 32, 16, false, false, kCGImageAlphaPremultipliedFirst},
      {"rows too short", 4, 4, 8, 32, 12, false, false, kCGImageAlphaPremultipliedFirst},
      {"no colour space", 4, 4, 8, 32, 16, false, true, kCGImageAlphaPremultipliedFirst},
      {"RGB 32 without alpha", 4, 4, 8, 32, 16, false, false, kCGImageAlphaNone},
      {"5 bits", 4, 4, 5, 16, 16, false, false, kCGImageAlphaNone},
      {"float", 4, 4, 8, 32, 16, false, false, kCGImageAlphaLast | kCGBitmapFloatComponents},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CGColorSpaceRef space = k.noSpace ? nullptr : k.grey ? Grey().get() : Rgb().get();
    EXPECT_FALSE(MakeImage(k.w, k.h, k.bpc, k.bpp, k.bytesPerRow, space, k.info, bytes));
  }
  EXPECT_EQ(CGImageCreate(4, 4, 8, 32, 16, Rgb().get(), kCGImageAlphaLast, nullptr, nullptr, true,
                          kCGRenderingIntentDefault),
            nullptr);
  // The part starts at x = 4, just past the last column, so nothing of it lies in the image.
  EXPECT_EQ(CGImageCreateWithImageInRect(Red4().get(), CGRectMake(4, 0, 2, 2)), nullptr);
  // A null image is accepted by these calls and counts as empty: width 0, not a mask, nothing to
  // retain or release.
  EXPECT_EQ(CGImageGetWidth(nullptr), 0u);
  EXPECT_FALSE(CGImageIsMask(nullptr));
  CGImageRelease(nullptr);
  EXPECT_EQ(CGImageRetain(nullptr), nullptr);
}

TEST_F(ImageTest, PartsAreCutToTheImageAndMadeIntegral) {
  Image image = TopRedBottomBlue(4, 4);
  // Rounded outwards the part starts at (2, 1), and cut to the image it ends at (4, 4), which
  // leaves 2 x 3 pixels.
  Image part = Image::adopt(CGImageCreateWithImageInRect(image.get(), CGRectMake(2.5f, 1.5f, 10, 10)));
  ASSERT_TRUE(part);
  EXPECT_EQ(CGImageGetWidth(part.get()), 2u);
  EXPECT_EQ(CGImageGetHeight(part.get()), 3u);
  Context c = MakeContext(2, 3);
  CGContextDrawImage(c.get(), CGRectMake(0, 0, 2, 3), part.get());
  EXPECT_EQ(At(c.get(), 0, 0), kRed);  // row 1 of the image
  // The last row of the part is row 3 of the image, in the blue half.
  EXPECT_EQ(At(c.get(), 1, 2), kBlue);

  // A 1-bit mask cut at an odd column.
  Image bits = Image::adopt(CGImageMaskCreate(
      8, 1, 1, 1, 1,
      NSRef<CGDataProvider>::adopt(CGDataProviderCreateWithData(nullptr, "\x0F", 1, nullptr)).get(), nullptr,
      false));
  ASSERT_TRUE(bits);
  // 0x0F holds four 0 bits and then four 1 bits, so columns 3 and 4 lie on either side of the
  // change. The part starts inside a byte, and one cut at a byte border would give two equal
  // pixels.
  Image cut = Image::adopt(CGImageCreateWithImageInRect(bits.get(), CGRectMake(3, 0, 2, 1)));
  ASSERT_TRUE(cut);
  Context m = MakeContext(2, 1);
  CGContextSetRGBFillColor(m.get(), 1, 0, 0, 1);
  CGContextDrawImage(m.get(), CGRectMake(0, 0, 2, 1), cut.get());
  EXPECT_EQ(At(m.get(), 0, 0), kRed);                 // bit 3: 0, paints
  EXPECT_EQ(At(m.get(), 1, 0), (Pixel{0, 0, 0, 0}));  // bit 4: 1, masked out
}

TEST_F(ImageTest, ProvidersCallTheirReleaseOnceAndCopyTheirBytes) {
  // Static because a lambda passed as a C callback cannot capture a local; it is set to 0 again so
  // that a repeated run in the same process starts afresh.
  static int released = 0;
  released = 0;
  const char bytes[] = "\x01\x02\x03\x04";
  // The data pointer is passed as info too, which lets the callback check both arguments against
  // each other.
  CGDataProviderRef p = CGDataProviderCreateWithData(const_cast<char*>(bytes), bytes, 4,
                                                     [](void* info, const void* data, size_t size) {
                                                       ++released;
                                                       EXPECT_EQ(info, data);
                                                       EXPECT_EQ(size, 4u);
                                                     });
  ASSERT_TRUE(p);
  EXPECT_EQ(CFGetTypeID(p), CGDataProviderGetTypeID());
  Image image = Image::adopt(CGImageCreate(1, 1, 8, 32, 4, Rgb().get(), kCGImageAlphaPremultipliedLast, p,
                                           nullptr, false, kCGRenderingIntentDefault));
  // Gives up the test's own reference. The image still holds the provider, so the callback must
  // not run yet, and p stays valid for the calls below until the image goes.
  CGDataProviderRelease(p);
  EXPECT_EQ(released, 0);
  EXPECT_EQ(CGImageGetDataProvider(image.get()), p);
  NSRef<NSData> copy = NSRef<NSData>::adopt(CGDataProviderCopyData(p));
  ASSERT_TRUE(copy);
  EXPECT_EQ(CFDataGetLength(copy.get()), 4);
  EXPECT_EQ(std::memcmp(CFDataGetBytePtr(copy.get()), bytes, 4), 0);
  image.reset();
  // The copy is still alive here, so it must hold its own bytes and not keep the provider from
  // being released.
  EXPECT_EQ(released, 1);
  // A null pointer with a length of 4 is refused.
  EXPECT_EQ(CGDataProviderCreateWithData(nullptr, nullptr, 4, nullptr), nullptr);
  EXPECT_EQ(CGDataProviderCreateWithCFData(nullptr), nullptr);
}

TEST_F(ImageTest, CoreFoundationSeesGraphicsTypes) {
  Image image = Red4();
  EXPECT_EQ(CFGetTypeID(image.get()), CGImageGetTypeID());
  EXPECT_EQ(CGImageGetTypeID(), kQRXTypeIDCGImage);
  NSRef<CGColorSpace> rgb = Rgb();
  EXPECT_EQ(CFGetTypeID(rgb.get()), kQRXTypeIDCGColorSpace);
  // Created with one reference, owned by this test. The CFRetain and CFRelease below balance each
  // other, and CGColorRelease drops the first reference, so both families of calls must work on
  // the same count.
  CGColorRef colour = CGColorCreateGenericRGB(1, 0.5f, 0, 0.25f);
  EXPECT_EQ(CFGetTypeID(colour), kQRXTypeIDCGColor);
  // A colour counts its alpha, so RGB gives 4, while a colour space counts colour channels only,
  // as the grey one below shows with 1.
  EXPECT_EQ(CGColorGetNumberOfComponents(colour), 4u);
  EXPECT_FLOAT_EQ(CGColorGetAlpha(colour), 0.25f);
  EXPECT_EQ(CGColorSpaceGetModel(CGColorGetColorSpace(colour)), kCGColorSpaceModelRGB);
  CFRetain(colour);
  EXPECT_EQ(CFGetRetainCount(colour), 2);
  CFRelease(colour);
  CGColorRelease(colour);
  EXPECT_EQ(CGColorCreate(nullptr, nullptr), nullptr);

  EXPECT_EQ(CGColorSpaceGetNumberOfComponents(Grey().get()), 1u);
  NSRef<CGColorSpace> srgb = NSRef<CGColorSpace>::adopt(CGColorSpaceCreateWithName(kCGColorSpaceSRGB));
  EXPECT_EQ(CGColorSpaceGetModel(srgb.get()), kCGColorSpaceModelRGB);
  // An unknown name gives null, not a default space, and the model of a null space is reported as
  // unknown.
  EXPECT_EQ(CGColorSpaceCreateWithName(CFSTR("no such space")), nullptr);
  EXPECT_EQ(CGColorSpaceGetModel(nullptr), kCGColorSpaceModelUnknown);
}

}  // namespace
