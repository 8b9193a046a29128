// The clip's mask is the size of the context and never changes once made
// (saved states share it): each new clip makes the product of the old mask
// and the new shape's coverage.
#include "coregraphics/ClipMask.h"

#include "coregraphics/Coverage.h"
#include "coregraphics/Memory.h"

#include <algorithm>
#include <cmath>

namespace cg {

namespace {
constexpr double kFar = 1 << 24;
}  // namespace

void ClipToQuad(CGContext::Impl& c, Quad q) {
  GState& gs = c.gs;
  for (DevicePoint& p : q.p) {
    if (std::isnan(p.x) || std::isnan(p.y)) {
      gs.clip.intersect(0, 0, 0, 0);
      gs.clipMask.reset();
      return;
    }
    // Far beyond any context: an infinite rectangle clips nothing away.
    p.x = std::clamp(p.x, -kFar, kFar), p.y = std::clamp(p.y, -kFar, kFar);
  }
  double x0 = q.p[0].x, x1 = x0, y0 = q.p[0].y, y1 = y0;
  for (const DevicePoint& p : q.p) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  const int width = int(c.width), height = int(c.height);
  auto cell = [](double v, int limit) { return int(std::clamp(v, 0.0, double(limit))); };
  if (PixelAligned(q) || (!gs.antialias && AxisAligned(q))) {
    // Whole pixels: those whose centre is inside.
    const int ix0 = cell(std::ceil(x0 - 0.5), width), ix1 = cell(std::ceil(x1 - 0.5), width);
    const int iy0 = cell(std::ceil(y0 - 0.5), height), iy1 = cell(std::ceil(y1 - 0.5), height);
    gs.clip.intersect(ix0, iy0, std::max(0, ix1 - ix0), std::max(0, iy1 - iy0));
    return;
  }
  // The pixels the quad touches bound the clip; the mask says how much.
  Box box;
  box.x = cell(std::floor(x0 + kEpsilon), width);
  box.y = cell(std::floor(y0 + kEpsilon), height);
  box.w = cell(std::ceil(x1 - kEpsilon), width) - box.x;
  box.h = cell(std::ceil(y1 - kEpsilon), height) - box.y;
  gs.clip.intersect(box.x, box.y, std::max(0, box.w), std::max(0, box.h));
  if (gs.clip.empty() || box.empty()) {
    gs.clipMask.reset();
    return;
  }
  PixmanImage coverage = NewImage(PIXMAN_a8, box.w, box.h);
  PixmanImage mask = NewImage(PIXMAN_a8, width, height);
  if (!coverage || !mask) {
    // Without memory for the mask (or room under the decoded-byte limit),
    // the clip keeps its whole pixels.
    return;
  }
  QuadCoverage(q, box, coverage.get(), gs.antialias);
  pixman_image_composite32(PIXMAN_OP_SRC, coverage.get(), nullptr, mask.get(), 0, 0, 0, 0, box.x, box.y,
                           box.w, box.h);
  if (gs.clipMask)
    pixman_image_composite32(PIXMAN_OP_IN_REVERSE, gs.clipMask.get(), nullptr, mask.get(), box.x, box.y, 0, 0,
                             box.x, box.y, box.w, box.h);
  gs.clipMask = std::move(mask);
}

}  // namespace cg
