// Owning wrappers: one template for every kind of handle, and a guard that runs a function
// when it goes out of scope.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

namespace base {

// Owns one handle: move-only, closed exactly once. None is the handle's empty value (0 for
// a null pointer, -1 for INVALID_HANDLE_VALUE or a file descriptor).
template <typename T, auto Close, std::intptr_t None = 0>
class Unique {
 public:
  Unique() = default;
  explicit Unique(T h) : h_(h) {}
  Unique(Unique&& o) noexcept : h_(o.release()) {}
  Unique& operator=(Unique&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  Unique(const Unique&) = delete;
  Unique& operator=(const Unique&) = delete;
  ~Unique() { reset(); }

  T get() const { return h_; }
  // For a function that hands out a new handle through a pointer.
  T* put() {
    reset();
    return &h_;
  }
  T release() { return std::exchange(h_, none()); }
  void reset(T h = none()) {
    if (h_ != none()) Close(h_);
    h_ = h;
  }
  explicit operator bool() const { return h_ != none(); }
  // A handle that points to an object (a COM interface) reaches its members directly.
  T operator->() const requires std::is_pointer_v<T> && std::is_class_v<std::remove_pointer_t<T>> {
    return h_;
  }

 private:
  static T none() { return (T)(None); }
  T h_ = none();
};

// Runs fn when the scope ends, however it ends.
template <typename F>
class ScopeExit {
 public:
  explicit ScopeExit(F fn) : fn_(std::move(fn)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() { fn_(); }

 private:
  F fn_;
};

template <typename F>
[[nodiscard]] ScopeExit<F> scope_exit(F fn) {
  return ScopeExit<F>(std::move(fn));
}

}  // namespace base
