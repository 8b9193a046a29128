// Graphics.DrawPicture, loaded by its declaration as a plugin loads it and
// called by name as host code calls it, in every kind of picture: at full
// size, scaled up and down, from a part of the source, at an offset, cut to
// both pictures, and into itself. Pictures whose top half differs from
// their bottom half must land upright.
#include "PictureTest.h"

namespace {

using host::RGBA;
using host::Value;
using namespace picture_test;

struct Kind {
  const char* name;
  host::AppKind app;
  std::uint32_t format;  // of desktop pictures
};

class DrawPictureTest : public PictureTest, public ::testing::WithParamInterface<Kind> {
 protected:
  void SetUp() override { Configure({.app = GetParam().app, .desktopPictureFormat = GetParam().format}); }

  host::ObjectRef Halves(int w, int h) {
    host::ObjectRef p = NewPicture(w, h);
    EXPECT_TRUE(p);
    if (p) {
      EXPECT_TRUE(halves::FillPicture(p.get(), kRed, kBlue));
    }
    return p;
  }

  // Every pixel of rows [top, bottom) and columns [left, right) is near the colour.
  void ExpectArea(Obj p, int left, int top, int right, int bottom, RGBA colour, int tolerance = 0) {
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) {
        std::optional<RGBA> seen = host::PicturePixel(p, x, y);
        ASSERT_TRUE(seen) << x << ", " << y;
        const bool near = std::abs(seen->r - colour.r) <= tolerance &&
                          std::abs(seen->g - colour.g) <= tolerance &&
                          std::abs(seen->b - colour.b) <= tolerance;
        EXPECT_TRUE(near) << "pixel " << x << ", " << y << " is " << *seen << ", not " << colour;
      }
  }
};

TEST_P(DrawPictureTest, AtFullSize) {
  host::ObjectRef src = Halves(4, 6);
  host::ObjectRef dest = NewPicture(4, 6);
  Draw(dest.get(), src.get(), 0, 0, 4, 6);
  ExpectArea(dest.get(), 0, 0, 4, 3, kRed);
  ExpectArea(dest.get(), 0, 3, 4, 6, kBlue);
}

TEST_P(DrawPictureTest, ScaledUpAndDown) {
  host::ObjectRef src = Halves(4, 6);
  host::ObjectRef big = NewPicture(8, 12);
  Draw(big.get(), src.get(), 0, 0, 8, 12);
  ExpectArea(big.get(), 0, 0, 8, 5, kRed, 2);
  ExpectArea(big.get(), 0, 7, 8, 12, kBlue, 2);

  host::ObjectRef small = NewPicture(2, 4);
  Draw(small.get(), big.get(), 0, 0, 2, 4);
  ExpectArea(small.get(), 0, 0, 2, 1, kRed, 2);
  ExpectArea(small.get(), 0, 3, 2, 4, kBlue, 2);
}

TEST_P(DrawPictureTest, APartOfTheSourceAtAnOffset) {
  host::ObjectRef src = Halves(4, 6);
  host::ObjectRef dest = NewPicture(8, 8);
  // The bottom half of the source, to (2, 1).
  Draw(dest.get(), src.get(), 2, 1, 4, 3, 0, 3, 4, 3);
  ExpectArea(dest.get(), 2, 1, 6, 4, kBlue);
  ExpectArea(dest.get(), 0, 0, 8, 1, kWhite);
  ExpectArea(dest.get(), 0, 1, 2, 8, kWhite);
  ExpectArea(dest.get(), 6, 1, 8, 8, kWhite);
  ExpectArea(dest.get(), 2, 4, 6, 8, kWhite);
}

TEST_P(DrawPictureTest, CutToBothPictures) {
  host::ObjectRef src = Halves(4, 6);
  host::ObjectRef dest = NewPicture(4, 6);
  // Only the source's bottom right quarter lands, at the top left.
  Draw(dest.get(), src.get(), -2, -3, 4, 6);
  ExpectArea(dest.get(), 0, 0, 2, 3, kBlue);
  ExpectArea(dest.get(), 2, 0, 4, 6, kWhite);
  ExpectArea(dest.get(), 0, 3, 2, 6, kWhite);
  // A source rectangle reaching past the source draws what there is.
  host::ObjectRef other = NewPicture(4, 6);
  Draw(other.get(), src.get(), 0, 0, 4, 6, 0, 3, 4, 6);
  ExpectArea(other.get(), 0, 0, 4, 3, kBlue);
  ExpectArea(other.get(), 0, 3, 4, 6, kWhite);
  // Far too large a destination ends quickly.
  Draw(other.get(), src.get(), 0, 0, std::intptr_t(1) << 40, std::intptr_t(1) << 40);
  Draw(other.get(), src.get(), -(std::intptr_t(1) << 40), 0, 4, 6);
}

TEST_P(DrawPictureTest, ByNameWithTheDefaults) {
  host::ObjectRef src = Halves(4, 6);
  host::ObjectRef dest = NewPicture(4, 6);
  host::ObjectRef g = Adopt(calls.graphics(dest.get()));
  host::CallResult r =
      host().call(Value::object(g.get()), "DrawPicture", {Value::object(src.get()), 0, 0, 4, 6});
  ASSERT_TRUE(r.ok()) << r.describe();
  ExpectArea(dest.get(), 0, 0, 4, 3, kRed);
  ExpectArea(dest.get(), 0, 3, 4, 6, kBlue);
  // -10000 for a destination side also stands for the source's.
  host::ObjectRef other = NewPicture(4, 6);
  Draw(other.get(), src.get(), 0, 0, -10000, -10000);
  ExpectArea(other.get(), 0, 0, 4, 3, kRed);
}

TEST_P(DrawPictureTest, IntoItself) {
  host::ObjectRef p = Halves(8, 12);
  Draw(p.get(), p.get(), 0, 0, 4, 6);
  ExpectArea(p.get(), 0, 0, 4, 2, kRed, 2);
  ExpectArea(p.get(), 0, 4, 4, 6, kBlue, 2);
  ExpectArea(p.get(), 4, 0, 8, 6, kRed);
  ExpectArea(p.get(), 0, 6, 8, 12, kBlue);
}

TEST_P(DrawPictureTest, NothingForEmptySizes) {
  host::ObjectRef src = Halves(4, 6);
  host::ObjectRef dest = NewPicture(4, 6);
  const std::intptr_t sizes[][4] = {{0, 6, 4, 6}, {4, -1, 4, 6}, {4, 6, 0, 6}, {4, 6, 4, -5}};
  for (const auto& s : sizes)
    Draw(dest.get(), src.get(), 0, 0, s[0], s[1], 0, 0, s[2], s[3]);
  Draw(dest.get(), src.get(), 0, 0, 4, 6, 4, 0);  // the source rectangle lies past the source
  ExpectArea(dest.get(), 0, 0, 4, 6, kWhite);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DrawPictureTest,
                         ::testing::Values(Kind{"Desktop1", host::AppKind::Desktop, 1},
                                           Kind{"Desktop2", host::AppKind::Desktop, 2},
                                           Kind{"Desktop3", host::AppKind::Desktop, 3},
                                           Kind{"Desktop4", host::AppKind::Desktop, 4},
                                           Kind{"Desktop5", host::AppKind::Desktop, 5},
                                           Kind{"Desktop6", host::AppKind::Desktop, 6},
                                           Kind{"Console", host::AppKind::Console, 6},
                                           Kind{"Web", host::AppKind::Web, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
