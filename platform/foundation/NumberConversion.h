// Conversions of a number's value (NSNumber::Scalar) to C types: the plain
// one behind NSNumber's getters and the checked one behind CFNumberGetValue.
#pragma once

#include <Foundation/NSNumber.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

namespace platform {

// A floating value into an integer type: saturates, NaN gives 0 (a plain
// cast would be undefined outside the target's range).
template <class T>
T SaturatingCast(double d) {
  using L = std::numeric_limits<T>;
  if (std::isnan(d)) return 0;
  if (static_cast<long double>(d) <= static_cast<long double>(L::min())) return L::min();
  if (static_cast<long double>(d) >= static_cast<long double>(L::max())) return L::max();
  return static_cast<T>(d);
}

// A double into a float: beyond float's range gives infinity, as IEEE does.
inline float NarrowToFloat(double d) {
  if (std::isfinite(d) && std::fabs(d) > FLT_MAX) return d > 0 ? INFINITY : -INFINITY;
  return static_cast<float>(d);
}

template <class T>
T ConvertScalar(const NSNumber::Scalar& s) {
  using K = NSNumber::Scalar;
  if constexpr (std::is_same_v<T, bool>) {
    return s.kind == K::kFloating ? s.d != 0 : s.kind == K::kSigned ? s.i != 0 : s.u != 0;
  } else if constexpr (std::is_same_v<T, float>) {
    return s.kind == K::kFloating ? NarrowToFloat(s.d)
           : s.kind == K::kSigned ? static_cast<float>(s.i)
                                  : static_cast<float>(s.u);
  } else if constexpr (std::is_floating_point_v<T>) {
    return s.kind == K::kFloating ? static_cast<T>(s.d)
           : s.kind == K::kSigned ? static_cast<T>(s.i)
                                  : static_cast<T>(s.u);
  } else {
    // Integer to integer wraps as C casts do (defined in C++20).
    return s.kind == K::kFloating ? SaturatingCast<T>(s.d)
           : s.kind == K::kSigned ? static_cast<T>(s.i)
                                  : static_cast<T>(s.u);
  }
}

// Converts and tells whether the value came through unchanged.
template <class T>
bool ConvertScalarExactly(const NSNumber::Scalar& s, T& out) {
  using K = NSNumber::Scalar;
  out = ConvertScalar<T>(s);
  if constexpr (std::is_floating_point_v<T>) {
    if (s.kind == K::kFloating) return std::isnan(s.d) || static_cast<double>(out) == s.d;
    return s.kind == K::kSigned ? static_cast<long double>(out) == static_cast<long double>(s.i)
                                : static_cast<long double>(out) == static_cast<long double>(s.u);
  } else {
    if (s.kind == K::kFloating) return !std::isnan(s.d) && static_cast<long double>(out) == s.d;
    return s.kind == K::kSigned ? std::in_range<T>(s.i) : std::in_range<T>(s.u);
  }
}

}  // namespace platform
