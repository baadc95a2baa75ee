// An exception caught in a window procedure, kept until the event loop can throw it again.
#pragma once

#include <exception>

namespace deck {

namespace detail {
// Exceptions must not unwind through Windows' own frames: a window procedure keeps what
// it caught here, and dispatch() or process_events() throws it again.
void keep_exception(std::exception_ptr e);
void rethrow_kept();
}  // namespace detail

}  // namespace deck
