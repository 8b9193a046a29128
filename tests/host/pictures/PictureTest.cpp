/*
 * Lends the picture tests their shared steps: resetting the host, looking up its entry points by
 * name, drawing through a method pointer, and reaching pixel bytes through a locked description.
 * Configure has to run before the drawing and memory helpers, because it fills the table of calls
 * they go through. It also sets the mark from which ledger checks count.
 */
#include "PictureTest.h"

#include <gd.h>

#include <cstring>

namespace picture_test {

template <class F>
void Resolve(F& f, const char* name) {
  f = reinterpret_cast<F>(host::Host::resolver()(name));
  // The assertion returns from this function alone, so a missing name is reported and ResolveCalls
  // goes on to the next one.
  ASSERT_TRUE(f) << name;
}

Calls ResolveCalls() {
  Calls c{};
  Resolve(c.newPicture, "newPicture");
  Resolve(c.lock, "lockPictureDescription");
  Resolve(c.lockOfType, "REALLockPictureDescription");
  Resolve(c.unlock, "unlockPictureDescription");
  Resolve(c.clearCache, "REALPictureClearCache");
  Resolve(c.graphics, "pluginPictureGraphicsGetter");
  Resolve(c.mask, "REALGetPictureMask");
  Resolve(c.copyCGImage, "REALCopyPictureCGImage");
  Resolve(c.loadObjectMethod, "REALLoadObjectMethod");
  Resolve(c.newInstance, "PluginNewInstance");
  Resolve(c.unlockObject, "REALUnlockObject");
  Resolve(c.getInt, "REALGetPropValueInt");
  Resolve(c.getBool, "REALGetPropValueBool");
  return c;
}

void PictureTest::Configure(const host::Config& config) {
  std::string why;
  ASSERT_TRUE(host().reset(config, &why)) << why;
  // Looked up again after each reset, so that the pointers belong to the host as it is now
  // configured.
  calls = ResolveCalls();
  HostTest::SetUp();
}

void PictureTest::Draw(Obj dest, Obj src, std::intptr_t x, std::intptr_t y, std::intptr_t w, std::intptr_t h,
                       std::intptr_t sx, std::intptr_t sy, std::intptr_t sw, std::intptr_t sh) {
  host::ObjectRef g = Adopt(calls.graphics(dest));
  ASSERT_TRUE(g);
  auto draw = reinterpret_cast<DrawPictureFn>(calls.loadObjectMethod(g.get(), kDrawPicture));
  ASSERT_TRUE(draw);
  draw(g.get(), src, x, y, w, h, sx, sy, sw, sh);
}

void PictureTest::ExpectOnlyFaults(std::string_view what) {
  host::Ledger& ledger = host().ledger();
  std::vector<std::string> faults = ledger.faultsSince(start());
  EXPECT_FALSE(faults.empty()) << "no misuse was noted";
  for (const std::string& f : faults)
    EXPECT_NE(f.find(what), std::string::npos) << f;
  EXPECT_TRUE(ledger.leakedSince(start()).empty());
  // Moves the mark past the faults just checked, so that a later check does not meet them again.
  HostTest::SetUp();
}

namespace {

std::uint8_t* PixelAddress(const host::REALpictureDescription& d, int x, int y) {
  // A gd row is an array of int, so adding x before the cast moves four bytes a pixel.
  if (d.pictureType == host::kPictureTypeGd)
    return reinterpret_cast<std::uint8_t*>(static_cast<gdImagePtr>(d.data)->tpixels[y] + x);
  auto c = static_cast<CGContextRef>(d.data);
  // Rows may be padded, so the step down is the context's own row length: with 32 bytes a row,
  // pixel (3, 1) lies at 32 + 12 = 44.
  return static_cast<std::uint8_t*>(CGBitmapContextGetData(c)) + CGBitmapContextGetBytesPerRow(c) * y + 4 * x;
}

}  // namespace

Bytes MemoryBytes(const Calls& calls, Obj picture, int x, int y) {
  host::REALpictureDescription d{};
  Bytes out{};
  if (calls.lock(picture, &d)) std::memcpy(out.data(), PixelAddress(d, x, y), 4);
  // Unlocked even after a false answer, because the two-parameter lock is taken either way.
  calls.unlock(picture);
  return out;
}

void WriteMemoryBytes(const Calls& calls, Obj picture, int x, int y, Bytes bytes) {
  host::REALpictureDescription d{};
  if (calls.lock(picture, &d)) std::memcpy(PixelAddress(d, x, y), bytes.data(), 4);
  calls.unlock(picture);
  calls.clearCache(picture);
}

std::vector<host::RGBA> ImagePixels(CGImageRef image) {
  const size_t w = CGImageGetWidth(image), h = CGImageGetHeight(image);
  CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
  CGContextRef c = CGBitmapContextCreate(nullptr, w, h, 8, w * 4, rgb, kCGImageAlphaLast);
  CGColorSpaceRelease(rgb);
  std::vector<host::RGBA> out;
  if (!c) return out;
  // Copy mode replaces the pixels outright, so transparent ones arrive with their own alpha
  // instead of being blended.
  CGContextSetBlendMode(c, kCGBlendModeCopy);
  CGContextDrawImage(c, CGRectMake(0, 0, CGFloat(w), CGFloat(h)), image);
  auto* bytes = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c));
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x) {
      const std::uint8_t* p = bytes + y * CGBitmapContextGetBytesPerRow(c) + 4 * x;
      out.push_back({p[0], p[1], p[2], p[3]});
    }
  CGContextRelease(c);
  return out;
}

}  // namespace picture_test
