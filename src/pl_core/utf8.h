// UTF-8 decoding that never trusts its input.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace pl {

struct Utf8Step {
  char32_t cp;      // U+FFFD when !valid
  std::size_t len;  // bytes consumed, at least 1
  bool valid;
};

// Decodes the code point at s[pos] (pos < s.size()). An ill-formed sequence is consumed
// as its longest well-formed prefix, or one byte, so a scan always moves on.
Utf8Step utf8_step(std::string_view s, std::size_t pos);

// Every ill-formed sequence becomes U+FFFD.
std::u32string utf8_decode_lossy(std::string_view s);
std::string utf8_encode(std::u32string_view s);

// Paths to and from UTF-8 text, whatever the system's narrow encoding is.
std::filesystem::path utf8_path(std::string_view s);
std::string path_text(const std::filesystem::path& p);

}  // namespace pl
