// Console and web pictures: gd true-colour images, described by pixel type
// 10, without masks or Core Graphics images, with gd's transparency in the
// top byte, and read through gd's row table wherever the rows lie.
#include "PictureTest.h"

#include <gd.h>

#include <memory>

namespace {

using host::RGBA;
using host::Value;
using namespace picture_test;

// Console and web hosts store pictures the same way, so each test runs under both.
class ConsolePictureTest : public PictureTest, public ::testing::WithParamInterface<host::AppKind> {
 protected:
  void SetUp() override { Configure({.app = GetParam()}); }
};

TEST_P(ConsolePictureTest, IsAGdTrueColourImage) {
  host::ObjectRef p = NewPicture(5, 3);
  ASSERT_TRUE(p);
  auto facts = host::InspectPicture(p.get());
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->store, host::PictureStore::Gd);
  EXPECT_EQ(facts->format, 8u);
  // Starts at 1 so that the 0 below proves the getter wrote its answer.
  std::uint8_t alpha = 1;
  EXPECT_TRUE(calls.getBool(p.get(), "HasAlphaChannel", &alpha));
  EXPECT_EQ(alpha, 0);

  host::REALpictureDescription d{};
  // The wrong type is refused without taking a lock, so the single unlock further down balances
  // the gd lock alone.
  EXPECT_FALSE(calls.lockOfType(p.get(), &d, host::kPictureTypeBitmapContext));
  EXPECT_FALSE(d.data);
  ASSERT_TRUE(calls.lockOfType(p.get(), &d, host::kPictureTypeGd));
  EXPECT_EQ(d.pictureType, 10u);
  EXPECT_EQ(d.width, 5u);
  EXPECT_EQ(d.height, 3u);
  auto im = static_cast<gdImagePtr>(d.data);
  ASSERT_TRUE(im);
  // gd keeps palette images in pixels and true-colour ones in tpixels, so just one of the two
  // tables is set.
  EXPECT_FALSE(im->pixels);
  EXPECT_TRUE(im->trueColor);
  EXPECT_TRUE(im->tpixels);
  EXPECT_EQ(im->sx, 5);
  EXPECT_EQ(im->sy, 3);
  calls.unlock(p.get());

  // The two-parameter lock describes it the same way.
  host::REALpictureDescription own{};
  EXPECT_TRUE(calls.lock(p.get(), &own));
  EXPECT_EQ(own.pictureType, 10u);
  // The same pointer from both locks shows that they describe the picture's own image and not a
  // copy.
  EXPECT_EQ(own.data, d.data);
  calls.unlock(p.get());
}

TEST_P(ConsolePictureTest, HasNoMaskAndNoCoreGraphicsImage) {
  host::ObjectRef p = NewPicture(2, 2);
  // Refused whichever value the second argument has.
  EXPECT_FALSE(calls.mask(p.get(), 1));
  EXPECT_FALSE(calls.mask(p.get(), 0));
  EXPECT_FALSE(calls.copyCGImage(p.get()));
  // New Picture(w, h) gives the same kind of picture.
  host::CallResult made = host().construct("Picture", {Value(3), Value(2)});
  ASSERT_TRUE(made.ok()) << made.describe();
  EXPECT_FALSE(host().get(made.value(), "HasAlphaChannel").get().asBool());
  EXPECT_EQ(host::InspectPicture(made.value().object())->store, host::PictureStore::Gd);
}

TEST_P(ConsolePictureTest, PixelsAreBlueGreenRedAndGdsTransparency) {
  host::ObjectRef p = NewPicture(3, 1);
  EXPECT_EQ(MemoryBytes(calls, p.get(), 0, 0), (Bytes{255, 255, 255, 0}));  // white, opaque
  ASSERT_TRUE(host::FillPicture(p.get(), 0, 0, 1, 1, RGBA{200, 100, 50, 255}));
  ASSERT_TRUE(host::FillPicture(p.get(), 1, 0, 1, 1, RGBA{200, 100, 50, 0}));
  // gd packs a pixel into an int as alpha, red, green, blue from the top byte down, so a
  // little-endian machine stores blue first. Its alpha runs backwards over seven bits: 0 is opaque
  // and 127 fully transparent.
  EXPECT_EQ(MemoryBytes(calls, p.get(), 0, 0), (Bytes{50, 100, 200, 0}));
  EXPECT_EQ(MemoryBytes(calls, p.get(), 1, 0), (Bytes{50, 100, 200, 127}));
  WriteMemoryBytes(calls, p.get(), 2, 0, Bytes{1, 2, 3, 64});
  std::optional<RGBA> half = host::PicturePixel(p.get(), 2, 0);
  ASSERT_TRUE(half);
  // The bytes 1, 2, 3 come back as blue 1, green 2, red 3. The transparency of 64 becomes (127 -
  // 64) * 255 / 127 = 126.5, cut to 126.
  EXPECT_EQ(*half, (RGBA{3, 2, 1, 126}));
}

TEST_P(ConsolePictureTest, DrawingKeepsGdsTransparency) {
  host::ObjectRef src = NewPicture(2, 1);
  ASSERT_TRUE(host::FillPicture(src.get(), 0, 0, 1, 1, RGBA{255, 0, 0, 0}));  // clear
  ASSERT_TRUE(host::FillPicture(src.get(), 1, 0, 1, 1, kRed));
  host::ObjectRef dest = NewPicture(2, 1);
  ASSERT_TRUE(host::FillPicture(dest.get(), 0, 0, 2, 1, kBlue));
  Draw(dest.get(), src.get(), 0, 0, 2, 1);
  // The source is clear here, so the blue underneath shows; the opaque red beside it covers its
  // pixel.
  EXPECT_EQ(host::PicturePixel(dest.get(), 0, 0), kBlue);
  EXPECT_EQ(host::PicturePixel(dest.get(), 1, 0), kRed);
}

// Rows of our own, scattered in memory, put into gd's row table for the
// test and given back before the picture goes.
class ForeignRows {
 public:
  // Swaps every row pointer of the image for a row of this object, keeping the old pointers for
  // the destructor. The picture must outlive this object, because the image is used again after
  // the lock is given back. In a 3 x 5 picture, row 0 is allocated 3 + 320 ints and row 4 only 3 +
  // 64.
  ForeignRows(const Calls& calls, Obj picture) : calls_(calls), picture_(picture) {
    host::REALpictureDescription d{};
    // A constructor cannot use the ASSERT macros, which return from the function.
    EXPECT_TRUE(calls_.lockOfType(picture_, &d, host::kPictureTypeGd));
    im_ = static_cast<gdImagePtr>(d.data);
    for (int y = 0; y < im_->sy; ++y) {
      // Spaced apart and in reverse order, so that no row follows another.
      rows_.push_back(std::make_unique<int[]>(static_cast<size_t>(im_->sx) + 64 * (im_->sy - y)));
      own_.push_back(im_->tpixels[y]);
      for (int x = 0; x < im_->sx; ++x) {
        // Red rises and blue falls by 40 a row, so a read from the wrong row gives the wrong
        // colour: row 4 is red 160, blue 95.
        rows_.back()[x] = gdTrueColor(40 * y, 0, 255 - 40 * y);
        im_->tpixels[y][x] = gdTrueColor(0, 255, 0);  // what reading gd's own rows would find
      }
      im_->tpixels[y] = rows_.back().get();
    }
    calls_.unlock(picture_);
  }
  // Runs before rows_ is destroyed, so the image never points at freed rows and gd later frees the
  // rows it allocated itself.
  ~ForeignRows() {
    for (int y = 0; y < im_->sy; ++y)
      im_->tpixels[y] = own_[static_cast<size_t>(y)];
  }
  // Reads the replacement row directly, without going through the picture.
  int pixel(int x, int y) const { return rows_[static_cast<size_t>(y)][x]; }

 private:
  const Calls& calls_;
  Obj picture_;
  gdImagePtr im_ = nullptr;
  std::vector<std::unique_ptr<int[]>> rows_;
  std::vector<int*> own_;
};

TEST_P(ConsolePictureTest, RowsAreReachedThroughTheRowTable) {
  host::ObjectRef p = NewPicture(3, 5);
  {
    ForeignRows rows(calls, p.get());
    for (int y = 0; y < 5; ++y) {
      SCOPED_TRACE(y);
      EXPECT_EQ(host::PicturePixel(p.get(), 2, y),
                (RGBA{std::uint8_t(40 * y), 0, std::uint8_t(255 - 40 * y), 255}));
      // The same colours as above with blue first, as they lie in memory; row 3 gives 135, 0, 120,
      // 0.
      EXPECT_EQ(MemoryBytes(calls, p.get(), 1, y),
                (Bytes{std::uint8_t(255 - 40 * y), 0, std::uint8_t(40 * y), 0}));
    }
    // Drawn from and into, through the same table.
    host::ObjectRef copy = NewPicture(3, 5);
    Draw(copy.get(), p.get(), 0, 0, 3, 5);
    for (int y = 0; y < 5; ++y)
      EXPECT_EQ(host::PicturePixel(copy.get(), 0, y), host::PicturePixel(p.get(), 0, y));
    host::ObjectRef red = NewPicture(3, 5);
    ASSERT_TRUE(host::FillPicture(red.get(), 0, 0, 3, 5, kRed));
    Draw(p.get(), red.get(), 0, 0, 3, 5);
    // Looks in the replacement rows themselves, which shows that drawing into the picture also
    // followed the table. The last row is the one farthest from where a fixed row step would
    // start.
    EXPECT_EQ(rows.pixel(1, 4), gdTrueColor(255, 0, 0));
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ConsolePictureTest,
                         ::testing::Values(host::AppKind::Console, host::AppKind::Web), [](const auto& info) {
                           return std::string(info.param == host::AppKind::Console ? "Console" : "Web");
                         });

}  // namespace
