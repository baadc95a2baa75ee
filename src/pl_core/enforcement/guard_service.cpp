#include "pl_core/enforcement/guard_service.h"

#include "pl_core/cmdline.h"
#include "pl_core/enforcement/event_log.h"
#include "pl_core/enforcement/safe_boot.h"
#include "pl_core/error_text.h"
#include "pl_core/paths.h"
#include "pl_core/utf8.h"

namespace pl {

os::ServiceDefinition guard_service_definition() {
  return {
      .name = std::string(SERVICE_NAME),
      .display_name = "Lumdra-上網時間管理 安全模式守護",
      .description = "Lumdra-上網時間管理：電腦在安全模式開機時，照時段開關這台電腦的網路",
      .command_line = join_command_line({path_text(svc_exe_path()), std::string(SERVICE_FLAG)}),
  };
}

void stop_guard_service(const LogSink& log, const ServiceControl& services) {
  try {
    if (!services.stop(SERVICE_NAME)) progress(log, "⚠ 安全模式守護停不下來", Tag::warn);
  } catch (...) {
    progress(log, "⚠ 安全模式守護停不下來：" + error_text(std::current_exception()), Tag::warn);
  }
}

void put_guard_service(const LogSink& log, const ServiceControl& services) {
  try {
    services.put(guard_service_definition());
    for (std::string_view mode : SAFE_BOOT_MODES) services.put_entry(mode, SERVICE_NAME);
  } catch (...) {
    progress(log, "✘ 安全模式守護沒有設好：" + error_text(std::current_exception()), Tag::err);
    return;
  }
  try {
    list_protection(services);
  } catch (...) {
    progress(log, "⚠ 安全模式開機時系統防護可能不會啟動：" + error_text(std::current_exception()),
             Tag::warn);
    return;
  }
  progress(log, "✔ 安全模式開機時也會照時段斷網", Tag::dim);
}

bool remove_guard_service(const LogSink& log, const ServiceControl& services) {
  std::string failed;
  const auto attempt = [&](const std::function<void()>& step) {
    try {
      step();
    } catch (...) {
      if (failed.empty()) failed = error_text(std::current_exception());
    }
  };
  bool there = false;
  attempt([&] { services.stop(SERVICE_NAME); });
  attempt([&] { there = services.remove(SERVICE_NAME); });
  for (std::string_view mode : SAFE_BOOT_MODES)
    attempt([&] { there = services.remove_entry(mode, SERVICE_NAME) || there; });
  attempt([&] { unlist_protection(log, services); });
  if (!failed.empty())
    progress(log, "✘ 移除安全模式守護：" + failed, Tag::err);
  else if (there)
    progress(log, "✔ 移除安全模式守護", Tag::dim);
  return failed.empty();
}

bool guard_service_in_place(const ServiceControl& services) {
  if (!services.exists(SERVICE_NAME)) return false;
  for (std::string_view mode : SAFE_BOOT_MODES)
    if (!services.entry_exists(mode, SERVICE_NAME)) return false;
  return true;
}

int service_body(StopSignal& stop, const CommandRunner& run, const Seams& seams) {
  if (!seams.safe_mode()) return 0;
  // Somebody started the computer in safe mode, perhaps to get around the rule.
  write_log("⚠ 安全模式開機（背景守護照常斷網）");
  check_protection_runs(run, stop);
  return enforce_loop(&stop, std::nullopt, run, seams);
}

int serve_guard(const Seams& seams) {
  StopSignal stop;
  os::serve(
      SERVICE_NAME, [&] { service_body(stop, run_cmd, seams); }, [&] { stop.set(); });
  return 0;
}

}  // namespace pl
