// Bad input to the picture entry points and members: sizes that cannot be
// pictures, null and foreign handles, pictures without pixels, a nil image
// to draw and a format the host does not have. Each gives null, false or a
// host exception, and never a crash.
#include "PictureTest.h"

namespace {

using host::Value;
using namespace picture_test;

// Each test runs once per kind of application, because desktop pictures are bitmap contexts and
// the others gd images, and both must refuse alike.
class BadPictureTest : public PictureTest, public ::testing::WithParamInterface<host::AppKind> {
 protected:
  void SetUp() override { Configure({.app = GetParam()}); }
};

TEST_P(BadPictureTest, SizesThatCannotBePicturesGiveNull) {
  struct Size {
    std::int32_t w, h, depth;
  };
  // The sides of 30000 x 30000 are each within the 32767 limit, but at four bytes a pixel the
  // whole would take 3,600,000,000 bytes, more than a signed 32-bit count holds. The last three
  // rows have a good size and fail on depth alone.
  const Size sizes[] = {{0, 5, 32},         {5, 0, 32},      {-1, 5, 32},        {5, -3, 32},
                        {40000, 10, 32},    {10, 40000, 32}, {30000, 30000, 32}, {INT32_MAX, INT32_MAX, 32},
                        {INT32_MIN, 1, 32}, {4, 4, 24},      {4, 4, 0},          {4, 4, -32}};
  const std::size_t objects = host().ledger().live(host::Counted::Object);
  for (const Size& s : sizes) {
    SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h) + " x " + std::to_string(s.depth));
    EXPECT_FALSE(calls.newPicture(s.w, s.h, s.depth));
  }
  // The count is back where it began, so a refused size leaves no half-made object behind.
  EXPECT_EQ(host().ledger().live(host::Counted::Object), objects);
  // The largest allowed side still works.
  EXPECT_TRUE(NewPicture(32767, 1));
}

TEST_P(BadPictureTest, ConstructorsRaiseForSizesThatCannotBePictures) {
  struct Case {
    std::vector<Value> args;
    const char* exception;
  };
  // A bad side or depth is an invalid argument, while positive sides that are too large count as
  // running out of memory.
  const Case cases[] = {{{Value(0), Value(5)}, "InvalidArgumentException"},
                        {{Value(5), Value(-1)}, "InvalidArgumentException"},
                        {{Value(40000), Value(40000)}, "OutOfMemoryException"},
                        {{Value(4), Value(4), Value(8)}, "InvalidArgumentException"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exception);
    host::CallResult r = host().construct("Picture", c.args);
    // The call itself succeeds; the exception is part of its result, so both ok() and raised()
    // hold.
    ASSERT_TRUE(r.ok()) << r.describe();
    ASSERT_TRUE(r.raised());
    EXPECT_EQ(r.exception()->className, c.exception);
  }
}

TEST_P(BadPictureTest, NullPicturesGiveNullOrFalse) {
  host::REALpictureDescription d{};
  EXPECT_FALSE(calls.lock(nullptr, &d));
  EXPECT_FALSE(calls.lockOfType(nullptr, &d, host::kPictureTypeBitmapContext));
  EXPECT_FALSE(calls.lockOfType(nullptr, &d, host::kPictureTypeGd));
  // These two return nothing, so coming back from them at all is what is checked.
  calls.unlock(nullptr);
  calls.clearCache(nullptr);
  EXPECT_FALSE(calls.graphics(nullptr));
  EXPECT_FALSE(calls.mask(nullptr, 1));
  EXPECT_FALSE(calls.copyCGImage(nullptr));
  // The description was zeroed at the start, and a type of 0 shows that none of the three refused
  // locks wrote one.
  EXPECT_EQ(d.pictureType, 0u);
}

TEST_P(BadPictureTest, APictureWithoutPixelsDescribesNothing) {
  // The instance is made without running a constructor, which is how a picture comes to have no
  // pixels.
  host::ObjectRef p = Adopt(calls.newInstance("Picture"));
  ASSERT_TRUE(p);
  // Starts at -1 so that the 0 below must have been written by the getter.
  std::int32_t width = -1;
  EXPECT_TRUE(calls.getInt(p.get(), "Width", &width));
  EXPECT_EQ(width, 0);
  host::REALpictureDescription d{};
  EXPECT_FALSE(calls.lockOfType(p.get(), &d, host::kPictureTypeBitmapContext));
  EXPECT_FALSE(calls.lockOfType(p.get(), &d, host::kPictureTypeGd));
  // The two-parameter form takes its lock whatever it answers.
  EXPECT_FALSE(calls.lock(p.get(), &d));
  // One unlock is enough: the refused typed locks above took none.
  calls.unlock(p.get());
  EXPECT_FALSE(d.data);
  EXPECT_FALSE(calls.graphics(p.get()));
  EXPECT_FALSE(calls.mask(p.get(), 1));
  EXPECT_FALSE(calls.copyCGImage(p.get()));
  // Drawing it or into it does nothing.
  host::ObjectRef real = NewPicture(2, 2);
  Draw(real.get(), p.get(), 0, 0, 2, 2);
  // White is the colour of a new picture, so the drawing changed nothing.
  EXPECT_EQ(host::PicturePixel(real.get(), 0, 0), kWhite);
}

TEST_P(BadPictureTest, ANullDescriptionIsRefused) {
  host::ObjectRef p = NewPicture(2, 2);
  EXPECT_FALSE(calls.lockOfType(p.get(), nullptr, host::kPictureTypeBitmapContext));
  EXPECT_FALSE(calls.lockOfType(p.get(), nullptr, host::kPictureTypeGd));
  // A refusal must not leave a lock counted, since the caller has no reason to unlock after it.
  EXPECT_EQ(host::InspectPicture(p.get())->locks, 0);
}

TEST_P(BadPictureTest, AnotherKindOfObjectIsAFault) {
  // A live object of the wrong class, so the entry points have to check the class and not just for
  // null.
  host::ObjectRef block = host().memoryBlock(16);
  host::REALpictureDescription d{};
  EXPECT_FALSE(calls.lock(block.get(), &d));
  EXPECT_FALSE(calls.graphics(block.get()));
  EXPECT_FALSE(calls.mask(block.get(), 1));
  EXPECT_FALSE(calls.copyCGImage(block.get()));
  calls.unlock(block.get());
  // Given back first, because ExpectOnlyFaults also fails on objects still alive.
  block.reset();
  ExpectOnlyFaults("not a live Picture");
}

TEST_P(BadPictureTest, DrawingNilRaisesNilObjectException) {
  host::ObjectRef dest = NewPicture(2, 2);
  host::ObjectRef g = Adopt(calls.graphics(dest.get()));
  // The empty Value stands for the nil image. Calling through the host brings the exception back
  // in the result, where the test can read its class.
  host::CallResult r = host().call(Value::object(g.get()), "DrawPicture", {Value(), 0, 0, 2, 2});
  ASSERT_TRUE(r.ok()) << r.describe();
  ASSERT_TRUE(r.raised());
  EXPECT_EQ(r.exception()->className, "NilObjectException");
}

INSTANTIATE_TEST_SUITE_P(Kinds, BadPictureTest,
                         ::testing::Values(host::AppKind::Desktop, host::AppKind::Console,
                                           host::AppKind::Web),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, and must
                           // differ within the suite.
                           switch (info.param) {
                             case host::AppKind::Desktop:
                               return std::string("Desktop");
                             case host::AppKind::Console:
                               return std::string("Console");
                             default:
                               return std::string("Web");
                           }
                         });

// The opaque format is used by newPicture and the alpha format by the two-argument constructor, so
// each setting is tried through the call that depends on it. The other tests use 1 to 6 for the
// first and 1 and 2 for the second, which puts 7 and 3 just outside.
TEST_F(PictureTest, AFormatTheHostDoesNotHaveIsAFault) {
  Configure({.desktopPictureFormat = 7});
  EXPECT_FALSE(calls.newPicture(2, 2, 32));
  Configure({.alphaPictureFormat = 3});
  EXPECT_TRUE(host().construct("Picture", {Value(2), Value(2)}).raised());
  ExpectOnlyFaults("picture format");
}

}  // namespace
