// Coverage: rectangles by the parts of each row and column they cover,
// other shapes as trapezoids rasterised by pixman, and centre sampling for
// drawing without antialiasing.
#include "coregraphics/Coverage.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace cg {

namespace {

bool NearInteger(double v) {
  return std::fabs(v - std::round(v)) < kEpsilon;
}
bool Near(double a, double b) {
  return std::fabs(a - b) < kEpsilon;
}

using Polygon = std::vector<DevicePoint>;

// Each side cuts what the previous one left, so a convex polygon stays convex and corners stay in
// order. The result is empty when nothing lies within the sides.
Polygon ClipPolygon(Polygon poly, double x0, double y0, double x1, double y1) {
  // Sutherland-Hodgman against the four sides, so the fixed-point
  // coordinates below stay small.
  auto clipSide = [&poly](auto inside, auto intersect) {
    Polygon out;
    for (size_t i = 0; i < poly.size(); ++i) {
      const DevicePoint& a = poly[i];
      const DevicePoint& b = poly[(i + 1) % poly.size()];
      bool ia = inside(a), ib = inside(b);
      // Each step emits only its first corner and any crossing; the second corner is emitted when
      // its own turn comes.
      if (ia) out.push_back(a);
      if (ia != ib) out.push_back(intersect(a, b));
    }
    poly = std::move(out);
  };
  auto atX = [](double x) {
    return [x](const DevicePoint& a, const DevicePoint& b) {
      // Called only when a and b lie on opposite sides of x, so b.x - a.x is not zero. Using x
      // itself keeps the new corner exactly on the side.
      return DevicePoint{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)};
    };
  };
  auto atY = [](double y) {
    return [y](const DevicePoint& a, const DevicePoint& b) {
      return DevicePoint{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y};
    };
  };
  clipSide([x0](const DevicePoint& p) { return p.x >= x0; }, atX(x0));
  clipSide([x1](const DevicePoint& p) { return p.x <= x1; }, atX(x1));
  clipSide([y0](const DevicePoint& p) { return p.y >= y0; }, atY(y0));
  clipSide([y1](const DevicePoint& p) { return p.y <= y1; }, atY(y1));
  return poly;
}

// Adds to what the mask holds and returns early when nothing is left to draw, so the mask must
// arrive cleared.
void Rasterize(const Quad& q, const Box& box, pixman_image_t* mask) {
  Polygon poly(std::begin(q.p), std::end(q.p));
  for (DevicePoint& p : poly)
    p.x -= box.x, p.y -= box.y;
  // The one-pixel margin keeps the cut edges outside the mask, where they cannot show as partly
  // covered pixels.
  poly = ClipPolygon(std::move(poly), -1, -1, box.w + 1, box.h + 1);
  if (poly.size() < 3) return;
  std::vector<double> ys;
  for (const DevicePoint& p : poly)
    ys.push_back(p.y);
  std::sort(ys.begin(), ys.end());
  // Each neighbouring pair of heights bounds a band with no corner inside it, so one left and one
  // right edge serve the whole band. A diamond with corners at heights 0, 5, 5 and 10 gives two
  // bands, 0 to 5 and 5 to 10.
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  auto line = [](const DevicePoint& a, const DevicePoint& b) {
    return pixman_line_fixed_t{{ToFixed(a.x), ToFixed(a.y)}, {ToFixed(b.x), ToFixed(b.y)}};
  };
  for (size_t band = 0; band + 1 < ys.size(); ++band) {
    double top = ys[band], bottom = ys[band + 1], mid = (top + bottom) / 2;
    // The two edges that cross the band: the polygon is convex.
    int left = -1, right = -1;
    double leftX = 0, rightX = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
      const DevicePoint& a = poly[i];
      const DevicePoint& b = poly[(i + 1) % poly.size()];
      // Skipping level edges also keeps the division below from being by zero.
      if (a.y == b.y || mid < std::min(a.y, b.y) || mid > std::max(a.y, b.y)) continue;
      double x = a.x + (b.x - a.x) * (mid - a.y) / (b.y - a.y);
      if (left < 0 || x < leftX) left = int(i), leftX = x;
      if (right < 0 || x > rightX) right = int(i), rightX = x;
    }
    if (left < 0 || right < 0 || left == right) continue;
    pixman_trapezoid_t t;
    t.top = ToFixed(top);
    t.bottom = ToFixed(bottom);
    // Whole edges are passed, not cut to the band: pixman uses them as lines and limits the shape
    // by top and bottom. It accepts their ends in either order.
    t.left = line(poly[size_t(left)], poly[(size_t(left) + 1) % poly.size()]);
    t.right = line(poly[size_t(right)], poly[(size_t(right) + 1) % poly.size()]);
    // Pixman adds coverage to the mask, so two bands that meet inside a pixel row sum to that
    // row's full coverage.
    pixman_rasterize_trapezoid(mask, &t, 0, 0);
  }
}

// The exact coverage of an axis-aligned rectangle: the product of the parts
// of each column and each row that it covers.
void RectangleCoverage(const Quad& q, const Box& box, pixman_image_t* mask) {
  double x0 = q.p[0].x, x1 = x0, y0 = q.p[0].y, y1 = y0;
  for (const DevicePoint& p : q.p) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  auto part = [](double lo, double hi, int cell) {
    // The length of the cell that the span covers. For 2.25 to 4.5, cell 2 gets 0.75, cell 3 gets
    // 1 and cell 4 gets 0.5; cell 5 comes out at -0.5 and is clamped to 0.
    return std::clamp(std::min(hi, cell + 1.0) - std::max(lo, double(cell)), 0.0, 1.0);
  };
  std::vector<double> columns(size_t(box.w));
  for (int i = 0; i < box.w; ++i)
    columns[size_t(i)] = part(x0, x1, box.x + i);
  auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(mask));
  const size_t stride = size_t(pixman_image_get_stride(mask));
  for (int j = 0; j < box.h; ++j) {
    const double fy = part(y0, y1, box.y + j);
    uint8_t* row = bits + size_t(j) * stride;
    // Every pixel is overwritten. With half the row and 0.75 of the column covered, 255 * 0.375 =
    // 95.625 is stored as 96.
    for (int i = 0; i < box.w; ++i)
      row[i] = uint8_t(std::lround(255 * fy * columns[size_t(i)]));
  }
}

// Whether the point is inside the convex quad (its corners in either turn).
bool Inside(const Quad& q, double x, double y) {
  int sign = 0;
  for (int i = 0; i < 4; ++i) {
    const DevicePoint& a = q.p[i];
    const DevicePoint& b = q.p[(i + 1) % 4];
    const double cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    // A point on the line of an edge takes no side, so centres exactly on the border count as
    // inside. A repeated corner also gives zero and is passed over.
    if (cross == 0) continue;
    const int s = cross > 0 ? 1 : -1;
    if (sign != 0 && s != sign) return false;
    sign = s;
  }
  return true;
}

void CentreCoverage(const Quad& q, const Box& box, pixman_image_t* mask) {
  auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(mask));
  const size_t stride = size_t(pixman_image_get_stride(mask));
  // Only covered pixels are written, so the rest keep the zero they must start with.
  for (int j = 0; j < box.h; ++j)
    for (int i = 0; i < box.w; ++i)
      if (Inside(q, box.x + i + 0.5, box.y + j + 0.5)) bits[size_t(j) * stride + size_t(i)] = 255;
}

}  // namespace

bool Finite(const Quad& q) {
  for (const DevicePoint& p : q.p)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  return true;
}

bool AxisAligned(const Quad& q) {
  const DevicePoint* p = q.p;
  // The first edge may run along x or along y, so quads turned by 90 degrees or mirrored pass too.
  return (Near(p[0].y, p[1].y) && Near(p[2].y, p[3].y) && Near(p[1].x, p[2].x) && Near(p[3].x, p[0].x)) ||
         (Near(p[0].x, p[1].x) && Near(p[2].x, p[3].x) && Near(p[1].y, p[2].y) && Near(p[3].y, p[0].y));
}

bool PixelAligned(const Quad& q) {
  for (const DevicePoint& p : q.p)
    if (!NearInteger(p.x) || !NearInteger(p.y)) return false;
  return AxisAligned(q);
}

// The mask is a8 and the size of the box, its first pixel standing for (box.x, box.y). Without
// antialiasing the centre test serves every shape, so values are 0 or 255.
void QuadCoverage(const Quad& q, const Box& box, pixman_image_t* mask, bool antialias) {
  if (!antialias)
    CentreCoverage(q, box, mask);
  else if (AxisAligned(q))
    RectangleCoverage(q, box, mask);
  else
    Rasterize(q, box, mask);
}

}  // namespace cg
