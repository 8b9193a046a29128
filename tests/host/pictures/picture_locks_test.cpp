// Description locks: what each form describes, nesting and balance, locks
// refused by pixel type (and kept by hosts before 2012.0), locks left open,
// and the drawing cache that only "REALPictureClearCache" refreshes.
#include "PictureTest.h"

#include <cstring>

namespace {

using host::RGBA;
using namespace picture_test;

TEST_F(PictureTest, LocksNestAndBalance) {
  host::ObjectRef p = NewPicture(3, 3);
  host::REALpictureDescription a{}, b{};
  ASSERT_TRUE(calls.lock(p.get(), &a));
  ASSERT_TRUE(calls.lockOfType(p.get(), &b, host::kPictureTypeBitmapContext));
  EXPECT_EQ(a.pictureType, 8u);
  EXPECT_EQ(a.data, b.data);
  EXPECT_EQ(host::InspectPicture(p.get())->locks, 2);
  calls.unlock(p.get());
  EXPECT_EQ(host::InspectPicture(p.get())->locks, 1);
  calls.unlock(p.get());
  EXPECT_EQ(host::InspectPicture(p.get())->locks, 0);
}

TEST_F(PictureTest, ALockKeepsThePictureUntilItIsUnlocked) {
  host::ObjectRef p = NewPicture(3, 3);
  host::REALpictureDescription d{};
  ASSERT_TRUE(calls.lock(p.get(), &d));
  Obj held = p.get();
  p.reset();
  // The pixels are still there for the lock holder.
  EXPECT_EQ(CGBitmapContextGetWidth(static_cast<CGContextRef>(d.data)), 3u);
  EXPECT_NONFATAL_FAILURE(ExpectBalanced(), "Picture object");
  calls.unlock(held);
  EXPECT_FALSE(host::InspectPicture(held));  // gone with the last lock
}

TEST_F(PictureTest, AnUnlockWithoutALockIsAFault) {
  host::ObjectRef p = NewPicture(3, 3);
  calls.unlock(p.get());
  p.reset();
  ExpectOnlyFaults("unlockPictureDescription: the picture is not locked");
}

// A picture the test marks refuses every typed lock, its own type too,
// until it is granted again; the untyped form still describes it.
TEST_F(PictureTest, APictureMarkedAsRefusingLocksRefusesThem) {
  host::ObjectRef p = NewPicture(3, 3);
  ASSERT_TRUE(host::RefusePictureLocks(p.get(), true));
  host::REALpictureDescription d{};
  EXPECT_FALSE(calls.lockOfType(p.get(), &d, host::kPictureTypeBitmapContext));
  EXPECT_EQ(host::InspectPicture(p.get())->locks, 0);
  ASSERT_TRUE(host::RefusePictureLocks(p.get(), false));
  ASSERT_TRUE(calls.lockOfType(p.get(), &d, host::kPictureTypeBitmapContext));
  calls.unlock(p.get());
  EXPECT_FALSE(host::RefusePictureLocks(nullptr, true));
}

TEST_F(PictureTest, TheWrongPixelTypeIsRefused) {
  struct Case {
    std::optional<double> version;
    int locksLeft;  // hosts before 2012.0 keep a refused lock
  };
  const Case cases[] = {{2013.04, 0}, {2012.0, 0}, {2011.04, 1}, {std::nullopt, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version ? std::to_string(*c.version) : "no version");
    Configure({.version = c.version});
    host::ObjectRef p = NewPicture(3, 3);
    for (std::int32_t type : {host::kPictureTypeGd, 9, 0, -1}) {
      SCOPED_TRACE(type);
      host::REALpictureDescription d{};
      EXPECT_FALSE(calls.lockOfType(p.get(), &d, type));
      EXPECT_EQ(d.pictureType, 0u);
      EXPECT_FALSE(d.data);
      EXPECT_EQ(host::InspectPicture(p.get())->locks, c.locksLeft);
      if (c.locksLeft) calls.unlock(p.get());
    }
  }
}

TEST_F(PictureTest, TheCacheShowsPluginWritesOnlyOnceCleared) {
  host::ObjectRef p = NewPicture(2, 2);
  CGImageRef first = calls.copyCGImage(p.get());
  ASSERT_TRUE(first);
  EXPECT_EQ(ImagePixels(first).at(0), kWhite);
  CGImageRelease(first);

  // Written through a lock: the drawing cache still shows the old pixels...
  host::REALpictureDescription d{};
  ASSERT_TRUE(calls.lock(p.get(), &d));
  auto* bytes = static_cast<std::uint8_t*>(CGBitmapContextGetData(static_cast<CGContextRef>(d.data)));
  const std::uint8_t black[4] = {255, 0, 0, 0};  // format 6: skipped byte first
  std::memcpy(bytes, black, 4);
  calls.unlock(p.get());
  CGImageRef stale = calls.copyCGImage(p.get());
  EXPECT_EQ(ImagePixels(stale).at(0), kWhite);
  CGImageRelease(stale);

  // ...until the plugin clears it.
  const std::uint64_t clearsBefore = host::InspectPicture(p.get())->cacheClears;
  calls.clearCache(p.get());
  EXPECT_EQ(host::InspectPicture(p.get())->cacheClears, clearsBefore + 1);
  CGImageRef fresh = calls.copyCGImage(p.get());
  EXPECT_EQ(ImagePixels(fresh).at(0), kBlack);
  EXPECT_EQ(ImagePixels(fresh).at(1), kWhite);
  CGImageRelease(fresh);
}

TEST_F(PictureTest, ImagesAreTheCallersAndOutliveThePicture) {
  host::ObjectRef p = NewPicture(2, 2);
  ASSERT_TRUE(host::FillPicture(p.get(), 0, 0, 2, 2, kGreen));
  CGImageRef image = calls.copyCGImage(p.get());
  p.reset();
  ASSERT_TRUE(image);
  EXPECT_EQ(ImagePixels(image).at(3), kGreen);
  CGImageRelease(image);
}

}  // namespace
