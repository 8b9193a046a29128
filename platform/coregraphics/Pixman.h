// pixman, as the drawing code holds it: one owning reference type for
// images and one for regions.
#pragma once

#include <pixman.h>
#include <support/Ref.h>

#include <utility>

namespace cg {

struct PixmanImageTraits {
  static void retain(pixman_image_t* i) { pixman_image_ref(i); }
  static void release(pixman_image_t* i) { pixman_image_unref(i); }
};
using PixmanImage = support::Ref<pixman_image_t, PixmanImageTraits>;

// A region of whole device pixels, copyable.
class Region {
 public:
  Region() { pixman_region32_init(&r_); }
  // Neither w nor h may be negative, as the cast to unsigned would make it huge.
  Region(int x, int y, int w, int h) { pixman_region32_init_rect(&r_, x, y, unsigned(w), unsigned(h)); }
  Region(const Region& o) {
    // pixman_region32_copy needs an initialised destination, whose old storage it may reuse or
    // free.
    pixman_region32_init(&r_);
    pixman_region32_copy(&r_, &o.r_);
  }
  Region& operator=(const Region& o) {
    if (this != &o) pixman_region32_copy(&r_, &o.r_);
    return *this;
  }
  ~Region() { pixman_region32_fini(&r_); }

  void intersect(int x, int y, int w, int h) {
    pixman_region32_intersect_rect(&r_, &r_, x, y, unsigned(w), unsigned(h));
  }
  void translate(int dx, int dy) { pixman_region32_translate(&r_, dx, dy); }
  // The cast is there for pixman's non-const parameter; the query changes nothing.
  bool empty() const { return !pixman_region32_not_empty(const_cast<pixman_region32_t*>(&r_)); }
  // Returned by value, so the box stays valid when the region changes.
  pixman_box32_t extents() const { return *pixman_region32_extents(const_cast<pixman_region32_t*>(&r_)); }
  pixman_region32_t* get() { return &r_; }

 private:
  pixman_region32_t r_;
};

// 16.16 fixed point: 1.5 becomes 98304. Values must lie within -32768 to just under 32768.
inline pixman_fixed_t ToFixed(double v) {
  return pixman_double_to_fixed(v);
}

}  // namespace cg
