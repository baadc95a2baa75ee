#include "pl_core/text_codec.h"

#include <algorithm>
#include <cstdint>

#include "base/unicode.h"
#include "base/utf.h"

namespace pl {

bool valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const base::Utf8Step step = base::utf8_step(bytes, i);
    if (!step.valid) return false;
    i += step.len;
  }
  return true;
}

std::string latin1_to_utf8(std::string_view bytes) {
  // Each Latin-1 byte is the code point of the same value.
  std::u32string code_points;
  code_points.reserve(bytes.size());
  for (char ch : bytes) code_points.push_back(std::uint8_t(ch));
  return base::utf8_encode(code_points);
}

std::string repair_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const base::Utf8Step step = base::utf8_step(bytes, i);
    out.append(step.valid ? bytes.substr(i, step.len) : std::string_view("\xEF\xBF\xBD"));
    i += step.len;
  }
  return out;
}

std::string join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (const std::string& item : items) {
    if (&item != &items.front()) out += sep;
    out += item;
  }
  return out;
}

}  // namespace pl
