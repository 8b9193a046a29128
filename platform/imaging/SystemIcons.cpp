// Drawings of the standard icons. Each kind is a few filled shapes laid out
// on a 32-unit square (y up), scaled to the bitmap; polygons are filled a
// device row at a time so every size is drawn crisply.
#include "imaging/SystemIcons.h"

#include <Foundation/NSAutoreleasePool.h>
#include <Foundation/NSString.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "imaging/Drawing.h"

namespace imaging {
namespace {

struct Point {
  float x, y;
};

// Maps layout units to device pixels for the drawing functions below. Shapes are painted in call
// order, so a later one covers an earlier one; the colour set last applies until the next color
// call.
struct Painter {
  CGContextRef port;
  float unit;  // device pixels per layout unit

  void color(float r, float g, float b, float a = 1) const { CGContextSetRGBFillColor(port, r, g, b, a); }
  // Takes two opposite corners, not an origin and a size. The edges are not rounded here, unlike
  // those of fill, so they can fall between pixels when unit is not whole.
  void rect(float x0, float y0, float x1, float y1) const {
    CGContextFillRect(port, CGRectMake(x0 * unit, y0 * unit, (x1 - x0) * unit, (y1 - y0) * unit));
  }
  // Even-odd scanline fill, one device row at a time.
  void polygon(std::initializer_list<Point> points) const { fill(std::vector<Point>(points)); }
  // Finds where the outline crosses the middle of each device row and fills between pairs of
  // crossings. In the right triangle (10,28), (10,4), (26,16) at unit 1, row 10 samples y 10.5,
  // crosses at x 10 and about 18.67, and fills columns 10 up to 19.
  void fill(const std::vector<Point>& pts) const {
    if (pts.size() < 3) return;
    // Rows run from 0 to the highest point, so anything below y 0 is not drawn.
    float top = 0;
    for (const Point& p : pts)
      top = std::max(top, p.y * unit);
    std::vector<float> xs;
    for (int row = 0; row < int(std::ceil(top)); ++row) {
      // Sampled at the row's centre, then taken back to layout units to compare with the points:
      // row 5 at unit 0.5 gives y 11.
      const float y = (float(row) + 0.5f) / unit;
      xs.clear();
      for (std::size_t i = 0; i < pts.size(); ++i) {
        const Point a = pts[i], b = pts[(i + 1) % pts.size()];
        // Counts an end lying exactly on y as below it, so a corner the outline passes through is
        // counted once and crossings come in pairs. It also skips level edges, which would divide
        // by zero in the next step.
        if ((a.y <= y) == (b.y <= y)) continue;
        xs.push_back(a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y));
      }
      // Edges are met in outline order, but the pairs need crossings from left to right.
      std::sort(xs.begin(), xs.end());
      // Both ends are rounded to whole pixels before the width is taken, which keeps the sides
      // crisp; a span narrower than a pixel may round to nothing.
      for (std::size_t i = 0; i + 1 < xs.size(); i += 2)
        CGContextFillRect(port, CGRectMake(std::round(xs[i] * unit), float(row),
                                           std::round(xs[i + 1] * unit) - std::round(xs[i] * unit), 1));
    }
  }
  // Approximated by a 32-sided polygon, one corner every 11.25 degrees, so circles get the same
  // row-by-row filling as the other shapes.
  void circle(float cx, float cy, float r) const {
    std::vector<Point> pts;
    for (int i = 0; i < 32; ++i) {
      const float a = float(i) * 6.2831853f / 32;
      pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    fill(pts);
  }
};

void document(const Painter& p) {
  p.color(0.45f, 0.45f, 0.45f);
  p.polygon({{6, 2}, {26, 2}, {26, 23}, {19, 30}, {6, 30}});
  p.color(1, 1, 1);
  // The same outline drawn one unit further in, which leaves the grey below showing as a border.
  p.polygon({{7, 3}, {25, 3}, {25, 22}, {18, 29}, {7, 29}});
  p.color(0.8f, 0.8f, 0.8f);
  p.polygon({{18, 29}, {18, 22}, {25, 22}});
}

void folder(const Painter& p) {
  p.color(0.25f, 0.5f, 0.85f);
  p.polygon({{3, 22}, {4, 26}, {12, 26}, {14, 22}});
  p.color(0.35f, 0.62f, 0.95f);
  p.rect(3, 5, 29, 23);
}

void computer(const Painter& p) {
  p.color(0.3f, 0.3f, 0.3f);
  p.rect(3, 10, 29, 28);
  p.rect(13, 5, 19, 10);
  p.rect(9, 3, 23, 5);
  // Painted over the dark case, leaving a frame two units wide around the screen.
  p.color(0.3f, 0.6f, 0.95f);
  p.rect(5, 12, 27, 26);
}

void caution(const Painter& p) {
  p.color(1, 0.8f, 0);
  p.polygon({{16, 29}, {2, 3}, {30, 3}});
  p.color(0, 0, 0);
  p.rect(15, 11, 17, 23);
  p.rect(15, 6, 17, 9);
}

// Both states share the can and its lid; full only adds to them.
void trash(const Painter& p, bool full) {
  p.color(0.55f, 0.55f, 0.6f);
  p.polygon({{8, 2}, {24, 2}, {26, 23}, {6, 23}});
  p.rect(5, 24, 27, 27);
  p.rect(13, 27, 19, 29);
  p.color(0.4f, 0.4f, 0.45f);
  for (float x : {11.f, 15.5f, 20.f})
    p.rect(x, 5, x + 1, 21);
  // Comes last because the white heap has to cover the middle of the lid and its handle; its tip
  // at y 31 rises above the handle's top at 29.
  if (full) {
    p.color(1, 1, 1);
    p.polygon({{7, 23}, {15, 31}, {25, 23}});
  }
}

void lock(const Painter& p, bool locked) {
  p.color(0, 0, 0);
  p.rect(7, 3, 25, 17);
  // Opening the lock moves the shackle six units to the right, from 10..22 to 16..28, while the
  // body stays at 7..25.
  const float right = locked ? 22 : 28, left = locked ? 10 : 16;
  p.rect(left, 17, left + 3, 25);
  // Locked, the right leg reaches the body's top at y 17; unlocked, it stops at 21 and hangs free
  // beside the body.
  if (locked)
    p.rect(right - 3, 17, right, 25);
  else
    p.rect(right - 3, 21, right, 25);
  p.rect(left, 25, right, 28);
}

void arrow(const Painter& p, bool right) {
  p.color(0, 0, 0);
  // Mirrors about the middle of the 32-unit square, so the tip at 24 goes to 8. This reverses the
  // direction of the outline, which does not matter to an even-odd fill.
  const auto x = [right](float v) { return right ? v : 32 - v; };
  p.polygon({{x(9), 28}, {x(14), 28}, {x(24), 16}, {x(14), 4}, {x(9), 4}, {x(19), 16}});
}

void triangle(const Painter& p, bool right) {
  p.color(0, 0, 0);
  const auto x = [right](float v) { return right ? v : 32 - v; };
  p.polygon({{x(10), 28}, {x(10), 4}, {x(26), 16}});
}

// There is no default case, so a value outside the enum leaves the bitmap undrawn.
void draw(IconKind kind, const Painter& p) {
  switch (kind) {
    case IconKind::Document:
      return document(p);
    case IconKind::Folder:
      return folder(p);
    case IconKind::Computer:
      return computer(p);
    case IconKind::Caution:
      return caution(p);
    case IconKind::TrashEmpty:
      return trash(p, false);
    case IconKind::TrashFull:
      return trash(p, true);
    case IconKind::LockLocked:
      return lock(p, true);
    case IconKind::LockUnlocked:
      return lock(p, false);
    case IconKind::Add:
      p.color(0, 0, 0);
      p.rect(14, 6, 18, 26);
      return p.rect(6, 14, 26, 18);
    case IconKind::Remove:
    case IconKind::Dash:
      p.color(0, 0, 0);
      return p.rect(6, 14, 26, 18);
    case IconKind::GoRight:
      return arrow(p, true);
    case IconKind::GoLeft:
      return arrow(p, false);
    case IconKind::RightTriangle:
      return triangle(p, true);
    case IconKind::LeftTriangle:
      return triangle(p, false);
    case IconKind::Stop:
      p.color(0, 0, 0);
      // The two bars are filled separately: as one even-odd shape, their crossing would come out
      // as a hole.
      p.polygon({{6, 9}, {9, 6}, {26, 23}, {23, 26}});
      return p.polygon({{6, 23}, {23, 6}, {26, 9}, {9, 26}});
    case IconKind::Check:
      p.color(0, 0, 0);
      return p.polygon({{4, 16}, {8, 19}, {13, 12}, {26, 28}, {29, 25}, {13, 5}});
    case IconKind::Home:
      p.color(0, 0, 0);
      p.polygon({{16, 29}, {2, 16}, {30, 16}});
      return p.rect(6, 3, 26, 16);
    case IconKind::StatusAvailable:
      p.color(0.2f, 0.8f, 0.2f);
      return p.circle(16, 16, 10);
    case IconKind::StatusPartiallyAvailable:
      p.color(1, 0.8f, 0);
      return p.circle(16, 16, 10);
    case IconKind::StatusUnavailable:
      p.color(0.9f, 0.15f, 0.15f);
      return p.circle(16, 16, 10);
    case IconKind::StatusNone:
      p.color(0.5f, 0.5f, 0.5f);
      p.circle(16, 16, 10);
      // A lighter disc of radius 8 over the one of radius 10 leaves a ring two units wide.
      p.color(0.9f, 0.9f, 0.9f);
      return p.circle(16, 16, 8);
  }
}

struct NamedKind {
  const char* name;
  IconKind kind;
};

// The standard names with a drawing of their own; the other standard names
// are drawn as documents.
constexpr NamedKind kDrawn[] = {
    {"NSComputer", IconKind::Computer},
    {"NSNetwork", IconKind::Computer},
    {"NSFolder", IconKind::Folder},
    {"NSFolderBurnable", IconKind::Folder},
    {"NSFolderSmart", IconKind::Folder},
    {"NSCaution", IconKind::Caution},
    {"NSInvalidDataFreestandingTemplate", IconKind::Caution},
    {"NSTrashEmpty", IconKind::TrashEmpty},
    {"NSTrashFull", IconKind::TrashFull},
    {"NSLockLockedTemplate", IconKind::LockLocked},
    {"NSLockUnlockedTemplate", IconKind::LockUnlocked},
    {"NSAddTemplate", IconKind::Add},
    {"NSRemoveTemplate", IconKind::Remove},
    {"NSGoRightTemplate", IconKind::GoRight},
    {"NSFollowLinkFreestandingTemplate", IconKind::GoRight},
    {"NSGoLeftTemplate", IconKind::GoLeft},
    {"NSRightFacingTriangleTemplate", IconKind::RightTriangle},
    {"NSRevealFreestandingTemplate", IconKind::RightTriangle},
    {"NSLeftFacingTriangleTemplate", IconKind::LeftTriangle},
    {"NSStopProgressTemplate", IconKind::Stop},
    {"NSStopProgressFreestandingTemplate", IconKind::Stop},
    {"NSMenuOnStateTemplate", IconKind::Check},
    {"NSMenuMixedStateTemplate", IconKind::Dash},
    {"NSHomeTemplate", IconKind::Home},
    {"NSStatusAvailable", IconKind::StatusAvailable},
    {"NSStatusPartiallyAvailable", IconKind::StatusPartiallyAvailable},
    {"NSStatusUnavailable", IconKind::StatusUnavailable},
    {"NSStatusNone", IconKind::StatusNone},
};

// Listed so that these names get the document drawing while an unknown name still gives nothing.
constexpr const char* kDocuments[] = {
    "NSQuickLookTemplate",
    "NSBluetoothTemplate",
    "NSIChatTheaterTemplate",
    "NSSlideshowTemplate",
    "NSActionTemplate",
    "NSSmartBadgeTemplate",
    "NSIconViewTemplate",
    "NSListViewTemplate",
    "NSColumnViewTemplate",
    "NSFlowViewTemplate",
    "NSPathTemplate",
    "NSEnterFullScreenTemplate",
    "NSExitFullScreenTemplate",
    "NSRefreshTemplate",
    "NSRefreshFreestandingTemplate",
    "NSBonjour",
    "NSDotMac",
    "NSMobileMe",
    "NSMultipleDocuments",
    "NSUserAccounts",
    "NSPreferencesGeneral",
    "NSAdvanced",
    "NSInfo",
    "NSFontPanel",
    "NSColorPanel",
    "NSUser",
    "NSUserGroup",
    "NSEveryone",
    "NSUserGuest",
    "NSApplicationIcon",
    "NSBookmarksTemplate",
    "NSShareTemplate",
};

}  // namespace

// Matches whole names, case included, by a linear search through both tables.
std::optional<IconKind> iconKindForName(std::string_view name) {
  for (const NamedKind& n : kDrawn)
    if (name == n.name) return n.kind;
  for (const char* n : kDocuments)
    if (name == n) return IconKind::Document;
  return std::nullopt;
}

NSRef<NSBitmapImageRep> drawIcon(IconKind kind, std::size_t pixels) {
  // The drawing context is autoreleased; callers may have no pool.
  AutoreleasePoolScope pool;
  NSRef<NSBitmapImageRep> rep = renderingBitmap(pixels, pixels);
  if (!rep) return rep;
  const bool drawn = withBitmapContext(rep.get(), false, [&](CGContextRef port) {
    // The layout square is 32 units wide, so 64 pixels give a unit of 2.
    draw(kind, Painter{port, float(pixels) / 32});
    return true;
  });
  if (!drawn) return {};
  return rep;
}

NSImage* standardImageNamed(NSString* name) {
  if (!name) return nullptr;
  // The kind is looked up before the map is touched, so unknown names add no entries.
  const std::string key = name->utf8();
  const std::optional<IconKind> kind = iconKindForName(key);
  if (!kind) return nullptr;
  // Made once per name and kept for the process, as the system keeps its
  // named images; never torn down, so no exit-time destructor runs.
  static std::mutex* mutex = new std::mutex;
  static auto* images = new std::unordered_map<std::string, NSImage*>;
  // Held while drawing as well, so two threads asking for the same name cannot both make the
  // image.
  std::lock_guard lock(*mutex);
  // Adds a null entry for a new name. If drawing fails the entry stays null, and the next call
  // tries again.
  NSImage*& image = (*images)[key];
  if (!image) {
    NSRef<NSBitmapImageRep> rep = drawIcon(*kind, 32);
    if (!rep) return nullptr;
    NSImage* made = NSImage::alloc()->initWithSize(NSMakeSize(32, 32));
    made->addRepresentation(rep.get());
    // The length test comes first because "NSUser", with 6 characters, would make size() - 8 wrap
    // around and compare throw. "NSAddTemplate" has 13, and its last 8 match.
    made->setTemplate(key.size() > 8 && key.compare(key.size() - 8, 8, "Template") == 0);
    // The reference from alloc is never released, which keeps the image alive for later callers.
    image = made;
  }
  return image;
}

}  // namespace imaging
