// The data folder and every file the program keeps in it.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace pl {

inline constexpr std::string_view APP_DIR_NAME = "LumdraPelarin";
// The guard's copy of the program file.
extern const std::string SVC_EXE;

// What the program itself writes into its folder, besides the guard's copy and the
// transient "*.tmp" of an atomic write.
inline constexpr std::array<std::string_view, 9> OWN_FILES = {
    "config.json", "config.good.json", "log.txt",  "log.txt.1",          "heartbeat.json",
    "usage.json",  "zone_right.json",  "task.xml", "safeboot_added.json"};

// <ProgramData>\LumdraPelarin, by the ProgramData variable (C:\ProgramData without it).
std::filesystem::path app_dir();
std::filesystem::path cfg_path();
// The last configuration that was read or saved whole, in config.json's own form.
std::filesystem::path good_cfg_path();
std::filesystem::path log_path();
// The event log's older generation, log.txt.1.
std::filesystem::path old_log_path();
std::filesystem::path heartbeat_path();
std::filesystem::path usage_path();
// Which accounts held the right to change the time zone before the first enabling.
std::filesystem::path zone_record_path();
// Which safe-boot entries enabling added.
std::filesystem::path safe_boot_record_path();
// The task's definition as it was handed to the Task Scheduler.
std::filesystem::path task_xml_path();
std::filesystem::path svc_exe_path();

}  // namespace pl
