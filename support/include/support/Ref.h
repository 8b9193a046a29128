// One owning smart pointer for every kind of counted reference in the project.
//
// A Traits class names the retain/release pair:
//   struct Traits { static void retain(T*); static void release(T*); };
// `Ref<T, Traits>::adopt(p)` takes over a reference that a call handed over;
// `Ref<T, Traits>::retain(p)` shares one (adds a reference). Either way the
// reference is given back when the Ref goes away, on every path.
#pragma once

#include <cstddef>
#include <utility>

namespace support {

template <class T, class Traits>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}

  [[nodiscard]] static Ref adopt(T* p) {
    Ref r;
    r.p_ = p;
    return r;
  }
  [[nodiscard]] static Ref retain(T* p) {
    if (p) Traits::retain(p);
    return adopt(p);
  }

  Ref(const Ref& o) : p_(o.p_) {
    if (p_) Traits::retain(p_);
  }
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U>
  Ref(Ref<U, Traits>&& o) noexcept : p_(o.release()) {}

  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Ref() {
    if (p_) Traits::release(p_);
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // Hands the reference to the caller; the Ref becomes empty.
  [[nodiscard]] T* release() { return std::exchange(p_, nullptr); }
  void reset() { *this = Ref(); }

  friend bool operator==(const Ref& a, const Ref& b) { return a.p_ == b.p_; }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.p_ == nullptr; }

 private:
  T* p_ = nullptr;
};

// Runs a callable when the scope ends, on every path.
template <class F>
class ScopeExit {
 public:
  explicit ScopeExit(F f) : f_(std::move(f)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() {
    if (armed_) f_();
  }
  void dismiss() { armed_ = false; }

 private:
  F f_;
  bool armed_ = true;
};

}  // namespace support
