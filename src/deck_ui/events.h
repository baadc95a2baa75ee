// The GUI thread's timers and event loop. Everything here runs on that thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <exception>
#include <functional>

namespace deck {

class Window;

using TimerId = std::uint64_t;

// Runs fn once on the GUI thread after ms milliseconds, from the event loop.
TimerId after(int ms, std::function<void()> fn);
// Cancels a timer; an unknown one, or one that has already run, is ignored.
void cancel(TimerId id);
// Handles every pending message and runs every timer that is due, then returns: never
// waits.
void process_events();
// What a loop does with an exception that a handler let out.
using ErrorHandler = std::function<void(const std::exception_ptr& e)>;
// Handles messages until the window is destroyed or the thread is asked to quit. An
// exception from a handler goes to on_error and the loop goes on; without on_error it
// comes out of the loop.
void run_until_closed(const Window& win, const ErrorHandler& on_error = {});
// Hands one message to its window, with the keyboard navigation of the kit's windows (Tab
// between fields, Enter and Esc in dialogs). An exception thrown by a handler comes out
// here.
void dispatch(MSG& msg);

}  // namespace deck
