// Installation behaviour that only the real Windows file system and security show.
#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/utf.h"
#include "base/win32_handles.h"
#include "on_wine.h"
#include "pl_core/os/os.h"
#include "pl_core/paths.h"
#include "pl_core/pl_core.h"
#include "support/temp_program_data.h"

namespace pl {
namespace {

namespace fs = std::filesystem;

struct InstallWin : ::testing::Test {
  test::TempProgramData data;
  FakeRun fake;
  MemorySeams memory;
  Seams simulated() { return memory.seams(); }
  std::vector<std::pair<std::string, Tag>> lines;
  LogSink sink() {
    return [this](const std::string& m, Tag t) { lines.emplace_back(m, t); };
  }
};

base::UniqueFile hold_open(const fs::path& p) {
  return base::UniqueFile(::CreateFileW(p.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
}

TEST_F(InstallWin, UninstallGoesOnPastAFileHeldOpenAndWarns) {
  fs::create_directories(app_dir() / "sub");
  test::write_bytes(app_dir() / "held.txt", "x");
  test::write_bytes(app_dir() / "sub" / "free.txt", "y");
  test::write_bytes(app_dir() / "free.txt", "z");
  base::UniqueFile held = hold_open(app_dir() / "held.txt");
  ASSERT_TRUE(held);

  uninstall_with(sink(), std::ref(fake), simulated());

  EXPECT_TRUE(fs::exists(app_dir() / "held.txt"));
  EXPECT_FALSE(fs::exists(app_dir() / "free.txt"));
  EXPECT_FALSE(fs::exists(app_dir() / "sub"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(),
            std::make_pair(
                std::string("\u3000⚠ 有些設定檔刪不掉（不影響上網），重開機後再按一次「完全移除」"),
                Tag::warn));
}

// Wine's service manager and registry are real: a simulated install and removal must leave
// them as they found them, as a caller that passes the simulated runner expects.
TEST_F(InstallWin, ASimulatedRunLeavesTheServiceManagerAndSafeBootKeysAlone) {
  const auto service_there = [] {
    base::UniqueService scm(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!scm) return false;
    base::UniqueService svc(::OpenServiceW(scm.get(), L"LumdraPelarin", SERVICE_QUERY_STATUS));
    SERVICE_STATUS status{};
    return svc && ::QueryServiceStatus(svc.get(), &status);
  };
  const auto safe_boot_entry = [](const wchar_t* mode) {
    const std::wstring key =
        std::wstring(L"SYSTEM\\CurrentControlSet\\Control\\SafeBoot\\") + mode + L"\\LumdraPelarin";
    HKEY h = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
      return false;
    ::RegCloseKey(h);
    return true;
  };
  ASSERT_FALSE(service_there()) << "another test left the service behind";
  install(sink(), std::ref(fake));
  EXPECT_TRUE(fake.task);
  EXPECT_FALSE(service_there());
  EXPECT_FALSE(safe_boot_entry(L"Network"));
  EXPECT_FALSE(safe_boot_entry(L"Minimal"));
  uninstall(sink(), std::ref(fake));
  EXPECT_FALSE(service_there());
  EXPECT_FALSE(safe_boot_entry(L"Network"));
  EXPECT_FALSE(safe_boot_entry(L"Minimal"));
}

TEST_F(InstallWin, StopServiceGivesUpOnACopyThatStaysLocked) {
  fs::create_directories(app_dir());
  test::write_bytes(svc_exe_path(), "guard");
  base::UniqueFile held = hold_open(svc_exe_path());
  ASSERT_TRUE(held);
  const DWORD start = ::GetTickCount();
  stop_service(std::ref(fake));
  EXPECT_GE(::GetTickCount() - start, 5000u);  // thirty tries, 0.2 s apart
  EXPECT_EQ(fake.calls.size(), 1u);
}

// A copy of the test helper under `exe`, asleep until ended.
base::UniqueHandle start_sleeper(const fs::path& exe) {
  fs::create_directories(exe.parent_path());
  fs::copy_file(os::program_path().parent_path() / "pltool.exe", exe,
                fs::copy_options::overwrite_existing);
  std::wstring line = L"\"" + exe.wstring() + L"\" sleep 60000 \"" + exe.wstring() + L".pid\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &si, &pi))
    return {};
  ::CloseHandle(pi.hThread);
  return base::UniqueHandle(pi.hProcess);
}

// The control panel and the parent's download carry the guard's file name too.
TEST_F(InstallWin, StopServiceEndsTheGuardsCopyAndNothingElseOfTheSameName) {
  base::UniqueHandle guard = start_sleeper(svc_exe_path());
  base::UniqueHandle other = start_sleeper(data.root() / "Downloads" / "LumdraPelarin.exe");
  ASSERT_TRUE(guard && other);

  stop_service(std::ref(fake));

  EXPECT_EQ(::WaitForSingleObject(guard.get(), 0), WAIT_OBJECT_0);
  EXPECT_EQ(::WaitForSingleObject(other.get(), 0), DWORD(WAIT_TIMEOUT));
  EXPECT_TRUE(os::rename_onto_self(svc_exe_path()));  // the copy is free to be replaced
  ::TerminateProcess(other.get(), 0);
  ::WaitForSingleObject(other.get(), 5000);
}

TEST_F(InstallWin, FolderSomeoneElseMadeIsTakenOverAndItsLinksRemoved) {
  const fs::path outside = data.root() / "outside";
  fs::create_directories(outside);
  test::write_bytes(outside / "keep.txt", "not ours");
  fs::create_directories(app_dir() / "planted");
  test::write_bytes(app_dir() / "planted" / "x.txt", "x");
  const bool linked = ::CreateSymbolicLinkW((app_dir() / "link").c_str(), outside.c_str(),
                                            SYMBOLIC_LINK_FLAG_DIRECTORY) != 0;
  test::write_bytes(data.root() / "self.exe", "program");

  install_from(os::HeldFile(data.root() / "self.exe"), sink(), std::ref(fake), simulated());

  if (linked) {
    EXPECT_FALSE(fs::exists(app_dir() / "link"));
  }
  EXPECT_EQ(test::read_bytes(outside / "keep.txt"), "not ours");
  if (test::on_wine()) return;

  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  std::wstring name = app_dir().wstring();
  ASSERT_EQ(::GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                    OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                    nullptr, &dacl, nullptr, &sd),
            DWORD(ERROR_SUCCESS));
  base::UniqueLocal sd_owner(sd);
  BYTE admins[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof admins;
  ::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &size);
  EXPECT_TRUE(::EqualSid(owner, admins));
  ASSERT_NE(dacl, nullptr);
  EXPECT_EQ(dacl->AceCount, 2);
}

}  // namespace
}  // namespace pl
