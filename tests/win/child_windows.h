// The windows inside a window, found by their class: what a test looks for in a dialog.
#pragma once

#include <windows.h>

#include <vector>

namespace deck {

// The descendants of a window of one class (compared without case), in creation order.
inline std::vector<HWND> children_of_class(HWND parent, const wchar_t* cls) {
  struct Search {
    const wchar_t* cls;
    std::vector<HWND> found;
  } s{cls, {}};
  ::EnumChildWindows(
      parent,
      [](HWND h, LPARAM lp) -> BOOL {
        auto* s = reinterpret_cast<Search*>(lp);
        wchar_t name[32] = {};
        ::GetClassNameW(h, name, 32);
        if (::lstrcmpiW(name, s->cls) == 0) s->found.push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&s));
  return s.found;
}

}  // namespace deck
