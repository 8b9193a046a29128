// The host class "Graphics": a picture's drawing surface, with DrawPicture.
//
// Coordinates are the host language's: the origin at the top left, y down.
// A desktop picture draws through Core Graphics (what drawing the source
// shows, its mask or alpha applied, composited over the destination); a
// console picture through gd's resampling copy.
#include "pictures/PictureState.h"

#include "objects/Exceptions.h"

#include <CoreGraphics/CGContext.h>

#include <cmath>
#include <optional>

namespace host {

namespace {

struct GraphicsState {
  ObjectRef picture;
};
using GraphicsClass = HostState<GraphicsState>;

PictureState* Surface(REALobject g) {
  GraphicsState* s = GraphicsClass::Of(g);
  return s ? PictureOf(s->picture.get()) : nullptr;
}

std::intptr_t GetWidth(REALobject g, std::intptr_t) {
  PictureState* p = Surface(g);
  return p ? p->width : 0;
}

std::intptr_t GetHeight(REALobject g, std::intptr_t) {
  PictureState* p = Surface(g);
  return p ? p->height : 0;
}

// A width or height of -10000 stands for the source picture's whole one.
constexpr std::intptr_t kWhole = -10000;

struct DrawRects {
  double x, y, w, h;      // in the destination
  double sx, sy, sw, sh;  // in the source
};

// Cuts one axis of the source to [0, sourceSize) and of the destination to
// [0, destSize), keeping the scale between them. False when nothing is left.
bool ClipAxis(double& d, double& dl, double& s, double& sl, double destSize, double sourceSize) {
  const double scale = dl / sl;
  if (s < 0) {
    d -= s * scale;
    dl += s * scale;
    sl += s;
    s = 0;
  }
  if (s + sl > sourceSize) {
    dl -= (s + sl - sourceSize) * scale;
    sl = sourceSize - s;
  }
  if (d < 0) {
    s -= d / scale;
    sl += d / scale;
    dl += d;
    d = 0;
  }
  if (d + dl > destSize) {
    sl -= (d + dl - destSize) / scale;
    dl = destSize - d;
  }
  return dl > 0 && sl > 0;
}

std::optional<DrawRects> Resolve(const PictureState& dest, const PictureState& src, std::intptr_t x,
                                 std::intptr_t y, std::intptr_t w, std::intptr_t h, std::intptr_t sx,
                                 std::intptr_t sy, std::intptr_t sw, std::intptr_t sh) {
  if (sw == kWhole) sw = src.width;
  if (sh == kWhole) sh = src.height;
  if (w == kWhole) w = sw;
  if (h == kWhole) h = sh;
  if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return std::nullopt;
  DrawRects r{double(x), double(y), double(w), double(h), double(sx), double(sy), double(sw), double(sh)};
  if (!ClipAxis(r.x, r.w, r.sx, r.sw, dest.width, src.width) ||
      !ClipAxis(r.y, r.h, r.sy, r.sh, dest.height, src.height))
    return std::nullopt;
  return r;
}

void DrawBitmap(PictureState& dest, PictureState& src, const DrawRects& r) {
  NSRef<CGImage> image = NSRef<CGImage>::retain(RenderedImage(src));
  if (!image) return;
  CGContextRef c = dest.context.get();
  // Core Graphics counts y up from the bottom.
  const CGRect to = CGRectMake(CGFloat(r.x), CGFloat(dest.height - r.y - r.h), CGFloat(r.w), CGFloat(r.h));
  const CGRect from =
      CGRectMake(CGFloat(r.sx), CGFloat(src.height - r.sy - r.sh), CGFloat(r.sw), CGFloat(r.sh));
  CGContextSaveGState(c);
  CGContextSetBlendMode(c, kCGBlendModeNormal);
  CGContextSetAlpha(c, 1);
  QRXContextDrawImageFromRect(c, to, image.get(), from);
  CGContextRestoreGState(c);
}

void DrawGd(PictureState& dest, PictureState& src, const DrawRects& r) {
  auto whole = [](double v) { return static_cast<int>(std::lround(v)); };
  const int w = whole(r.w), h = whole(r.h), sw = whole(r.sw), sh = whole(r.sh);
  if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
  // gd reads and writes as it goes, so a picture drawn into itself is read from a copy.
  GdImage copy;
  gdImagePtr from = src.gd.get();
  if (from == dest.gd.get()) {
    copy.reset(gd::Clone(from));
    if (!copy) return;
    from = copy.get();
  }
  gd::CopyResampled(dest.gd.get(), from, whole(r.x), whole(r.y), whole(r.sx), whole(r.sy), w, h, sw, sh);
}

void DrawPicture(REALobject g, REALobject image, std::intptr_t x, std::intptr_t y, std::intptr_t w,
                 std::intptr_t h, std::intptr_t sx, std::intptr_t sy, std::intptr_t sw, std::intptr_t sh) {
  PictureState* dest = Surface(g);
  if (!dest || !dest->hasPixels()) return;
  if (!image) {
    RaiseHostException("NilObjectException", "The picture to draw is nil");
    return;
  }
  PictureState* src = CheckedPicture(image, "Graphics.DrawPicture");
  if (!src || !src->hasPixels() || src->store() != dest->store()) return;
  std::optional<DrawRects> r = Resolve(*dest, *src, x, y, w, h, sx, sy, sw, sh);
  if (!r) return;
  if (dest->gd)
    DrawGd(*dest, *src, *r);
  else
    DrawBitmap(*dest, *src, *r);
  PixelsChanged(*dest);
}

abi::REALproperty gProperties[] = {
    PropertyRecord("Width", "Integer", Proc(&GetWidth), nullptr),
    PropertyRecord("Height", "Integer", Proc(&GetHeight), nullptr),
};

abi::MethodRecord gMethods[] = {
    MethodEntry("DrawPicture(Image as Picture, x as Integer, y as Integer, w as Integer, h as Integer, "
                "sx as Integer = 0, sy as Integer = 0, sw as Integer = -10000, sh as Integer = -10000)",
                Proc(&DrawPicture)),
};

abi::REALclassDefinition gGraphics =
    ClassRecord("Graphics", nullptr, GraphicsClass::kDataSize, &GraphicsClass::Construct,
                &GraphicsClass::Destruct, gProperties, gMethods);

}  // namespace

void RegisterGraphicsClass() {
  GraphicsClass::cls = RegisterHostClass(gGraphics);
}

REALobject NewGraphicsObject(REALobject picture) {
  PictureState* p = CheckedPicture(picture, "pluginPictureGraphicsGetter");
  if (!p || !p->hasPixels()) return nullptr;
  REALobject g = NewObject(GraphicsClass::cls);
  if (GraphicsState* s = GraphicsClass::Of(g)) s->picture = ObjectRef::retain(picture);
  return g;
}

}  // namespace host
