// The one UTF-8/UTF-16 codec, lossy by design: whatever comes in, ill-formed input becomes
// U+FFFD and a scan always moves on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

struct Utf8Step {
  char32_t cp;      // U+FFFD when !valid
  std::size_t len;  // bytes consumed, at least 1
  bool valid;
};

// Decodes the code point at s[pos] (pos < s.size()). An ill-formed sequence is consumed
// as its longest well-formed prefix, or one byte.
Utf8Step utf8_step(std::string_view s, std::size_t pos);

std::u32string utf8_decode_lossy(std::string_view s);
// Surrogates and values past U+10FFFF become U+FFFD.
std::string utf8_encode(std::u32string_view s);

// UTF-8 text without the Unicode white space at both ends (ASCII, U+0085, U+00A0, U+3000,
// ...). Bytes that are not UTF-8 count as text, never as space.
std::string_view trim_white_space(std::string_view utf8);

std::u16string to_utf16(std::string_view utf8);
// A lone surrogate becomes U+FFFD.
std::string to_utf8(std::u16string_view utf16);

#ifdef _WIN32
// The same for the wide strings of the Win32 API.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);
#endif

}  // namespace base
