#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "pl_core/enforcement/event_log.h"
#include "pl_core/paths.h"
#include "pl_core/pl_core.h"
#include "pl_core/utf8.h"
#include "support/temp_program_data.h"
#include "support/xml_reader.h"

namespace pl {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::TempProgramData;
using test::write_bytes;

struct Line {
  std::string msg;
  Tag tag;
  bool operator==(const Line&) const = default;
};

// The local security policy's store of the time-zone right, in memory.
struct FakeRights {
  std::set<std::string> holders = {"S-1-5-32-545"};  // as Windows comes: Users
  std::vector<std::string> calls;  // "held S-1-…", "take S-1-…", "give S-1-…"
  std::string failing;             // a call that fails, as above

  ZoneRights store() {
    auto call = [this](const std::string& what) {
      calls.push_back(what);
      if (what == failing) throw Error("拒絕存取。");
    };
    return {.held =
                [this, call](std::string_view sid) {
                  call("held " + std::string(sid));
                  return holders.count(std::string(sid)) > 0;
                },
            .take =
                [this, call](std::string_view sid) {
                  call("take " + std::string(sid));
                  holders.erase(std::string(sid));
                },
            .give =
                [this, call](std::string_view sid) {
                  call("give " + std::string(sid));
                  holders.insert(std::string(sid));
                }};
  }
};

const Line ZONE_TAKEN = {"\u3000✔ 孩子的帳號不能再改時區", Tag::dim};
const Line SIGN_OUT = {"\u3000✔ （孩子的帳號要登出再登入一次才生效）", Tag::dim};
const Line SAFE_MODE = {"\u3000✔ 安全模式開機時也會照時段斷網", Tag::dim};
const Line KEPT_FOR_GUARD = {"\u3000⚠ 背景守護還在，所以資料夾和背景守護程式先留著（孩子改不了）",
                             Tag::warn};

// Owners by file name, the machine's ProgramData where the test puts it, and a rename that
// a test can refuse, as Windows refuses a folder that a process holds open.
struct FakeFolder {
  fs::path machine;
  std::map<std::string, std::string> owners;  // file name → SID; others are the caller's
  std::set<std::string> admins;               // accounts in the Administrators group
  bool refuse_rename = false;

  FolderControl control() {
    return {.machine_program_data = [this] { return machine; },
            .owner = [this](const fs::path& p) -> std::optional<std::string> {
              const auto it = owners.find(path_text(p.filename()));
              if (it == owners.end()) return os::own_account_sid();
              if (it->second.empty()) return std::nullopt;  // unreadable
              return it->second;
            },
            .in_administrators = [this](std::string_view sid) -> std::optional<bool> {
              return admins.count(std::string(sid)) > 0;
            },
            .rename =
                [this](const fs::path& from, const fs::path& to) {
                  if (refuse_rename) throw os::SystemError("MoveFileExW", 5);
                  os::rename_entry(from, to);
                }};
  }
};

constexpr std::string_view CHILD = "S-1-5-21-1004336348-1177238915-682003330-1001";

struct InstallTest : ::testing::Test {
  TempProgramData data;
  FakeRun fake;
  FakeRights rights;
  MemorySeams memory;
  std::vector<Line> lines;
  fs::path self = data.root() / "Downloads" / "LumdraPelarin.exe";

  void SetUp() override {
    fs::create_directories(self.parent_path());
    write_bytes(self, "program file");
  }
  LogSink sink() {
    return [this](const std::string& m, Tag t) { lines.push_back({m, t}); };
  }
  // The simulated runner, with a chance to change one answer.
  CommandRunner runner(
      std::function<std::optional<CmdResult>(const std::vector<std::string>&)> answer = nullptr) {
    return [this, answer](const std::vector<std::string>& args, int timeout) {
      if (answer)
        if (auto r = answer(args)) {
          fake.calls.push_back(args);
          return *r;
        }
      return fake(args, timeout);
    };
  }
  FakeFolder folder{.machine = data.root(), .owners = {}, .admins = {}};
  Seams seams() {
    Seams s = memory.seams();
    s.rights = rights.store();
    s.folder = folder.control();
    return s;
  }
  void install_now(const CommandRunner& run) {
    install_from(os::HeldFile(self), sink(), run, seams());
  }
  void uninstall_now(const CommandRunner& run) { uninstall_with(sink(), run, seams()); }
  bool called(const std::vector<std::string>& args) const {
    return std::find(fake.calls.begin(), fake.calls.end(), args) != fake.calls.end();
  }
  std::vector<std::string> log_messages() const {
    std::vector<std::string> out;
    for (const std::string& l : read_log()) out.push_back(l.size() > 20 ? l.substr(20) : l);
    return out;
  }
};

TEST_F(InstallTest, FirstInstallPreparesFolderCopiesRegistersAndStarts) {
  install_now(runner());

  const fs::path dir = app_dir();
  const std::vector<std::vector<std::string>> expected = {
      {"icacls", dir.string(), "/inheritance:r", "/grant:r", "*S-1-5-18:(OI)(CI)F",
       "*S-1-5-32-544:(OI)(CI)F"},
      {"schtasks", "/Query", "/TN", "\\Lumdra\\Pelarin"},
      {"schtasks", "/Create", "/TN", "\\Lumdra\\Pelarin", "/XML", (dir / "task.xml").string(),
       "/F"},
      {"schtasks", "/Run", "/TN", "\\Lumdra\\Pelarin"},
  };
  EXPECT_EQ(fake.calls, expected);
  EXPECT_TRUE(fake.task);
  EXPECT_EQ(load_cfg(), default_cfg());
  EXPECT_TRUE(fs::exists(cfg_path()));
  EXPECT_EQ(read_bytes(svc_exe_path()), "program file");
  EXPECT_FALSE(fs::exists(dir / "task.xml"));
  EXPECT_EQ(lines, (std::vector<Line>{ZONE_TAKEN,
                                      SIGN_OUT,
                                      {"\u3000✔ 背景守護程式已就位", Tag::dim},
                                      SAFE_MODE,
                                      {"\u3000✔ 已設定開機自動執行的背景守護", Tag::dim}}));
  EXPECT_EQ(log_messages(), std::vector<std::string>{"啟用／更新背景守護"});
}

TEST_F(InstallTest, ExistingConfigurationIsLeftByteForByte) {
  fs::create_directories(app_dir());
  const std::string mine = "{\"enabled\": true, \"v\": 1}";
  write_bytes(cfg_path(), mine);
  install_now(runner());
  EXPECT_EQ(read_bytes(cfg_path()), mine);
}

TEST_F(InstallTest, SecondInstallStopsTheGuardAndRegistersAgain) {
  install_now(runner());
  write_bytes(self, "newer program file");
  fake.calls.clear();
  lines.clear();

  install_now(runner());

  EXPECT_TRUE(called({"schtasks", "/End", "/TN", "\\Lumdra\\Pelarin"}));
  EXPECT_FALSE(std::any_of(fake.calls.begin(), fake.calls.end(),
                           [](const auto& call) { return call[0] == "taskkill"; }));
  EXPECT_EQ(read_bytes(svc_exe_path()), "newer program file");
  EXPECT_EQ(fake.calls.back(),
            (std::vector<std::string>{"schtasks", "/Run", "/TN", "\\Lumdra\\Pelarin"}));
  EXPECT_EQ(lines.at(1).msg, "\u3000✔ 背景守護程式已就位");
}

TEST_F(InstallTest, InstallFromTheGuardsOwnCopyCopiesNothing) {
  install_now(runner());
  lines.clear();
  self = svc_exe_path();
  install_now(runner());
  EXPECT_EQ(lines, (std::vector<Line>{
                       ZONE_TAKEN, SAFE_MODE, {"\u3000✔ 已設定開機自動執行的背景守護", Tag::dim}}));
}

TEST_F(InstallTest, FailingCreateRaisesAndStopsBeforeRunAndLog) {
  auto run = runner([](const std::vector<std::string>& a) -> std::optional<CmdResult> {
    if (a[1] == "/Create") return CmdResult{1, "ERROR: Access is denied."};
    return std::nullopt;
  });
  try {
    install_now(run);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "建立背景守護失敗：ERROR: Access is denied.");
  }
  EXPECT_FALSE(called({"schtasks", "/Run", "/TN", "\\Lumdra\\Pelarin"}));
  EXPECT_FALSE(fs::exists(app_dir() / "task.xml"));
  EXPECT_TRUE(log_messages().empty());
}

TEST_F(InstallTest, FailingRunRaisesAfterTheRegisteredLine) {
  auto run = runner([](const std::vector<std::string>& a) -> std::optional<CmdResult> {
    if (a[1] == "/Run") return CmdResult{1, "ERROR: The task is disabled."};
    return std::nullopt;
  });
  try {
    install_now(run);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "啟動背景守護失敗：ERROR: The task is disabled.");
  }
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().msg, "\u3000✔ 已設定開機自動執行的背景守護");
  EXPECT_TRUE(log_messages().empty());
}

// The definition as the scheduler receives it: read at the moment of the create command.
TEST_F(InstallTest, TaskFileIsUtf16WithBomAndCrLf) {
  std::string bytes;
  install_now(runner([&](const std::vector<std::string>& a) -> std::optional<CmdResult> {
    if (a[1] == "/Create") bytes = read_bytes(a[5]);
    return std::nullopt;
  }));
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  std::u16string units;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    units += char16_t(static_cast<unsigned char>(bytes[i]) |
                      (static_cast<unsigned char>(bytes[i + 1]) << 8));
  const std::string xml = _task_xml(svc_exe_path().string(), "--enforce");
  const size_t lf = std::count(xml.begin(), xml.end(), '\n');
  EXPECT_EQ(std::count(units.begin(), units.end(), u'\r'), std::ptrdiff_t(lf));
  EXPECT_NE(units.find(u"\r\n<Task version=\"1.2\""), std::u16string::npos);
  EXPECT_NE(units.find(u"<Description>Lumdra-上網時間管理：照時段開關這台電腦的網路</Description>"),
            std::u16string::npos);
  EXPECT_EQ(units.substr(units.size() - 9), u"</Task>\r\n");
}

// The task definition read strictly, each element path once so that a value read is the
// only one: leaf texts by element path ("Task/Settings/Priority"), attributes as
// "Task/Actions@Context"; a container's path maps to "".
std::map<std::string, std::string> task_xml_paths(const std::string& xml) {
  test::XmlReader reader(xml);
  reader.declaration();
  std::map<std::string, std::string> paths;
  for (const test::XmlNode& node : reader.elements()) {
    if (!paths.emplace(node.path, node.text).second)
      throw std::runtime_error(node.path + " given twice");
    for (const auto& [key, value] : node.attrs) paths[node.path + "@" + key] = value;
  }
  return paths;
}

// The definition's exact text, so that a rewrite of how it is made cannot change it.
TEST(TaskXml, TheDefinitionKeepsItsBytes) {
  const std::string expected = R"(<?xml version="1.0" encoding="UTF-16"?>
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
      <Command>C:\P&amp;D\&lt;x&gt;\LumdraPelarin.exe</Command>
      <Arguments>--enforce</Arguments>
    </Exec>
  </Actions>
</Task>
)";
  EXPECT_EQ(_task_xml("C:\\P&D\\<x>\\LumdraPelarin.exe", "--enforce"), expected);
}

TEST(TaskXml, ReaderRefusesMalformedAndAmbiguousDocuments) {
  for (const char* bad :
       {"<Task></Task>", "<?xml version=\"1.0\"?><A><B></A></B>", "<?xml version=\"1.0\"?><A>",
        "<?xml version=\"1.0\"?><A>x & y</A>", "<?xml version=\"1.0\"?><A>1 < 2</A>",
        "<?xml version=\"1.0\"?><A></A><B></B>", "<?xml version=\"1.0\"?><A b=c></A>",
        "<?xml version=\"1.0\"?><A><B/><B/></A>"})
    EXPECT_THROW(task_xml_paths(bad), std::runtime_error) << bad;
}

// What the guard's task must be, read from the parsed definition: the program and its
// switch as given, as SYSTEM with full rights, at every boot and every five minutes, one
// at a time, kept running and restarted, also on battery.
TEST(TaskXml, RegistersTheGivenCommandAsAGuardThatKeepsRunning) {
  const std::string cmd = "C:\\A&B<C>\\Lumdra Pelarin.exe";
  const std::string args = "--enforce \"a<b\" 'c'&d";
  std::map<std::string, std::string> x;
  ASSERT_NO_THROW(x = task_xml_paths(_task_xml(cmd, args)));
  const auto at = [&](const std::string& path) {
    const auto it = x.find(path);
    return it == x.end() ? std::string("(missing)") : it->second;
  };
  EXPECT_EQ(at("Task@xmlns"), "http://schemas.microsoft.com/windows/2004/02/mit/task");
  EXPECT_EQ(at("Task/Actions/Exec/Command"), cmd);
  EXPECT_EQ(at("Task/Actions/Exec/Arguments"), args);
  EXPECT_EQ(at("Task/Principals/Principal/UserId"), "S-1-5-18");
  EXPECT_EQ(at("Task/Principals/Principal/RunLevel"), "HighestAvailable");
  EXPECT_EQ(at("Task/Actions@Context"), at("Task/Principals/Principal@id"));
  EXPECT_EQ(at("Task/Triggers/BootTrigger/Enabled"), "true");
  EXPECT_EQ(at("Task/Triggers/TimeTrigger/Enabled"), "true");
  EXPECT_EQ(at("Task/Triggers/TimeTrigger/Repetition/Interval"), "PT5M");
  EXPECT_EQ(at("Task/Settings/Enabled"), "true");
  EXPECT_EQ(at("Task/Settings/MultipleInstancesPolicy"), "IgnoreNew");
  EXPECT_EQ(at("Task/Settings/ExecutionTimeLimit"), "PT0S");
  EXPECT_EQ(at("Task/Settings/DisallowStartIfOnBatteries"), "false");
  EXPECT_EQ(at("Task/Settings/StopIfGoingOnBatteries"), "false");
  EXPECT_EQ(at("Task/Settings/RunOnlyIfIdle"), "false");
  EXPECT_EQ(at("Task/Settings/RunOnlyIfNetworkAvailable"), "false");
  EXPECT_GT(std::atoi(at("Task/Settings/RestartOnFailure/Count").c_str()), 0);
  EXPECT_EQ(at("Task/Settings/RestartOnFailure/Interval"), "PT1M");
}

TEST_F(InstallTest, UninstallRemovesTaskRuleFolderWithLines) {
  install_now(runner());
  fake.rule = true;
  fake.calls.clear();
  lines.clear();

  uninstall_now(runner());

  EXPECT_FALSE(fake.task);
  EXPECT_FALSE(fake.rule);
  EXPECT_FALSE(fs::exists(app_dir()));
  EXPECT_TRUE(called({"schtasks", "/Delete", "/TN", "\\Lumdra", "/F"}));
  EXPECT_EQ(lines, (std::vector<Line>{{"\u3000✔ 移除安全模式守護", Tag::dim},
                                      {"\u3000✔ 移除背景守護", Tag::dim},
                                      {"\u3000✔ 解除斷網", Tag::dim},
                                      {"\u3000✔ 改時區的權限已還原", Tag::dim},
                                      {"\u3000✔ 刪除所有設定", Tag::dim}}));
  EXPECT_EQ(rights.holders, (std::set<std::string>{"S-1-5-32-545"}));
}

// schtasks leaves the task's folder behind on Windows: removal deletes it, unless it still
// holds a task, which is somebody's.
TEST_F(InstallTest, UninstallDeletesTheTaskFolderOnlyWhenEmpty) {
  struct Case {
    std::optional<bool> holds_task;  // nullopt: no folder
    bool kept;
  };
  for (const Case c : {Case{std::nullopt, false}, Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(c.holds_task ? (*c.holds_task ? "holds a task" : "empty") : "none");
    install_now(runner());
    memory.folders.clear();
    memory.removed.clear();
    if (c.holds_task) memory.folders["\\Lumdra"] = *c.holds_task;
    lines.clear();

    uninstall_now(runner());

    EXPECT_EQ(memory.folders.count("\\Lumdra"), c.kept ? 1u : 0u);
    EXPECT_EQ(memory.removed, (c.holds_task && !*c.holds_task ? std::vector<std::string>{"\\Lumdra"}
                                                              : std::vector<std::string>{}));
    EXPECT_EQ(lines.back(), (Line{"\u3000✔ 刪除所有設定", Tag::dim}));
  }
}

TEST_F(InstallTest, UninstallGoesOnWhenTheTaskFolderCannotBeAsked) {
  install_now(runner());
  lines.clear();
  Seams failing = seams();
  failing.task_folders.exists = [](std::string_view) -> bool { throw Error("拒絕存取。"); };

  uninstall_with(sink(), runner(), failing);

  EXPECT_NE(
      std::find(lines.begin(), lines.end(),
                Line{"\u3000⚠ 背景守護留下的空資料夾刪不掉（不影響上網）：拒絕存取。", Tag::warn}),
      lines.end());
  EXPECT_FALSE(fs::exists(app_dir()));
}

// Who held the right before the first enabling is what complete removal gives back,
// however often enabling ran and whatever failed on the way.
TEST_F(InstallTest, TheTimeZoneRightIsTakenFromItsHoldersAndGivenBackToThemOnly) {
  struct Case {
    const char* name;
    std::set<std::string> holders;
    std::string failing;
    std::vector<Line> install_lines;  // the time-zone lines of the first install
    std::set<std::string> after_install, after_uninstall;
    std::optional<Line> uninstall_line;  // none: nothing was recorded, nothing given back
  };
  const std::string USERS = "S-1-5-32-545", AUTH = "S-1-5-11", EVERYONE = "S-1-1-0";
  const Line RESTORED = {"\u3000✔ 改時區的權限已還原", Tag::dim};
  const Case cases[] = {
      {"Users only", {USERS}, "", {ZONE_TAKEN, SIGN_OUT}, {}, {USERS}, RESTORED},
      {"all three",
       {USERS, AUTH, EVERYONE},
       "",
       {ZONE_TAKEN, SIGN_OUT},
       {},
       {USERS, AUTH, EVERYONE},
       RESTORED},
      {"nobody", {}, "", {ZONE_TAKEN}, {}, {}, RESTORED},
      {"taking fails",
       {USERS},
       "take " + USERS,
       {{"\u3000⚠ 孩子的帳號可能還能改時區：拒絕存取。", Tag::warn}},
       {USERS},
       {USERS},
       RESTORED},
      {"asking fails",
       {USERS},
       "held " + AUTH,
       {{"\u3000⚠ 孩子的帳號可能還能改時區：拒絕存取。", Tag::warn}},
       {USERS},
       {USERS},
       std::nullopt},
      {"giving back fails",
       {USERS, EVERYONE},
       "give " + USERS,
       {ZONE_TAKEN, SIGN_OUT},
       {},
       {EVERYONE},
       Line{"\u3000✘ 改時區的權限沒有還原：拒絕存取。", Tag::err}},
  };
  for (const Case& c : cases) {
    TempProgramData fresh;
    rights = FakeRights{.holders = c.holders, .calls = {}, .failing = c.failing};
    lines.clear();
    install_now(runner());
    const auto zone_lines = [this] {
      std::vector<Line> out;
      for (const Line& l : lines)
        if (l.msg.find("時區") != std::string::npos || l.msg.find("登出") != std::string::npos)
          out.push_back(l);
      return out;
    };
    EXPECT_EQ(zone_lines(), c.install_lines) << c.name;
    EXPECT_EQ(fake.task, true) << c.name << ": the rest of the install went on";
    EXPECT_EQ(rights.holders, c.after_install) << c.name;

    install_now(runner());  // a second install finds nobody holding it, and forgets nobody
    lines.clear();
    uninstall_now(runner());
    EXPECT_EQ(rights.holders, c.after_uninstall) << c.name;
    EXPECT_EQ(zone_lines(),
              c.uninstall_line ? std::vector<Line>{*c.uninstall_line} : std::vector<Line>{})
        << c.name;
    EXPECT_FALSE(fs::exists(app_dir())) << c.name << ": the rest of the removal went on";
  }
}

// A record that is there but cannot be read says nothing about who held the right:
// Windows gives it to Users, so they get it back, and the line says why.
TEST_F(InstallTest, AnUnreadableRecordGivesTheRightBackToUsers) {
  for (const char* bytes : {"not json", "[1, 2]", R"({"taken": "S-1-1-0"})"}) {
    TempProgramData fresh;
    rights = FakeRights{.holders = {}, .calls = {}, .failing = ""};
    install_now(runner());
    write_bytes(zone_record_path(), bytes);
    lines.clear();
    uninstall_now(runner());
    EXPECT_EQ(rights.holders, (std::set<std::string>{"S-1-5-32-545"})) << bytes;
    EXPECT_NE(
        std::find(lines.begin(), lines.end(),
                  Line{"\u3000✔ 改時區的權限已照 Windows 原本的設定還給一般使用者（紀錄讀不懂）",
                       Tag::dim}),
        lines.end())
        << bytes;
  }
}

// Safe mode starts no scheduled task: a service is the guard there.
TEST_F(InstallTest, TheSafeModeServiceIsRegisteredUpdatedAndRemoved) {
  install_now(runner());
  ASSERT_EQ(memory.services.count("LumdraPelarin"), 1u);
  const os::ServiceDefinition& service = memory.services.at("LumdraPelarin");
  EXPECT_EQ(service.command_line, path_text(svc_exe_path()) + " --service");  // no space to quote
  // Safe mode also starts the system's protection, which nothing listed here.
  EXPECT_EQ(memory.entries,
            (std::set<std::string>{"Minimal LumdraPelarin", "Network BFE", "Network LumdraPelarin",
                                   "Network MpsSvc", "Network mpsdrv"}));
  EXPECT_TRUE(guard_service_in_place(memory.seams().services));

  // A second install stops the running service before it replaces the program file.
  write_bytes(self, "newer program file");
  std::string copy_when_stopped;
  Seams watching = seams();
  const auto stop = watching.services.stop;
  watching.services.stop = [&](std::string_view name) {
    copy_when_stopped = read_bytes(svc_exe_path());
    return stop(name);
  };
  memory.calls.clear();
  install_from(os::HeldFile(self), sink(), runner(), watching);
  EXPECT_EQ(copy_when_stopped, "program file");
  EXPECT_EQ(memory.calls, (std::vector<std::string>{"stop LumdraPelarin", "put LumdraPelarin",
                                                    "put_entry Network LumdraPelarin",
                                                    "put_entry Minimal LumdraPelarin"}));

  // Removal goes on past a step that fails, and says so.
  memory.failing = "remove LumdraPelarin";
  lines.clear();
  uninstall_now(runner());
  EXPECT_EQ(lines.front(), (Line{"\u3000✘ 移除安全模式守護：拒絕存取。", Tag::err}));
  EXPECT_EQ(memory.entries, std::set<std::string>{});
  EXPECT_FALSE(fake.task);
  // The service that survives runs the copy as SYSTEM: both stay, the rest goes.
  EXPECT_EQ(folder_entries(app_dir()), std::vector<fs::path>{svc_exe_path()});
  EXPECT_EQ(lines.back(), KEPT_FOR_GUARD);
}

TEST_F(InstallTest, AServiceThatCannotBeRegisteredIsReportedAndTheTaskStillMade) {
  memory.failing = "put LumdraPelarin";
  install_now(runner());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      Line{"\u3000✘ 安全模式守護沒有設好：拒絕存取。", Tag::err}),
            lines.end());
  EXPECT_TRUE(fake.task);
  EXPECT_FALSE(guard_service_in_place(memory.seams().services));
}

TEST_F(InstallTest, UninstallWithoutAnEnablingGivesNothingBack) {
  uninstall_now(runner());
  EXPECT_EQ(rights.calls, std::vector<std::string>{});
  EXPECT_EQ(lines, (std::vector<Line>{{"\u3000✔ 解除斷網", Tag::dim},
                                      {"\u3000✔ 刪除所有設定", Tag::dim}}));
}

TEST_F(InstallTest, UninstallWithoutTaskOrRuleStillCleansUp) {
  fs::create_directories(app_dir() / "sub");
  write_bytes(app_dir() / "sub" / "f.txt", "x");
  uninstall_now(runner());
  EXPECT_FALSE(fs::exists(app_dir()));
  EXPECT_TRUE(called({"schtasks", "/Delete", "/TN", "\\Lumdra", "/F"}));
  EXPECT_EQ(lines, (std::vector<Line>{{"\u3000✔ 解除斷網", Tag::dim},
                                      {"\u3000✔ 刪除所有設定", Tag::dim}}));
}

TEST_F(InstallTest, UninstallReportsFailedTaskDeleteAndRuleDelete) {
  fake.task = true;
  fake.rule = true;
  auto run = runner([](const std::vector<std::string>& a) -> std::optional<CmdResult> {
    if (a.size() > 3 && a[1] == "/Delete" && a[3] == "\\Lumdra\\Pelarin")
      return CmdResult{1, "ERROR: denied"};
    if (a[0] == "netsh" && a[3] == "delete") return CmdResult{1, "failed"};
    return std::nullopt;
  });
  uninstall_with(sink(), run, seams());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], (Line{"\u3000✘ 移除背景守護：ERROR: denied", Tag::err}));
  EXPECT_EQ(lines[1], (Line{"\u3000✘ 解除斷網", Tag::err}));
  EXPECT_EQ(lines[2], KEPT_FOR_GUARD);
}

// A query of the task that could not even run proves nothing: removal deletes the task all
// the same, and never says it is done while the task stays.
TEST_F(InstallTest, UninstallDeletesTheTaskWhenItsQueryCouldNotRun) {
  fake.task = true;
  auto run = runner([](const std::vector<std::string>& a) -> std::optional<CmdResult> {
    if (a.size() > 1 && a[0] == "schtasks" && a[1] == "/Query")
      return CmdResult{-1, "無法執行 schtasks：系統資源不足"};
    return std::nullopt;
  });
  uninstall_with(sink(), run, seams());
  EXPECT_FALSE(fake.task);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], (Line{"\u3000✔ 移除背景守護", Tag::dim}));
}

TEST_F(InstallTest, StopServiceWithoutCopyReturnsAfterEndingTheTask) {
  stop_service(runner());
  EXPECT_EQ(
      fake.calls,
      (std::vector<std::vector<std::string>>{{"schtasks", "/End", "/TN", "\\Lumdra\\Pelarin"}}));
}

// ---- the data folder -------------------------------------------------------------------

TEST(TrustedOwner, OnlyTheSystemAdministratorsAndThisAccount) {
  FakeFolder folder;
  folder.admins = {"S-1-5-21-1-2-3-500"};
  struct Case {
    std::optional<std::string> sid;
    bool trusted;
  };
  const Case cases[] = {
      {"S-1-5-18", true},           {"S-1-5-32-544", true}, {os::own_account_sid(), true},
      {"S-1-5-21-1-2-3-500", true},  // an administrator's own account
      {std::string(CHILD), false},   // a standard account
      {"S-1-5-32-545", false},       // Users
      {"S-1-5-7", false},            // anonymous
      {std::nullopt, false},         // unreadable
  };
  for (const Case& c : cases)
    EXPECT_EQ(trusted_owner(c.sid, folder.control()), c.trusted) << *c.sid;
}

TEST_F(InstallTest, OnlyTheProgramsOwnFilesOutliveAnInstall) {
  fs::create_directories(app_dir() / "plugins");
  const std::vector<std::string> ours = {
      "config.json",     "config.good.json", "log.txt",         "log.txt.1",
      "heartbeat.json",  "usage.json",       "zone_right.json", "safeboot_added.json",
      "config.json.tmp", "LumdraPelarin.exe"};
  for (const std::string& name : ours) write_bytes(app_dir() / name, "{}");
  for (const char* name : {"dwmapi.dll", "notes.txt", "plugins/x.dll"})
    write_bytes(app_dir() / name, "planted");
  // A child's file under one of our names, made while the folder was still open to them.
  write_bytes(app_dir() / "usage.json", "{\"by\": \"child\"}");
  folder.owners["usage.json"] = CHILD;

  install_now(runner());

  std::set<std::string> left;
  for (const fs::path& p : folder_entries(app_dir())) left.insert(path_text(p.filename()));
  std::set<std::string> expected(ours.begin(), ours.end());
  expected.erase("usage.json");
  EXPECT_EQ(left, expected);
  EXPECT_EQ(read_bytes(svc_exe_path()), "program file");
  EXPECT_EQ(
      lines.front(),
      (Line{"\u3000⚠ 刪掉資料夾裡不是這個程式放的東西：dwmapi.dll、notes.txt、plugins、usage.json",
            Tag::warn}));
}

// A record that a child wrote would otherwise be read: here, accounts to give the
// time-zone right to at complete removal.
TEST_F(InstallTest, AStrangersRecordIsDeletedBeforeItIsRead) {
  fs::create_directories(app_dir());
  write_bytes(zone_record_path(), "{\"taken\": [\"" + std::string(CHILD) + "\"]}");
  folder.owners["zone_right.json"] = CHILD;
  install_now(runner());
  EXPECT_EQ(read_bytes(zone_record_path()), "{\"taken\":[\"S-1-5-32-545\"]}");
}

TEST_F(InstallTest, AFolderSomeoneElseMadeIsReplacedUnread) {
  fs::create_directories(app_dir());
  const std::string theirs = "{\"v\": 1, \"enabled\": true, \"test_ranges\": []}";
  write_bytes(cfg_path(), theirs);
  write_bytes(app_dir() / "dwmapi.dll", "planted");
  folder.owners[std::string(APP_DIR_NAME)] = CHILD;
  ASSERT_TRUE(data_dir_foreign(folder.control()));

  install_now(runner());

  EXPECT_EQ(lines.front(), (Line{"\u3000⚠ 資料夾原本不是這個程式建的，已經換成新的", Tag::warn}));
  EXPECT_EQ(load_cfg(), default_cfg());
  EXPECT_FALSE(fs::exists(app_dir() / "dwmapi.dll"));
  EXPECT_EQ(folder_entries(data.root()).size(), 2u) << "the renamed folder was left";
  EXPECT_TRUE(fake.task);
}

// Windows refuses to rename a folder that a process holds open: the folder is then not used.
TEST_F(InstallTest, AForeignFolderThatCannotBeRenamedIsNotUsedAtAll) {
  fs::create_directories(app_dir());
  write_bytes(cfg_path(), "theirs");
  folder.owners[std::string(APP_DIR_NAME)] = CHILD;
  folder.refuse_rename = true;

  try {
    install_now(runner());
    FAIL() << "the install went on";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("請讓其他帳號登出（或重新開機）後再試一次"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(folder_entries(app_dir()), std::vector<fs::path>{cfg_path()});
  EXPECT_EQ(read_bytes(cfg_path()), "theirs");
  EXPECT_EQ(fake.calls, std::vector<std::vector<std::string>>{});
}

TEST_F(InstallTest, WhoOwnsTheFolderDecidesWhetherItIsForeign) {
  fs::create_directories(app_dir());
  const std::string name(APP_DIR_NAME);
  struct Case {
    std::string owner;
    bool foreign;
  };
  folder.admins = {"S-1-5-21-1-2-3-500"};
  for (const Case& c : {Case{"S-1-5-21-1-2-3-500", false}, Case{"S-1-5-18", false},
                        Case{std::string(CHILD), true}, Case{"", true}}) {
    folder.owners[name] = c.owner;
    EXPECT_EQ(data_dir_foreign(folder.control()), c.foreign) << c.owner;
  }
  // Outside the machine's ProgramData (the self-check's folder) nothing is foreign.
  folder.machine = data.root() / "elsewhere";
  EXPECT_FALSE(data_dir_foreign(folder.control()));
}

TEST_F(InstallTest, ANewFolderInTheMachinesProgramDataIsClosedFromTheStart) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows keeps these rights in the access list: see the seam's own tests";
#endif
  make_data_dir(folder.control());
  EXPECT_EQ(fs::status(app_dir()).permissions() & fs::perms::all, fs::perms::owner_all);
  fs::remove(app_dir());
  folder.machine = data.root() / "elsewhere";
  make_data_dir(folder.control());
  EXPECT_NE(fs::status(app_dir()).permissions() & fs::perms::others_read, fs::perms::none);
}

// The copy comes from the program that runs, not from what lies at its path by then.
TEST_F(InstallTest, TheCopyIsTakenFromTheHeldProgramFile) {
  const os::HeldFile held(self);
  const fs::path other = self.parent_path() / "other.exe";
  write_bytes(other, "someone else's program");
  std::error_code refused;  // Windows refuses this while the file is held; POSIX lets it be
  fs::rename(other, self, refused);
  install_from(held, sink(), runner(), seams());
  EXPECT_EQ(read_bytes(svc_exe_path()), "program file");
}

// While the task survives, a child must not be able to make the folder again and put a
// program where the task runs it as SYSTEM.
TEST_F(InstallTest, RemovalKeepsTheFolderAndTheCopyWhileTheTaskStays) {
  install_now(runner());
  lines.clear();
  uninstall_now(runner([](const std::vector<std::string>& args) -> std::optional<CmdResult> {
    if (args.size() > 1 && args[0] == "schtasks" && args[1] == "/Delete" && args[3] == TASK_NAME)
      return CmdResult{1, "錯誤: 存取被拒。"};
    return std::nullopt;
  }));
  EXPECT_EQ(folder_entries(app_dir()), std::vector<fs::path>{svc_exe_path()});
  EXPECT_EQ(lines.back(), KEPT_FOR_GUARD);
  EXPECT_EQ(rights.holders, std::set<std::string>{"S-1-5-32-545"}) << "the right is given back";
}

}  // namespace
}  // namespace pl
