// Key presses and the wheel through the system's input queue, as a person makes them: each key goes
// down and comes up again, the thread's key state follows (Shift held, a repeat), and the kit's
// loop hands out what they make. The window must be in the foreground.
#pragma once

#include <windows.h>

#include "deck_ui/events.h"

namespace deck {

// One key going down or coming up, queued for the loop that runs next (a dialog's own).
inline void queue_key(WORD vk, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  ::SendInput(1, &in, sizeof in);
}

// The same, handled by the kit's loop at once.
inline void send_key(WORD vk, bool up) {
  queue_key(vk, up);
  process_events();
}

inline void press(WORD vk) {
  send_key(vk, false);
  send_key(vk, true);
}

inline void press_with_shift(WORD vk) {
  send_key(VK_SHIFT, false);
  press(vk);
  send_key(VK_SHIFT, true);
}

// The mouse wheel turned by notches (positive away from the user) with the pointer at a
// point of the screen, handled by the kit's loop at once.
inline void turn_wheel(POINT at, int notches) {
  ::SetCursorPos(at.x, at.y);
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = MOUSEEVENTF_WHEEL;
  in.mi.mouseData = static_cast<DWORD>(notches * WHEEL_DELTA);
  ::SendInput(1, &in, sizeof in);
  process_events();
}

}  // namespace deck
