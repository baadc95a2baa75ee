// The program's names, its command-line switches and the texts of its start.
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pl_core/app_name.h"

namespace pelarin {

using pl::APP_NAME;
inline constexpr std::string_view EDITION_TAG = "(便攜版)";
inline constexpr std::string_view ENFORCE_FLAG = "--enforce";
inline constexpr std::string_view SELFTEST_FLAG = "--selftest";
inline constexpr std::string_view ELEVATE_SENTINEL = "--elevated";
inline constexpr std::string_view NO_ELEVATE_FLAG = "--no-elevate";
// Held by the running control panel: a second start brings that one forward instead.
inline constexpr std::string_view PANEL_MUTEX = "Global\\LumdraPelarinPanel";

// A switch counts when one whole argument equals it, in the same letter case.
bool has_switch(const std::vector<std::string>& args, std::string_view sw);

// The relaunch's parameters: every --elevated dropped, one appended, quoted for the C
// run-time's command-line parser.
std::string relaunch_params(const std::vector<std::string>& args);

// "　更新:2026-11-6" for the program file's modification time; empty without one.
std::string _build_suffix(std::optional<std::time_t> mtime);

}  // namespace pelarin
