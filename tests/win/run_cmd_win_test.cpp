// The Windows runner with real child processes: a stand-in tool is put into the system
// folder for the time of the tests, since the runner starts tools from there alone.
#include <windows.h>

#include <sddl.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "base/utf.h"
#include "base/win32_handles.h"
#include "pl_core/cmdline.h"
#include "pl_core/enforcement/command.h"
#include "pl_core/os/os.h"
#include "support/temp_program_data.h"

namespace pl {
namespace {

namespace fs = std::filesystem;

fs::path system32() {
  wchar_t buf[MAX_PATH];
  return fs::path(std::wstring(buf, ::GetSystemDirectoryW(buf, MAX_PATH)));
}

fs::path helper() {
  return os::program_path().parent_path() / "pltool.exe";
}

// This process's account as SDDL writes it.
std::string own_account() {
  HANDLE raw = nullptr;
  EXPECT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw));
  const base::UniqueHandle token(raw);
  alignas(TOKEN_USER) BYTE buf[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof buf;
  EXPECT_TRUE(::GetTokenInformation(token.get(), TokenUser, buf, size, &size));
  wchar_t* text = nullptr;
  EXPECT_TRUE(::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buf)->User.Sid, &text));
  const base::UniqueLocal owner(text);
  const std::string sid = base::narrow(text);
  return sid == "S-1-5-18" ? "SY" : sid;
}

struct RunCmdWin : testing::Test {
  static void SetUpTestSuite() {
    fs::copy_file(helper(), system32() / "pltool.exe", fs::copy_options::overwrite_existing);
  }
  static void TearDownTestSuite() { fs::remove(system32() / "pltool.exe"); }
};

TEST_F(RunCmdWin, JoinsStdoutThenStderrAndKeepsTheExitCode) {
  EXPECT_EQ(run_cmd({"pltool", "err", "E\r\n", "out", "  出\r\n", "exit", "3"}),
            (CmdResult{3, "出\r\nE"}));
  EXPECT_EQ(run_cmd({"pltool"}), (CmdResult{0, ""}));
}

// Console tools write in the console's (OEM) code page. On a Western system that is 437 or
// 850, which take every byte, where the ANSI one (1252) garbles each accented letter; on a
// Traditional Chinese one both are 950, and what that refuses is read as Latin-1. The test
// command runs this under each of these systems.
TEST_F(RunCmdWin, ToolOutputIsReadInTheConsolesCodePage) {
  struct Case {
    std::string hex, text;
  };
  struct System {
    std::vector<Case> output;
    std::string ansi_bytes, ansi_text;  // the ANSI code page through the seam itself
  };
  // The same bytes in 437 and 850.
  const Case german = {
      "5a75677269666620766572776569676572743a205363686"
      "c817373656c2066817220476572847465209466666e656e",
      "Zugriff verweigert: Schlüssel für Geräte öffnen"};
  const std::map<std::pair<UINT, UINT>, System> systems = {
      {{437, 1252}, {{german}, "\x80", "€"}},
      {{850, 1252}, {{german}, "\x80", "€"}},
      {{950, 950}, {{{"a4a4a4e5", "中文"}, {"6f6b20a4", "ok ¤"}}, "\xA4\xA4", "中"}},
  };
  const auto system = systems.find({::GetOEMCP(), ::GetACP()});
  ASSERT_NE(system, systems.end()) << "OEM " << ::GetOEMCP() << ", ANSI " << ::GetACP();
  for (const Case& c : system->second.output)
    EXPECT_EQ(run_cmd({"pltool", "bytes", c.hex + "0d0a"}).text, c.text) << c.hex;
  EXPECT_EQ(os::decode_ansi(system->second.ansi_bytes), system->second.ansi_text);
}

TEST_F(RunCmdWin, LargeOutputOnBothPipesDoesNotStall) {
  const CmdResult r = run_cmd({"pltool", "flood", "3000000"});
  ASSERT_EQ(r.rc, 0);
  ASSERT_EQ(r.text.size(), 6000000u);
  EXPECT_EQ(r.text.find_first_not_of('o'), 3000000u);
  EXPECT_EQ(r.text.find_first_not_of('e', 3000000), std::string::npos);
}

TEST_F(RunCmdWin, RunnersOnTwoThreadsKeepTheirOwnOutput) {
  CmdResult a, b;
  std::thread t([&] { a = run_cmd({"pltool", "flood", "200000", "out", "A"}); });
  b = run_cmd({"pltool", "flood", "100000", "out", "B"});
  t.join();
  EXPECT_EQ(a.text.size(), 400001u);
  EXPECT_EQ(a.text[199999], 'o');
  EXPECT_EQ(b.text.size(), 200001u);
  EXPECT_EQ(b.text.find('A'), std::string::npos);
}

TEST_F(RunCmdWin, AMissingToolGivesMinusOneAndAMessage) {
  const CmdResult r = run_cmd({"pl-no-such-tool", "x"});
  EXPECT_EQ(r.rc, -1);
  EXPECT_EQ(r.text.rfind("無法執行 pl-no-such-tool：", 0), 0u) << r.text;
  for (const char* name : {"..\\system32\\pltool", "C:pltool", "/pltool", ""})
    EXPECT_EQ(run_cmd({name}).rc, -1) << name;
}

TEST_F(RunCmdWin, ATimeOutKillsTheTool) {
  test::TempProgramData tmp;
  const fs::path pid_file = tmp.root() / "pid";
  const CmdResult r = run_cmd({"pltool", "sleep", "30000", pid_file.string()}, 1);
  EXPECT_EQ(r, (CmdResult{-1, "pltool 超過 1 秒沒有結束，已強制結束"}));
  DWORD pid = 0;
  ASSERT_TRUE(std::ifstream(pid_file) >> pid);
  base::UniqueHandle p(::OpenProcess(SYNCHRONIZE, FALSE, pid));
  if (p) {
    EXPECT_EQ(::WaitForSingleObject(p.get(), 0), WAIT_OBJECT_0);
  }
}

TEST_F(RunCmdWin, APlantedToolBesideUsIsNeverRun) {
  test::TempProgramData tmp;
  const fs::path cwd = tmp.root() / "Downloads";
  fs::create_directories(cwd);
  const fs::path old_cwd = fs::current_path();
  const fs::path beside = os::program_path().parent_path();
  fs::copy_file(helper(), cwd / "netsh.exe");
  fs::copy_file(helper(), beside / "netsh.exe", fs::copy_options::overwrite_existing);
  fs::current_path(cwd);
  run_cmd({"netsh", "advfirewall", "firewall", "show", "rule", "name=LumdraPelarin-Block-Out"});
  fs::current_path(old_cwd);
  EXPECT_FALSE(fs::exists(cwd / "ran.marker"));
  EXPECT_FALSE(fs::exists(beside / "ran.marker"));
  fs::remove(beside / "netsh.exe");
  fs::remove(beside / "ran.marker");
}

// Another account's program that opened a pipe first would make the tool's run fail: in
// the guard, a tick without its rule.
TEST_F(RunCmdWin, TheOutputPipesAdmitOnlyThisAccountAndSystem) {
  const CmdResult r = run_cmd({"pltool", "dacl"});
  ASSERT_EQ(r.rc, 0) << r.text;
  // Empty: no access list at all, which lets everyone in.
  ASSERT_EQ(r.text.rfind("D:", 0), 0u) << "access list \"" << r.text << "\"";
  const std::string account = own_account();
  static const std::regex ace(R"(\(([^;()]*);[^;()]*;[^;()]*;[^;()]*;[^;()]*;([^;()]*)\))");
  std::set<std::string> admitted;
  for (std::sregex_iterator it(r.text.begin(), r.text.end(), ace), end; it != end; ++it) {
    EXPECT_EQ((*it)[1], "A") << r.text;
    admitted.insert((*it)[2]);
  }
  EXPECT_EQ(admitted, (std::set<std::string>{"SY", account})) << r.text;
}

const std::vector<std::vector<std::string>> QUOTING_CASES = {
    {"plain", "two words", "tab\there", ""},
    {R"(C:\Program Files\x\)", R"(C:\dir\)", R"(a\\b)", R"(\\server\share\)"},
    {R"(say "hi")", R"(x"y)", R"(x\"y)", R"(x\\"y z)", R"(")", R"(\")", R"(""")"},
    {"description=Lumdra-上網時間管理：不在可上網時段時封鎖連到網際網路（區網照通）", "中 文"},
    {"trailing space ", " leading", R"(end\\)", R"(end \\)"},
};

TEST(JoinCommandLineWin, SplitsBackToTheSameArguments) {
  for (const auto& args : QUOTING_CASES) {
    std::vector<std::string> with_program = {"prog"};
    with_program.insert(with_program.end(), args.begin(), args.end());
    const std::wstring line = base::widen(join_command_line(with_program));
    int argc = 0;
    base::UniqueLocal owner(::CommandLineToArgvW(line.c_str(), &argc));
    auto** argv = static_cast<wchar_t**>(owner.get());
    ASSERT_TRUE(argv);
    std::vector<std::string> back;
    for (int i = 1; i < argc; ++i) back.push_back(base::narrow(argv[i]));
    EXPECT_EQ(back, args) << base::narrow(line);
  }
}

TEST_F(RunCmdWin, AChildReceivesTheArgumentsUnchanged) {
  for (const auto& args : QUOTING_CASES) {
    std::vector<std::string> call = {"pltool", "args"};
    call.insert(call.end(), args.begin(), args.end());
    std::string expected;
    for (const std::string& a : args) expected += (expected.empty() ? "[" : "\n[") + a + "]";
    EXPECT_EQ(run_cmd(call), (CmdResult{0, expected}));
  }
}

}  // namespace
}  // namespace pl
