#include "deck_ui/kept_exception.h"

#include <utility>

namespace deck {

namespace detail {

std::exception_ptr& kept() {
  static std::exception_ptr e;
  return e;
}

void keep_exception(std::exception_ptr e) {
  if (!kept()) kept() = std::move(e);  // the first one tells what went wrong
}

void rethrow_kept() {
  if (auto e = std::exchange(kept(), nullptr)) std::rethrow_exception(e);
}

}  // namespace detail

}  // namespace deck
