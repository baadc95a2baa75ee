// Paths to and from UTF-8 text, whatever the system's narrow encoding is.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pl {

std::filesystem::path utf8_path(std::string_view s);
std::string path_text(const std::filesystem::path& p);

}  // namespace pl
