#include "pl_core/paths.h"

#include <optional>

#include "pl_core/os/os.h"
#include "pl_core/utf8.h"

namespace pl {

namespace fs = std::filesystem;

const std::string SVC_EXE = "LumdraPelarin.exe";

namespace {

constexpr std::string_view DEFAULT_PROGRAM_DATA = "C:\\ProgramData";

fs::path in_app_dir(std::string_view name) {
  return app_dir() / utf8_path(name);
}

}  // namespace

fs::path app_dir() {
  const std::optional<std::string> base = os::get_env("ProgramData");
  return utf8_path(base && !base->empty() ? *base : DEFAULT_PROGRAM_DATA) / utf8_path(APP_DIR_NAME);
}

fs::path cfg_path() {
  return in_app_dir("config.json");
}
fs::path good_cfg_path() {
  return in_app_dir("config.good.json");
}
fs::path log_path() {
  return in_app_dir("log.txt");
}
fs::path old_log_path() {
  return in_app_dir("log.txt.1");
}
fs::path heartbeat_path() {
  return in_app_dir("heartbeat.json");
}
fs::path usage_path() {
  return in_app_dir("usage.json");
}
fs::path zone_record_path() {
  return in_app_dir("zone_right.json");
}
fs::path safe_boot_record_path() {
  return in_app_dir("safeboot_added.json");
}
fs::path task_xml_path() {
  return in_app_dir("task.xml");
}
fs::path svc_exe_path() {
  return in_app_dir(SVC_EXE);
}

}  // namespace pl
