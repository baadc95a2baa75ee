#include "pl_core/text_codec.h"

#include <cstdint>

namespace pl {

namespace {

constexpr char32_t kNone = 0xFFFFFFFF;

// Length of the valid UTF-8 sequence at the start of s, 0 when there is none.
std::size_t sequence_length(std::string_view s, char32_t* cp = nullptr) {
  const auto b = [&](std::size_t i) { return std::uint8_t(s[i]); };
  const std::uint8_t lead = b(0);
  std::size_t len;
  char32_t value, min;
  if (lead < 0x80) {
    if (cp) *cp = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    len = 2, value = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    len = 3, value = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    len = 4, value = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (s.size() < len) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (b(i) & 0x3F);
  }
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  if (cp) *cp = value;
  return len;
}

bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point that ends at s.size(), with the offset where it starts.
char32_t last_code_point(std::string_view s, std::size_t* start) {
  for (std::size_t back = 1; back <= 4 && back <= s.size(); ++back) {
    const std::size_t at = s.size() - back;
    char32_t cp;
    if (sequence_length(s.substr(at), &cp) == back) {
      *start = at;
      return cp;
    }
  }
  return kNone;
}

}  // namespace

bool valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t n = sequence_length(bytes);
    if (n == 0) return false;
    bytes.remove_prefix(n);
  }
  return true;
}

std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    const auto c = std::uint8_t(ch);
    if (c < 0x80) {
      out += char(c);
    } else {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string repair_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t n = sequence_length(bytes);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      bytes.remove_prefix(1);
    } else {
      out.append(bytes.substr(0, n));
      bytes.remove_prefix(n);
    }
  }
  return out;
}

std::string_view trim_space(std::string_view text) {
  char32_t cp;
  for (std::size_t n; !text.empty() && (n = sequence_length(text, &cp)) && is_space(cp);)
    text.remove_prefix(n);
  for (std::size_t start; !text.empty();) {
    cp = last_code_point(text, &start);
    if (cp == kNone || !is_space(cp)) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

}  // namespace pl
