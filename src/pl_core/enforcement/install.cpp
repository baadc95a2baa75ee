// Installs the guard as a scheduled task running our own copy as SYSTEM, and removes
// everything again.
#include "pl_core/enforcement/install.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "base/utf.h"
#include "pl_core/enforcement/event_log.h"
#include "pl_core/enforcement/firewall.h"
#include "pl_core/error.h"
#include "pl_core/error_text.h"
#include "pl_core/os/os.h"
#include "pl_core/paths.h"
#include "pl_core/policy/config.h"
#include "pl_core/utf8.h"

namespace pl {

namespace fs = std::filesystem;

const std::string TASK_NAME = "\\Lumdra\\Pelarin";

namespace {

const std::string TASK_FOLDER = "\\Lumdra";
std::string xml_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// UTF-16 little-endian with a byte-order mark and CR LF line ends, as the Task
// Scheduler expects of a definition that declares encoding="UTF-16".
std::string utf16le_file_bytes(std::string_view utf8) {
  std::string out = "\xFF\xFE";
  for (char16_t unit : base::to_utf16(utf8)) {
    if (unit == u'\n') out += std::string("\r\0", 2);
    out += char(unit & 0xFF);
    out += char(unit >> 8);
  }
  return out;
}

// Runs one file-system step; its failure becomes the sentence that the parent reads.
template <typename Step>
void file_step(std::string_view failed, const fs::path& p, Step&& step) {
  try {
    step();
  } catch (const os::SystemError& e) {
    throw Error(std::string(failed) + "：" + path_text(p) + "：" + e.what());
  }
}

// The guard's task: as SYSTEM, at every boot and every five minutes, one at a time, kept
// running and restarted, also on battery. The two marks take the escaped command and
// arguments.
constexpr std::string_view COMMAND_MARK = "{command}", ARGS_MARK = "{arguments}";
constexpr std::string_view TASK_TEMPLATE = R"(<?xml version="1.0" encoding="UTF-16"?>
<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">
  <RegistrationInfo>
    <Author>Lumdra</Author>
    <Description>Lumdra-上網時間管理：照時段開關這台電腦的網路</Description>
  </RegistrationInfo>
  <Triggers>
    <BootTrigger>
      <Enabled>true</Enabled>
    </BootTrigger>
    <TimeTrigger>
      <StartBoundary>2026-01-01T00:00:00</StartBoundary>
      <Enabled>true</Enabled>
      <Repetition>
        <Interval>PT5M</Interval>
        <StopAtDurationEnd>false</StopAtDurationEnd>
      </Repetition>
    </TimeTrigger>
  </Triggers>
  <Principals>
    <Principal id="Author">
      <UserId>S-1-5-18</UserId>
      <RunLevel>HighestAvailable</RunLevel>
    </Principal>
  </Principals>
  <Settings>
    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>
    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>
    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>
    <AllowHardTerminate>true</AllowHardTerminate>
    <StartWhenAvailable>true</StartWhenAvailable>
    <RunOnlyIfNetworkAvailable>false</RunOnlyIfNetworkAvailable>
    <IdleSettings>
      <StopOnIdleEnd>false</StopOnIdleEnd>
      <RestartOnIdle>false</RestartOnIdle>
    </IdleSettings>
    <AllowStartOnDemand>true</AllowStartOnDemand>
    <Enabled>true</Enabled>
    <Hidden>false</Hidden>
    <RunOnlyIfIdle>false</RunOnlyIfIdle>
    <WakeToRun>false</WakeToRun>
    <ExecutionTimeLimit>PT0S</ExecutionTimeLimit>
    <Priority>7</Priority>
    <RestartOnFailure>
      <Interval>PT1M</Interval>
      <Count>999</Count>
    </RestartOnFailure>
  </Settings>
  <Actions Context="Author">
    <Exec>
      <Command>{command}</Command>
      <Arguments>{arguments}</Arguments>
    </Exec>
  </Actions>
</Task>
)";

// The copy is taken from the held program file and read back before the task may run it:
// the task runs as SYSTEM whatever lies at that path.
void place_guard_copy(const os::HeldFile& self) {
  const fs::path copy = svc_exe_path();
  std::string wanted, got;
  file_step("複製背景守護程式失敗", copy, [&] {
    wanted = self.copy_to(copy);
    got = os::read_whole_file(copy);
  });
  if (got != wanted)
    throw Error("複製背景守護程式失敗：" + path_text(copy) + "：複製出來的內容不一樣");
}

std::vector<std::string> task_cmd(std::string_view verb) {
  return {"schtasks", std::string(verb), "/TN", TASK_NAME};
}

// Windows keeps the task's folder when schtasks deletes it; one still holding a task is
// somebody's and stays.
void remove_task_folder(const LogSink& log, const TaskFolders& folders) {
  try {
    if (folders.exists(TASK_FOLDER)) folders.remove_empty(TASK_FOLDER);
  } catch (...) {
    progress(
        log,
        "⚠ 背景守護留下的空資料夾刪不掉（不影響上網）：" + error_text(std::current_exception()),
        Tag::warn);
  }
}

}  // namespace

std::pair<fs::path, std::string> _service_command() {
  return {svc_exe_path(), "--enforce"};
}

std::string _task_xml(std::string_view cmd, std::string_view args) {
  std::string x(TASK_TEMPLATE);
  // Arguments first: the command, put in before them, could hold the other mark.
  for (const auto& [mark, value] : {std::pair{ARGS_MARK, args}, std::pair{COMMAND_MARK, cmd}})
    x.replace(x.find(mark), mark.size(), xml_escape(value));
  return x;
}

bool task_exists(const CommandRunner& run) {
  return run(task_cmd("/Query"), 60).rc == 0;
}

void stop_service(const CommandRunner& run) {
  run(task_cmd("/End"), 60);
  const fs::path exe = svc_exe_path();
  // By its path, never by its name: the control panel and the parent's download carry
  // the same file name and must live on.
  os::end_processes_of(exe);
  for (int attempt = 0; attempt < 30; ++attempt) {
    std::error_code ec;
    if (!fs::exists(exe, ec)) return;
    // Renaming a running program file onto itself fails until its process is gone.
    if (os::rename_onto_self(exe)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

void _lock_dir(const CommandRunner& run) {
  run({"icacls", path_text(app_dir()), "/inheritance:r", "/grant:r", "*S-1-5-18:(OI)(CI)F",
       "*S-1-5-32-544:(OI)(CI)F"},
      60);
}

void install(const LogSink& log, const CommandRunner& run) {
  const os::HeldFile self(os::program_path());
  install_from(self, log, run, seams_for(run));
}

void install_from(const os::HeldFile& self, const LogSink& log, const CommandRunner& run,
                  const Seams& seams) {
  const fs::path dir = app_dir();
  // Before anything in it is read: what the program did not put there could be a library
  // that the guard's copy loads as SYSTEM, or a record that speaks for the parent.
  prepare_data_dir(log, seams.folder);
  // Whoever created the folder must not keep the owner's right to reopen it.
  file_step("設定資料夾權限失敗", dir, [&] { os::reset_dir_owner(dir); });
  _lock_dir(run);
  std::error_code absent;
  if (!fs::exists(cfg_path(), absent) && !absent) save_cfg(default_cfg());
  take_zone_right(log, seams.rights);
  if (task_exists(run)) stop_service(run);
  stop_guard_service(log, seams.services);

  if (!os::same_path(self.path(), svc_exe_path())) {
    place_guard_copy(self);
    progress(log, "✔ 背景守護程式已就位", Tag::dim);
  }
  put_guard_service(log, seams.services);

  const auto [cmd, args] = _service_command();
  const fs::path xml_path = task_xml_path();
  file_step("寫入工作定義失敗", xml_path, [&] {
    os::write_whole_file(xml_path, utf16le_file_bytes(_task_xml(path_text(cmd), args)));
  });
  const CmdResult created =
      run({"schtasks", "/Create", "/TN", TASK_NAME, "/XML", path_text(xml_path), "/F"}, 60);
  std::error_code ignored;
  fs::remove(xml_path, ignored);
  if (created.rc != 0) throw Error("建立背景守護失敗：" + created.text);
  progress(log, "✔ 已設定開機自動執行的背景守護", Tag::dim);

  const CmdResult started = run(task_cmd("/Run"), 60);
  if (started.rc != 0) throw Error("啟動背景守護失敗：" + started.text);
  write_log("啟用／更新背景守護");
}

void uninstall(const LogSink& log, const CommandRunner& run) {
  uninstall_with(log, run, seams_for(run));
}

void uninstall_with(const LogSink& log, const CommandRunner& run, const Seams& seams) {
  stop_service(run);
  bool guard_gone = remove_guard_service(log, seams.services);
  // Only schtasks' own answer says there is no task: a query that could not run proves
  // nothing, and the delete is tried all the same.
  if (run(task_cmd("/Query"), 60).rc != 1) {
    const CmdResult r = run({"schtasks", "/Delete", "/TN", TASK_NAME, "/F"}, 60);
    if (r.rc == 0)
      progress(log, "✔ 移除背景守護", Tag::dim);
    else
      progress(log, "✘ 移除背景守護：" + r.text, Tag::err);
    guard_gone = guard_gone && r.rc == 0;
  }
  const bool lifted = rule_del(run).first;
  progress(log, std::string(lifted ? "✔" : "✘") + " 解除斷網", lifted ? Tag::dim : Tag::err);
  run({"schtasks", "/Delete", "/TN", TASK_FOLDER, "/F"}, 60);
  remove_task_folder(log, seams.task_folders);

  const fs::path dir = app_dir();
  // Records in a folder that someone else made speak for nobody: the right is not given
  // to whatever accounts they name.
  if (!data_dir_foreign(seams.folder)) restore_zone_right(log, seams.rights);
  if (!guard_gone) {
    // A task or a service that survives runs the copy as SYSTEM: with the folder gone, a
    // child could make it again and put a program of their own at that path.
    for (const fs::path& entry : folder_entries(dir))
      if (!os::same_path(entry, svc_exe_path())) remove_tree(entry);
    progress(log, "⚠ 背景守護還在，所以資料夾和背景守護程式先留著（孩子改不了）", Tag::warn);
    return;
  }
  remove_tree(dir);
  std::error_code ec;
  if (fs::exists(dir, ec) || ec)
    progress(log, "⚠ 有些設定檔刪不掉（不影響上網），重開機後再按一次「完全移除」", Tag::warn);
  else
    progress(log, "✔ 刪除所有設定", Tag::dim);
}

}  // namespace pl
