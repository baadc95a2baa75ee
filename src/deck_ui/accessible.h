// What the kit's own windows tell screen readers: an IAccessible for a widget's client area
// that answers role, name, state and default action itself and leaves everything else
// (place, parent, navigation) to the system's standard object for the window.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

namespace deck {

struct AccessInfo {
  long role = 0;                           // ROLE_SYSTEM_*
  std::wstring name;                       // what is read out
  long state = 0;                          // STATE_SYSTEM_* beside those the window itself shows
  std::wstring action;                     // the default action's verb; empty: none
  std::optional<std::wstring> value = {};  // none: the standard object's
};

// What describes a window, asked afresh at every question; none once there is nothing left
// to describe.
using Describe = std::function<std::optional<AccessInfo>()>;

// The answer to WM_GETOBJECT for the client area of window shown (wp and lp as the message
// gave them), told by describe. 0 for any other object, which Windows provides.
LRESULT answer_get_object(HWND shown, Describe describe, WPARAM wp, LPARAM lp);

}  // namespace deck
