// Byte strings from the outside world (tool output, the event log) to UTF-8 text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pl {

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool valid_utf8(std::string_view bytes);
// Latin-1 accepts every byte: each one is the code point of the same number.
std::string latin1_to_utf8(std::string_view bytes);
// Keeps valid UTF-8 and puts U+FFFD for every byte that does not belong to it.
std::string repair_utf8(std::string_view bytes);
// The items with `sep` between each two.
std::string join(const std::vector<std::string>& items, std::string_view sep);

}  // namespace pl
