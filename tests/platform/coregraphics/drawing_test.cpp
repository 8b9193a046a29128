// Drawing into contexts: orientation on every path, the compositing
// operations, alpha, interpolation, clipping, the graphics state, fills
// and clears.
#include "GraphicsTestSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

using namespace gfx;

namespace {

// Draws small images and rectangles into bitmap contexts, reads the pixels back and compares them
// with values computed here. Two tables pair operation numbers with reference formulas, one for a
// single premultiplied channel, the other for straight RGB triples. Drawing coordinates have y up,
// while At and Set count rows from the top, so a rectangle from y = 2 to 4 in a 4-high context is
// read at rows 0 and 1. State set on a context lasts into later draws, so mode, alpha, clip and
// transform calls come before the draw they are to affect.
class DrawingTest : public GraphicsTest {};

// Does no multiplying: the caller passes colour already scaled by alpha, so r, g and b must not
// exceed a. Premultiplied(96, 32, 0, 128) gives the bytes {128, 96, 32, 0}.
Pixel Premultiplied(int r, int g, int b, int a) {  // A, R, G, B bytes
  return Pixel{uint8_t(a), uint8_t(r), uint8_t(g), uint8_t(b)};
}

// An image drawn into the whole context lands upright; into a flipped
// context (translated by the height, y scaled by -1) upside down; scaled up
// and down it keeps its orientation.
TEST_F(DrawingTest, ImagesLandUprightOnEveryPath) {
  struct Case {
    const char* name;
    size_t w, h;
    bool flipped;
    CGInterpolationQuality quality;
  };
  // Sizes are relative to the 6 x 4 picture: 12 x 16 enlarges by 2 across and 4 down, 3 x 2 halves
  // both. The enlargements turn interpolation off so that the border between the colours stays
  // sharp.
  const Case cases[] = {
      {"same size", 6, 4, false, kCGInterpolationDefault},
      {"flipped", 6, 4, true, kCGInterpolationDefault},
      {"enlarged", 12, 16, false, kCGInterpolationNone},
      {"enlarged, flipped", 12, 16, true, kCGInterpolationNone},
      {"reduced, high", 3, 2, false, kCGInterpolationHigh},
      {"reduced, high, flipped", 3, 2, true, kCGInterpolationHigh},
  };
  Image image = TopRedBottomBlue(6, 4);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The picture is opaque, and at alpha 255 premultiplied and straight bytes are the same, so
    // both layouts share one set of expected pixels.
    for (CGBitmapInfo info : {kCGImageAlphaPremultipliedFirst, kCGImageAlphaFirst}) {
      SCOPED_TRACE(info);
      Context c = MakeContext(k.w, k.h, info);
      CGContextSetInterpolationQuality(c.get(), k.quality);
      if (k.flipped) {
        // Together the two calls map (x, y) to (x, h - y). Without the translation the image would
        // land between -h and 0, wholly outside the context.
        CGContextTranslateCTM(c.get(), 0, CGFloat(k.h));
        CGContextScaleCTM(c.get(), 1, -1);
      }
      CGContextDrawImage(c.get(), CGRectMake(0, 0, CGFloat(k.w), CGFloat(k.h)), image.get());
      const Pixel top = k.flipped ? kBlue : kRed, bottom = k.flipped ? kRed : kBlue;
      // Widths of 6 and 12 must match exactly; the reduced 3 x 2 cases fall through to the
      // comparison with a tolerance.
      if (k.w >= 6) {
        ExpectHalves(c.get(), top, bottom);
        continue;
      }
      // A reduction filters over more than the footprint of a pixel, so the
      // two halves of so small an image blend a little at their border.
      for (size_t y = 0; y < k.h; ++y)
        for (size_t x = 0; x < k.w; ++x)
          for (size_t ch = 0; ch < 4; ++ch)
            EXPECT_LE(Diff(At(c.get(), x, y)[ch], (y < k.h / 2 ? top : bottom)[ch]), 20)
                << x << ", " << y << ", channel " << ch;
    }
  }
}

// Takes an image through a context and back, then cuts parts in two ways whose y axes run in
// opposite directions.
TEST_F(DrawingTest, ContextImagesAndPartsKeepTheirOrientation) {
  Image image = TopRedBottomBlue(4, 4);
  Context c = MakeContext(4, 4);
  CGContextDrawImage(c.get(), CGRectMake(0, 0, 4, 4), image.get());
  Image copy = Image::adopt(CGBitmapContextCreateImage(c.get()));
  Context again = MakeContext(4, 4);
  CGContextDrawImage(again.get(), CGRectMake(0, 0, 4, 4), copy.get());
  ExpectHalves(again.get(), kRed, kBlue);

  // A part (origin at the top left) of the top half is all red.
  Image top = Image::adopt(CGImageCreateWithImageInRect(image.get(), CGRectMake(0, 0, 4, 2)));
  // Stops the test here on failure, since the calls below use the part.
  ASSERT_TRUE(top);
  EXPECT_EQ(CGImageGetHeight(top.get()), 2u);
  Context part = MakeContext(4, 4);
  CGContextDrawImage(part.get(), CGRectMake(0, 0, 4, 4), top.get());
  ExpectHalves(part.get(), kRed, kRed);

  // The source rectangle of a part-drawing has y up: its upper half is red.
  Context from = MakeContext(4, 4);
  QRXContextDrawImageFromRect(from.get(), CGRectMake(0, 0, 4, 4), image.get(), CGRectMake(0, 2, 4, 2));
  ExpectHalves(from.get(), kRed, kRed);
  // Drawn over the previous result in the same context; the source is opaque and fills it, so no
  // red may remain.
  QRXContextDrawImageFromRect(from.get(), CGRectMake(0, 0, 4, 4), image.get(), CGRectMake(0, 0, 4, 2));
  ExpectHalves(from.get(), kBlue, kBlue);
  // A source reaching above the image is cut, and the destination with it:
  // the image's top half fills the lower half of the rectangle only.
  Context cut = MakeContext(4, 4);
  // The source runs from y = 2 to 6 but the image ends at 4, so 2 of its 4 rows exist. The scale
  // is 1 to 1, which leaves y = 0 to 2 of the destination to be painted.
  QRXContextDrawImageFromRect(cut.get(), CGRectMake(0, 0, 4, 4), image.get(), CGRectMake(0, 2, 4, 4));
  ExpectHalves(cut.get(), (Pixel{0, 0, 0, 0}), kRed);
}

// One row of the operation table. The formula is applied to alpha as well as to colour: for the
// alpha channel s equals sa and d equals da, so source over gives sa + da * (1 - sa).
struct OperationCase {
  int op;
  const char* name;
  double (*f)(double s, double sa, double d, double da);  // one premultiplied channel
};

// Porter-Duff on premultiplied values.
const OperationCase kOperations[] = {
    {0, "clear", [](double, double, double, double) { return 0.0; }},
    {1, "copy", [](double s, double, double, double) { return s; }},
    {2, "source over", [](double s, double sa, double d, double) { return s + d * (1 - sa); }},
    {3, "source in", [](double s, double, double, double da) { return s * da; }},
    {4, "source out", [](double s, double, double, double da) { return s * (1 - da); }},
    {5, "source atop", [](double s, double sa, double d, double da) { return s * da + d * (1 - sa); }},
    {6, "destination over", [](double s, double, double d, double da) { return s * (1 - da) + d; }},
    {7, "destination in", [](double, double sa, double d, double) { return d * sa; }},
    {8, "destination out", [](double, double sa, double d, double) { return d * (1 - sa); }},
    {9, "destination atop", [](double s, double sa, double d, double da) { return s * (1 - da) + d * sa; }},
    {10, "XOR", [](double s, double sa, double d, double da) { return s * (1 - da) + d * (1 - sa); }},
    {11, "plus darker",
     [](double s, double sa, double d, double da) {
       // Adds up how far each side falls short of its own alpha and takes that from the joint
       // alpha. With s = 96, sa = 128, d = 0, da = 192 (of 255) the joint alpha is capped at 255
       // and the result is 255 - 32 - 192 = 31.
       double a = std::min(1.0, sa + da);
       // Two dark opaque colours would go below zero: s = d = 0 with both alphas 1 gives 1 - 1 - 1
       // = -1.
       return std::max(0.0, a - (sa - s) - (da - d));
     }},
    {12, "highlight", [](double s, double sa, double d, double) { return s + d * (1 - sa); }},
    {13, "plus lighter", [](double s, double, double d, double) { return std::min(1.0, s + d); }},
    {14, "multiply",
     [](double s, double sa, double d, double da) { return s * (1 - da) + d * (1 - sa) + s * d; }},
    {99, "out of range", [](double s, double sa, double d, double) { return s + d * (1 - sa); }},
};

// Runs each row of kOperations on one pixel. For source over the green channel should be 32 + 64 *
// (1 - 128/255), about 63.9, and alpha 128 + 192 * (1 - 128/255), about 223.6.
TEST_F(DrawingTest, CompositingOperationsGiveThePorterDuffResults) {
  // Source: red-ish at half alpha; destination: blue-green at 3/4 alpha
  // (premultiplied A, R, G, B).
  const Pixel src = Premultiplied(96, 32, 0, 128), dst = Premultiplied(0, 64, 160, 192);
  Image s = MakeImage(1, 1, 8, 32, 4, Rgb().get(), kCGImageAlphaPremultipliedFirst,
                      std::vector<uint8_t>(src.begin(), src.end()));
  for (const OperationCase& k : kOperations) {
    SCOPED_TRACE(k.name);
    // A new context for each operation keeps the mode and pixel of the previous one out of the
    // result.
    Context c = MakeContext(1, 1);
    Set(c.get(), 0, 0, dst);
    // The number 99 is passed like the others. Its table row holds the source-over formula, which
    // is also the mode a context starts with, so the number may be ignored or mapped to source
    // over but must not select anything else.
    QRXContextSetCompositingOperation(c.get(), k.op);
    CGContextDrawImage(c.get(), CGRectMake(0, 0, 1, 1), s.get());
    Pixel got = At(c.get(), 0, 0);
    const double sa = src[0] / 255.0, da = dst[0] / 255.0;
    for (size_t ch = 0; ch < 4; ++ch) {
      double want = k.f(src[ch] / 255.0, sa, dst[ch] / 255.0, da) * 255;
      // The wanted value is not rounded while the pixel is a whole byte, so one step of difference
      // is allowed, with 0.01 for floating-point error.
      EXPECT_LE(std::fabs(got[ch] - want), 1.01) << "channel " << ch;
    }
  }
}

// The blend modes as the PDF reference gives them: B(Cs, Cd) on straight
// colour, mixed as s * (1 - da) + d * (1 - sa) + sa * da * B; alpha is
// always sa + da - sa * da.
using Rgb3 = std::array<double, 3>;
// One row of the blend table. The function takes whole colours and not single channels because
// hue, saturation, colour and luminosity mix the three channels.
struct BlendCase {
  int op;
  const char* name;
  Rgb3 (*blend)(Rgb3 cs, Rgb3 cd);
};

// Turns a one-channel formula into a function on colours. The formula is a template argument, so
// each instance is a plain function whose address fits BlendCase::blend; a lambda used this way
// must capture nothing.
template <double (*B)(double cs, double cd)>
Rgb3 Separable(Rgb3 cs, Rgb3 cd) {
  return {B(cs[0], cd[0]), B(cs[1], cd[1]), B(cs[2], cd[2])};
}
// Equals 1 - (1 - cs) * (1 - cd), so for inputs from 0 to 1 the result stays in that range and is
// not below either input: 0.5 with 0.5 gives 0.75.
double Screen(double cs, double cd) {
  return cs + cd - cs * cd;
}
// Multiplies for a dark source and screens for a light one. The halves meet at cs = 0.5, where
// both give cd. Overlay is the same formula with the arguments swapped.
double HardLight(double cs, double cd) {
  return cs <= 0.5 ? cs * 2 * cd : Screen(2 * cs - 1, cd);
}
// A source of 0.5 leaves cd as it is; below that it darkens, above it lightens.
double SoftLight(double cs, double cd) {
  if (cs <= 0.5) return cd - (1 - 2 * cs) * cd * (1 - cd);
  // The cubic stands in for the square root near black. The two meet at cd = 0.25, where ((16 *
  // 0.25 - 12) * 0.25 + 4) * 0.25 = 0.5 = sqrt(0.25).
  const double d = cd <= 0.25 ? ((16 * cd - 12) * cd + 4) * cd : std::sqrt(cd);
  return cd + (2 * cs - 1) * (d - cd);
}
// The weights add up to 1, so adding d to each channel raises the result by exactly d. SetLum
// depends on this.
double Lum(Rgb3 c) {
  return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2];
}
// Brings a colour back into 0 to 1 by shrinking its channels towards its luminosity, which stays
// the same. For (-0.2, 0.4, 0.4) the luminosity is 0.22 and the factor 0.22 / 0.42, giving about
// (0, 0.314, 0.314), again 0.22.
Rgb3 ClipColor(Rgb3 c) {
  // Taken before the loop, because the loop overwrites c and each channel must be scaled by the
  // same factor.
  const double l = Lum(c), n = std::min({c[0], c[1], c[2]}), x = std::max({c[0], c[1], c[2]});
  for (double& v : c) {
    // Sends the lowest channel exactly to 0. As l is at least 0 for the colours used here and n is
    // negative, the divisor is positive.
    if (n < 0) v = l + (v - l) * l / (l - n);
    // Sends the highest channel exactly to 1. SetLum shifts colours whose channels span at most 1,
    // so no colour needs both corrections.
    if (x > 1) v = l + (v - l) * (1 - l) / (x - l);
  }
  return c;
}
// Shifts the three channels equally, which keeps their differences, until the luminosity is l;
// ClipColor then deals with channels pushed out of range without changing that luminosity.
Rgb3 SetLum(Rgb3 c, double l) {
  const double d = l - Lum(c);
  return ClipColor({c[0] + d, c[1] + d, c[2] + d});
}
double Sat(Rgb3 c) {
  return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
}
// Stretches the channels so that the lowest becomes 0 and the highest s, with the middle one in
// proportion: (0.2, 0.5, 0.8) with s = 0.3 gives (0, 0.15, 0.3). A grey has no spread to stretch
// and would divide by zero, so it becomes black. The luminosity changes, which is why the table
// wraps the result in SetLum.
Rgb3 SetSat(Rgb3 c, double s) {
  const double n = std::min({c[0], c[1], c[2]}), x = std::max({c[0], c[1], c[2]});
  Rgb3 out{};
  for (size_t i = 0; i < 3; ++i)
    out[i] = x > n ? (c[i] - n) * s / (x - n) : 0;
  return out;
}

// Numbers continue from the Porter-Duff table. The last four rows differ in what they take from
// each side; hue, for example, takes the source's hue with the saturation and luminosity of the
// destination.
const BlendCase kBlendModes[] = {
    {15, "screen", Separable<Screen>},
    {16, "overlay", Separable<[](double cs, double cd) { return HardLight(cd, cs); }>},
    {17, "darken", Separable<[](double cs, double cd) { return std::min(cs, cd); }>},
    {18, "lighten", Separable<[](double cs, double cd) { return std::max(cs, cd); }>},
    {19, "colour dodge", Separable<[](double cs, double cd) {
       // The order of the tests matters: a black destination stays black even under a white
       // source, and only then does cs >= 1 give 1, which also keeps 1 - cs from being a zero
       // divisor.
       return cd == 0 ? 0 : cs >= 1 ? 1 : std::min(1.0, cd / (1 - cs));
     }>},
    {20, "colour burn", Separable<[](double cs, double cd) {
       // The mirror image of dodge: a white destination stays white even under a black source, and
       // cs <= 0 is caught before the division by cs.
       return cd >= 1 ? 1 : cs <= 0 ? 0 : 1 - std::min(1.0, (1 - cd) / cs);
     }>},
    {21, "soft light", Separable<SoftLight>},
    {22, "hard light", Separable<HardLight>},
    {23, "difference", Separable<[](double cs, double cd) { return std::fabs(cs - cd); }>},
    {24, "exclusion", Separable<[](double cs, double cd) { return cs + cd - 2 * cs * cd; }>},
    {25, "hue", [](Rgb3 cs, Rgb3 cd) { return SetLum(SetSat(cs, Sat(cd)), Lum(cd)); }},
    {26, "saturation", [](Rgb3 cs, Rgb3 cd) { return SetLum(SetSat(cd, Sat(cs)), Lum(cd)); }},
    {27, "colour", [](Rgb3 cs, Rgb3 cd) { return SetLum(cs, Lum(cd)); }},
    {28, "luminosity", [](Rgb3 cs, Rgb3 cd) { return SetLum(cd, Lum(cs)); }},
};

// Compares each blend mode with its formula on two pairs of half-transparent colours, so that the
// parts where only one of the two covers count as well as the overlap.
TEST_F(DrawingTest, BlendModesGiveTheirFormulas) {
  // Straight colours chosen so that the modes differ from each other (screen
  // from lighten, soft light from hard light, ...), in both orders.
  struct Straight {
    int r, g, b, a;
  };
  const std::pair<Straight, Straight> pairs[] = {
      {{200, 60, 130, 160}, {90, 210, 40, 200}},
      {{40, 180, 230, 200}, {220, 30, 150, 170}},
  };
  auto premultiply = [](Straight c) {
    // Adding 127 before the division rounds to the nearest byte: 200 at alpha 160 is 32000 / 255 =
    // 125.49 and gives 125.
    auto p = [&](int v) { return uint8_t((v * c.a + 127) / 255); };
    return Pixel{uint8_t(c.a), p(c.r), p(c.g), p(c.b)};
  };
  for (const auto& [srcStraight, dstStraight] : pairs) {
    const Pixel src = premultiply(srcStraight), dst = premultiply(dstStraight);
    Image s = MakeImage(1, 1, 8, 32, 4, Rgb().get(), kCGImageAlphaPremultipliedFirst,
                        std::vector<uint8_t>(src.begin(), src.end()));
    const double sa = src[0] / 255.0, da = dst[0] / 255.0;
    // Straight colour is recovered from the rounded bytes, not taken from the table, since those
    // bytes are all that the drawing sees. A red of 200 at alpha 160 is stored as 125 and comes
    // back as 125 / 160, about 199.2 of 255.
    const Rgb3 cs{src[1] / 255.0 / sa, src[2] / 255.0 / sa, src[3] / 255.0 / sa};
    const Rgb3 cd{dst[1] / 255.0 / da, dst[2] / 255.0 / da, dst[3] / 255.0 / da};
    for (const BlendCase& k : kBlendModes) {
      SCOPED_TRACE(testing::Message()
                   << k.name << " of " << srcStraight.r << "," << srcStraight.g << "," << srcStraight.b);
      Context c = MakeContext(1, 1);
      Set(c.get(), 0, 0, dst);
      QRXContextSetCompositingOperation(c.get(), k.op);
      CGContextDrawImage(c.get(), CGRectMake(0, 0, 1, 1), s.get());
      const Pixel got = At(c.get(), 0, 0);
      // The coverage of the two layers is joined in the same way in each mode, so alpha needs no
      // formula from the table.
      EXPECT_LE(std::fabs(got[0] - (sa + da - sa * da) * 255), 1.01) << "alpha";
      const Rgb3 b = k.blend(cs, cd);
      for (size_t ch = 0; ch < 3; ++ch) {
        // The three terms are the source where the destination is clear, the destination where the
        // source is clear, and the blended colour where they overlap. The index is ch + 1 because
        // alpha comes first in the pixel.
        const double want =
            (src[ch + 1] / 255.0 * (1 - da) + dst[ch + 1] / 255.0 * (1 - sa) + sa * da * b[ch]) * 255;
        EXPECT_LE(std::fabs(got[ch + 1] - want), 2.01)
            << "channel " << ch + 1 << ": " << int(got[ch + 1]) << " for " << want;
      }
    }
  }
}

// Sets the same operation once by number and once as a CGBlendMode, and expects the same number to
// be read back and the same pixel to be drawn.
TEST_F(DrawingTest, BlendModesReachTheSameTable) {
  const Pixel dst = Premultiplied(0, 64, 160, 192);
  Image s = MakeImage(1, 1, 8, 32, 4, Rgb().get(), kCGImageAlphaPremultipliedFirst, {128, 96, 32, 0});
  Context viaOperation = MakeContext(1, 1), viaBlend = MakeContext(1, 1);
  for (auto [mode, op] : {std::pair{kCGBlendModeDestinationAtop, 9}, std::pair{kCGBlendModeMultiply, 14},
                          std::pair{kCGBlendModeCopy, 1}, std::pair{kCGBlendModePlusLighter, 13}}) {
    SCOPED_TRACE(op);
    // Both contexts are reused across the modes, so the destination has to be put back before each
    // draw.
    Set(viaOperation.get(), 0, 0, dst);
    Set(viaBlend.get(), 0, 0, dst);
    QRXContextSetCompositingOperation(viaOperation.get(), op);
    CGContextSetBlendMode(viaBlend.get(), mode);
    EXPECT_EQ(QRXContextGetCompositingOperation(viaBlend.get()), op);
    CGContextDrawImage(viaOperation.get(), CGRectMake(0, 0, 1, 1), s.get());
    CGContextDrawImage(viaBlend.get(), CGRectMake(0, 0, 1, 1), s.get());
    EXPECT_EQ(At(viaOperation.get(), 0, 0), At(viaBlend.get(), 0, 0));
  }
}

// Half alpha halves the coverage of an opaque image and of a fill, under
// copy (replacing) and source over (onto clear) alike.
TEST_F(DrawingTest, HalfAlphaHalvesCoverage) {
  // The expected value is the same in both modes: copy writes half of 255, and source over adds
  // half of 255 to an empty pixel. In the red half the blue channel must stay exactly 0.
  Image image = TopRedBottomBlue(2, 2);
  for (CGBlendMode mode : {kCGBlendModeCopy, kCGBlendModeNormal}) {
    SCOPED_TRACE(mode);
    Context c = MakeContext(2, 2);
    CGContextSetBlendMode(c.get(), mode);
    CGContextSetAlpha(c.get(), 0.5f);
    CGContextDrawImage(c.get(), CGRectMake(0, 0, 2, 2), image.get());
    Pixel top = At(c.get(), 0, 0), bottom = At(c.get(), 1, 1);
    EXPECT_LE(Diff(top[0], 128), 1);
    EXPECT_LE(Diff(top[1], 128), 1);
    EXPECT_EQ(top[3], 0);
    EXPECT_LE(Diff(bottom[3], 128), 1);

    // The fill gets a context of its own, since source over onto the half-covered image pixels
    // would give more than half alpha.
    Context f = MakeContext(2, 2);
    CGContextSetBlendMode(f.get(), mode);
    CGContextSetAlpha(f.get(), 0.5f);
    CGContextSetRGBFillColor(f.get(), 0, 1, 0, 1);
    CGContextFillRect(f.get(), CGRectMake(0, 0, 2, 2));
    EXPECT_LE(Diff(At(f.get(), 1, 0)[0], 128), 1);
    EXPECT_LE(Diff(At(f.get(), 1, 0)[2], 128), 1);
  }
}

// A one-pixel checkerboard reduced 8 times with high quality is an even
// grey; without interpolation it stays black and white.
TEST_F(DrawingTest, HighQualityReductionFiltersACheckerboard) {
  const size_t n = 64;
  std::vector<uint8_t> bytes(n * n * 4);
  for (size_t y = 0; y < n; ++y)
    for (size_t x = 0; x < n; ++x) {
      // Neighbours differ in both directions, so a block with an even side holds as many white
      // pixels as black ones.
      uint8_t v = (x + y) % 2 ? 255 : 0;
      uint8_t* p = &bytes[(y * n + x) * 4];
      p[0] = 255, p[1] = v, p[2] = v, p[3] = v;
    }
  Image board = MakeImage(n, n, 8, 32, n * 4, Rgb().get(), kCGImageAlphaPremultipliedFirst, bytes);

  // Other factors, whole or not, come out grey as well.
  for (size_t side : {5u, 7u, 9u, 11u, 13u, 20u, 32u}) {
    // A side of 5 makes each pixel cover 12.8 source pixels across, so footprints cut through
    // squares and the balance is not perfect. That is why the range allowed here is wider than for
    // the 8 x 8 case below.
    SCOPED_TRACE(side);
    Context c = MakeContext(side, side);
    CGContextSetInterpolationQuality(c.get(), kCGInterpolationHigh);
    CGContextDrawImage(c.get(), CGRectMake(0, 0, CGFloat(side), CGFloat(side)), board.get());
    // Start at the opposite ends, so the first pixel sets both. One colour channel is enough, as
    // the board is grey.
    int lo = 255, hi = 0;
    for (size_t y = 0; y < side; ++y)
      for (size_t x = 0; x < side; ++x)
        lo = std::min(lo, int(At(c.get(), x, y)[1])), hi = std::max(hi, int(At(c.get(), x, y)[1]));
    EXPECT_GE(lo, 105) << hi;
    EXPECT_LE(hi, 150) << lo;
  }

  // Here each pixel covers exactly 8 x 8 squares, 32 white and 32 black, for an average of 127.5.
  Context high = MakeContext(8, 8);
  CGContextSetInterpolationQuality(high.get(), kCGInterpolationHigh);
  CGContextDrawImage(high.get(), CGRectMake(0, 0, 8, 8), board.get());
  Context none = MakeContext(8, 8);
  CGContextSetInterpolationQuality(none.get(), kCGInterpolationNone);
  CGContextDrawImage(none.get(), CGRectMake(0, 0, 8, 8), board.get());
  for (size_t y = 0; y < 8; ++y)
    for (size_t x = 0; x < 8; ++x) {
      SCOPED_TRACE(testing::Message() << x << ", " << y);
      Pixel h = At(high.get(), x, y);
      for (size_t ch = 1; ch < 4; ++ch)
        EXPECT_LE(Diff(h[ch], 128), 3);
      Pixel p = At(none.get(), x, y);
      // Without filtering a pixel comes from a single square, so no grey may appear.
      EXPECT_TRUE(p[1] == 0 || p[1] == 255) << int(p[1]);
    }
}

// Enlargement is smooth with interpolation and blocky without.
TEST_F(DrawingTest, EnlargementIsSmoothUnlessInterpolationIsOff) {
  Image ramp = MakeImage(2, 1, 8, 32, 8, Rgb().get(), kCGImageAlphaPremultipliedFirst,
                         {255, 0, 0, 0, 255, 255, 255, 255});
  // The smooth context keeps its default quality, so this also checks that the default
  // interpolates.
  Context smooth = MakeContext(8, 1), blocky = MakeContext(8, 1);
  CGContextSetInterpolationQuality(blocky.get(), kCGInterpolationNone);
  CGContextDrawImage(smooth.get(), CGRectMake(0, 0, 8, 1), ramp.get());
  CGContextDrawImage(blocky.get(), CGRectMake(0, 0, 8, 1), ramp.get());
  // Starting from -1 lets the first column pass with a value of 0.
  int last = -1, between = 0;
  for (size_t x = 0; x < 8; ++x) {
    int v = At(smooth.get(), x, 0)[1];
    EXPECT_GE(v, last);
    last = v;
    if (v > 0 && v < 255) ++between;
    // Each of the two source pixels fills 4 of the 8 columns.
    EXPECT_EQ(At(blocky.get(), x, 0)[1], x < 4 ? 0 : 255);
  }
  // A ramp with one or two grey columns at the step would still rise steadily; this asks for a
  // gradual change.
  EXPECT_GE(between, 4);
}

TEST_F(DrawingTest, ClipAndTransformLimitDrawing) {
  Context c = MakeContext(4, 4);
  CGContextClipToRect(c.get(), CGRectMake(0, 2, 4, 2));  // the top half (y up)
  CGContextSetRGBFillColor(c.get(), 1, 0, 0, 1);
  CGContextFillRect(c.get(), CGRectMake(0, 0, 4, 4));
  ExpectHalves(c.get(), kRed, (Pixel{0, 0, 0, 0}));

  Context t = MakeContext(4, 4);
  CGContextTranslateCTM(t.get(), 0, 2);
  CGContextScaleCTM(t.get(), 2, 1);
  CGContextSetRGBFillColor(t.get(), 0, 0, 1, 1);
  // The transform takes (x, y) to (2x, y + 2).
  CGContextFillRect(t.get(), CGRectMake(0, 0, 2, 2));  // lands on (0, 2)-(4, 4): the top rows
  ExpectHalves(t.get(), kBlue, (Pixel{0, 0, 0, 0}));
  CGAffineTransform m = CGContextGetCTM(t.get());
  EXPECT_TRUE(CGAffineTransformEqualToTransform(m, CGAffineTransformMake(2, 0, 0, 1, 0, 2)));
}

TEST_F(DrawingTest, SaveAndRestorePutBackTransformClipColourAndMode) {
  Context c = MakeContext(4, 4);
  // Set before the save, so it is the colour that the restore must bring back.
  CGContextSetRGBFillColor(c.get(), 0, 0, 1, 1);
  CGContextSaveGState(c.get());
  CGContextTranslateCTM(c.get(), 3, 3);
  CGContextClipToRect(c.get(), CGRectMake(0, 0, 1, 1));
  CGContextSetRGBFillColor(c.get(), 1, 0, 0, 1);
  CGContextSetBlendMode(c.get(), kCGBlendModeClear);
  CGContextSetInterpolationQuality(c.get(), kCGInterpolationNone);
  CGContextRestoreGState(c.get());
  EXPECT_TRUE(CGAffineTransformIsIdentity(CGContextGetCTM(c.get())));
  // 2 is source over, the mode in force at the save although it was never set.
  EXPECT_EQ(QRXContextGetCompositingOperation(c.get()), 2);
  EXPECT_EQ(CGContextGetInterpolationQuality(c.get()), kCGInterpolationDefault);
  // The clip box is given in user space, so it matches only if both the clip and the transform are
  // back.
  EXPECT_TRUE(CGRectEqualToRect(CGContextGetClipBoundingBox(c.get()), CGRectMake(0, 0, 4, 4)));
  // The fill shows what the getters cannot: the colour is blue again, and clear mode no longer
  // wipes the pixels.
  CGContextFillRect(c.get(), CGRectMake(0, 0, 4, 4));
  ExpectHalves(c.get(), kBlue, kBlue);
}

// Edges between pixels are antialiased; copy changes nothing outside the
// rectangle even there.
TEST_F(DrawingTest, PartialPixelsAreCoveredInProportion) {
  Context c = MakeContext(3, 1);
  for (size_t x = 0; x < 3; ++x)
    Set(c.get(), x, 0, kBlue);
  CGContextSetBlendMode(c.get(), kCGBlendModeCopy);
  CGContextSetRGBFillColor(c.get(), 1, 0, 0, 1);
  // Covers x = 0.5 to 1.5, half of the left pixel and half of the middle one.
  CGContextFillRect(c.get(), CGRectMake(0.5f, 0, 1, 1));
  Pixel left = At(c.get(), 0, 0), middle = At(c.get(), 1, 0), right = At(c.get(), 2, 0);
  EXPECT_LE(Diff(left[1], 128), 2);  // half red, half blue
  EXPECT_LE(Diff(left[3], 128), 2);
  // Copy at half coverage mixes old and new pixel. Both are opaque, so alpha stays 255 and must
  // not fall to 128.
  EXPECT_EQ(left[0], 255);
  EXPECT_LE(Diff(middle[1], 128), 2);
  EXPECT_EQ(right, kBlue);
}

// A quarter turn lands the image's top on the left; a diamond (a square
// turned by 45 degrees) covers its area, antialiased along the edges.
TEST_F(DrawingTest, RotatedDrawingFollowsTheTransform) {
  Image image = TopRedBottomBlue(4, 4);
  Context c = MakeContext(4, 4);
  CGContextTranslateCTM(c.get(), 4, 0);
  // With the translation this maps (x, y) to (4 - y, x), so the image's top edge at y = 4 lands at
  // x = 0. A float is not exactly a quarter turn, yet the pixels are compared exactly, so the tiny
  // error must not soften the edges.
  CGContextRotateCTM(c.get(), float(M_PI / 2));
  CGContextDrawImage(c.get(), CGRectMake(0, 0, 4, 4), image.get());
  for (size_t y = 0; y < 4; ++y)
    for (size_t x = 0; x < 4; ++x)
      EXPECT_EQ(At(c.get(), x, y), x < 2 ? kRed : kBlue) << x << ", " << y;

  Context d = MakeContext(8, 8);
  CGContextTranslateCTM(d.get(), 4, 0);
  CGContextRotateCTM(d.get(), float(M_PI / 4));
  CGContextSetRGBFillColor(d.get(), 0, 0, 0, 1);
  // A side of sqrt(32) has a diagonal of 8, so the diamond's corners touch the middles of the four
  // sides of the context and its area is 32.
  const CGFloat side = CGFloat(std::sqrt(32.0));
  CGContextFillRect(d.get(), CGRectMake(0, 0, side, side));
  double covered = 0;
  for (size_t y = 0; y < 8; ++y)
    for (size_t x = 0; x < 8; ++x)
      covered += At(d.get(), x, y)[0] / 255.0;
  EXPECT_NEAR(covered, 32, 0.5);
  EXPECT_EQ(At(d.get(), 3, 4)[0], 255);
  EXPECT_EQ(At(d.get(), 0, 0)[0], 0);
  // This pixel spans x = 0 to 1 and y = 4 to 5, and the edge from (0, 4) to (4, 8) is its
  // diagonal, so half of it is covered.
  EXPECT_NEAR(At(d.get(), 0, 3)[0], 128, 20);  // cut by the edge through its corners
}

// A context without premultiplied alpha keeps the pixels a drawing leaves
// alone exactly, even faint ones that premultiplying would change.
TEST_F(DrawingTest, StraightAlphaContextsKeepUntouchedPixels) {
  Context c = MakeContext(3, 1, kCGImageAlphaLast);
  // At alpha 3 a red of 200 premultiplies to 2, which comes back as 170, so a round trip through
  // premultiplied values would show.
  const Pixel faint{200, 100, 50, 3}, solid{10, 20, 30, 255};  // R, G, B, A
  Set(c.get(), 0, 0, faint);
  Set(c.get(), 1, 0, solid);
  Set(c.get(), 2, 0, faint);
  CGContextSetRGBFillColor(c.get(), 1, 1, 1, 0);
  CGContextFillRect(c.get(), CGRectMake(0, 0, 3, 1));  // clear over: no change
  CGContextSetRGBFillColor(c.get(), 1, 0, 0, 1);
  CGContextFillRect(c.get(), CGRectMake(1.5f, 0, 0.5f, 1));  // half of the middle pixel only
  EXPECT_EQ(At(c.get(), 0, 0), faint);
  EXPECT_EQ(At(c.get(), 2, 0), faint);
  Pixel mid = At(c.get(), 1, 0);
  // (255 + 10) / 2 is 132.5; green is 20 / 2 = 10.
  EXPECT_LE(Diff(mid[0], 133), 2);  // half red over (10, 20, 30)
  EXPECT_LE(Diff(mid[1], 10), 2);
  EXPECT_EQ(mid[3], 255);
}

TEST_F(DrawingTest, ClearRectIgnoresModeAndAlpha) {
  Context c = MakeContext(2, 2);
  CGContextSetRGBFillColor(c.get(), 1, 0, 0, 1);
  CGContextFillRect(c.get(), CGRectMake(0, 0, 2, 2));
  // On opaque pixels destination over changes nothing, and an alpha of 0.25 would weaken the
  // effect, so the row comes out empty only if both are ignored.
  CGContextSetBlendMode(c.get(), kCGBlendModeDestinationOver);
  CGContextSetAlpha(c.get(), 0.25f);
  CGContextClearRect(c.get(), CGRectMake(0, 1, 2, 1));  // the top row
  ExpectHalves(c.get(), (Pixel{0, 0, 0, 0}), kRed);
}

// The calls share one context that must still be empty at the end, so a mark left by any of them
// fails the test.
TEST_F(DrawingTest, DegenerateGeometryDrawsNothing) {
  Image image = TopRedBottomBlue(2, 2);
  Context c = MakeContext(2, 2);
  CGContextDrawImage(c.get(), CGRectMake(0, 0, 0, 2), image.get());
  CGContextDrawImage(c.get(), CGRectMake(NAN, 0, 2, 2), image.get());
  CGContextDrawImage(c.get(), CGRectMake(0, 0, INFINITY, 2), image.get());
  CGContextDrawImage(c.get(), CGRectMake(50, 50, 2, 2), image.get());
  CGContextSetRGBFillColor(c.get(), NAN, 1, 0, 1);
  // At this size adding 1e10 is lost in rounding, so the right edge falls on the left one, far
  // outside the context. The fill colour has a NaN component as well.
  CGContextFillRect(c.get(), CGRectMake(-1e30f, -1e30f, 1e10f, 1e10f));
  // Comes last because a zero scale cannot be undone by further scaling, and it would hide what
  // the earlier calls do.
  CGContextScaleCTM(c.get(), 0, 0);
  CGContextDrawImage(c.get(), CGRectMake(0, 0, 2, 2), image.get());
  ExpectHalves(c.get(), (Pixel{0, 0, 0, 0}), (Pixel{0, 0, 0, 0}));
}

TEST_F(DrawingTest, NewerPathCallsAreAbsentWithoutTheNewerLibrary) {
  // This program does not load the newer-system library.
  EXPECT_EQ(&CGPathGetPathBoundingBox, nullptr);
  EXPECT_EQ(&CGPathCreateCopyByTransformingPath, nullptr);
  CGMutablePathRef path = CGPathCreateMutable();
  CGPathAddRect(path, nullptr, CGRectMake(1, 2, 3, 4));
  EXPECT_TRUE(CGRectEqualToRect(CGPathGetBoundingBox(path), CGRectMake(1, 2, 3, 4)));
  EXPECT_EQ(CFGetTypeID(path), CGPathGetTypeID());
  CGPathRelease(path);
}

}  // namespace
