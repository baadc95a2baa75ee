#include "base/utf.h"

#include <algorithm>

#include "base/unicode.h"

namespace base {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

bool is_continuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

bool high_surrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}

bool low_surrogate(char32_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

Utf8Step utf8_step(std::string_view s, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) return {b0, 1, true};

  std::size_t need;
  char32_t cp;
  // Bounds of the second byte exclude overlong forms, surrogates and values past U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {REPLACEMENT, 1, false};
  }

  std::size_t len = 1;
  for (std::size_t k = 0; k < need; ++k, ++len) {
    if (pos + len >= s.size()) return {REPLACEMENT, len, false};
    const unsigned char b = byte(pos + len);
    const bool fits = k == 0 ? (b >= lo && b <= hi) : is_continuation(b);
    if (!fits) return {REPLACEMENT, len, false};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, len, true};
}

std::u32string utf8_decode_lossy(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Step step = utf8_step(s, i);
    out.push_back(step.cp);
    i += step.len;
  }
  return out;
}

std::string utf8_encode(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = REPLACEMENT;
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string to_utf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const Utf8Step step = utf8_step(utf8, i);
    i += step.len;
    if (step.cp < 0x10000) {
      out.push_back(static_cast<char16_t>(step.cp));
    } else {
      out.push_back(static_cast<char16_t>(0xD800 + ((step.cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((step.cp - 0x10000) & 0x3FF)));
    }
  }
  return out;
}

std::string to_utf8(std::u16string_view utf16) {
  std::u32string cps;
  cps.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char32_t c = utf16[i];
    if (high_surrogate(c) && i + 1 < utf16.size() && low_surrogate(utf16[i + 1])) {
      cps.push_back(0x10000 + ((c - 0xD800) << 10) + (utf16[++i] - 0xDC00));
    } else {
      cps.push_back(c);  // a lone surrogate: utf8_encode makes it U+FFFD
    }
  }
  return utf8_encode(cps);
}

#ifdef _WIN32
std::wstring widen(std::string_view utf8) {
  const std::u16string s = to_utf16(utf8);
  return {s.begin(), s.end()};
}

std::string narrow(std::wstring_view utf16) {
  return to_utf8({reinterpret_cast<const char16_t*>(utf16.data()), utf16.size()});
}
#endif

std::string_view trim_white_space(std::string_view utf8) {
  std::size_t begin = utf8.size(), end = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const Utf8Step step = utf8_step(utf8, i);
    if (!step.valid || !is_white_space(step.cp)) {
      begin = std::min(begin, i);
      end = i + step.len;
    }
    i += step.len;
  }
  return begin < end ? utf8.substr(begin, end - begin) : std::string_view();
}

}  // namespace base
