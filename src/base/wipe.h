// Secrets typed by the user are overwritten where they lie once used, so that no copy of
// ours outlives the call that needed it.
#pragma once

#include <cstddef>

namespace base {

// Zeroes every character of a string (std::string, std::wstring) through a volatile view,
// which the compiler may not leave out, then empties it.
template <typename Text>
void wipe(Text& text) {
  volatile auto* at = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) at[i] = 0;
  text.clear();
}

}  // namespace base
