// The data folder's pieces of the seam on the real file system and security calls: a
// folder closed from its creation, owners, the held program file, a folder open to
// standard accounts.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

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

std::string dacl_text(const fs::path& p) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  std::wstring name = p.wstring();
  if (::GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, nullptr, nullptr, &sd) != ERROR_SUCCESS)
    return "unreadable";
  const base::UniqueLocal sd_owner(sd);
  LPWSTR text = nullptr;
  ::ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1,
                                                         DACL_SECURITY_INFORMATION, &text, nullptr);
  const base::UniqueLocal text_owner(text);
  return text ? base::narrow(text) : "";
}

void set_dacl(const fs::path& p, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_TRUE(
      ::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr));
  const base::UniqueLocal sd_owner(sd);
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  ::GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
  std::wstring name = p.wstring();
  ASSERT_EQ(::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, dacl, nullptr),
            DWORD(ERROR_SUCCESS));
}

TEST(PrivateDir, AdmitsSystemAndTheAdministratorsOnlyFromItsCreation) {
  test::TempProgramData tmp;
  const fs::path closed = tmp.root() / "closed", plain = tmp.root() / "plain";
  ASSERT_TRUE(os::create_private_dir(closed));
  EXPECT_FALSE(os::create_private_dir(closed));  // there already
  os::create_dirs(plain);
  const std::string dacl = dacl_text(closed);
  for (const char* standard : {";WD)", ";BU)", ";AU)", ";IU)"})
    EXPECT_EQ(dacl.find(standard), std::string::npos) << dacl;
  if (test::on_wine()) {
    // What Wine can show: the ordinary folder lets Everyone in, the closed one does not.
    EXPECT_NE(dacl_text(plain).find(";WD)"), std::string::npos) << dacl_text(plain);
    return;
  }
  EXPECT_EQ(dacl, "D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)");
}

TEST(PrivateDir, MissingParentIsAnError) {
  test::TempProgramData tmp;
  EXPECT_THROW(os::create_private_dir(tmp.root() / "no" / "such"), os::SystemError);
}

TEST(Owners, OwnFilesBelongToTheRunningAccount) {
  test::TempProgramData tmp;
  test::write_bytes(tmp.root() / "mine.txt", "x");
  EXPECT_EQ(os::owner_of(tmp.root() / "mine.txt"), os::own_account_sid());
  EXPECT_EQ(os::owner_of(tmp.root() / "missing.txt"), std::nullopt);
  EXPECT_TRUE(os::own_account_sid().starts_with("S-1-5-"));
}

TEST(Owners, MembershipOfTheAdministrators) {
  // The test runs elevated, as the panel does: its own account is an administrator's.
  EXPECT_EQ(os::in_administrators(os::own_account_sid()), std::optional<bool>(true));
  // A group, or an account the system cannot name, gives no answer: counted as foreign.
  EXPECT_EQ(os::in_administrators("S-1-5-32-545"), std::nullopt);
  EXPECT_EQ(os::in_administrators("S-1-5-7"), std::nullopt);  // anonymous, a group too
  EXPECT_EQ(os::in_administrators("S-1-5-21-1004336348-1177238915-682003330-1001"), std::nullopt);
  EXPECT_EQ(os::in_administrators("not a sid"), std::nullopt);
  // By name too, and so written as Windows writes a local account.
  EXPECT_EQ(os::account_in_administrators(os::account_name()), std::optional<bool>(true));
  EXPECT_EQ(os::account_in_administrators(".\\" + os::account_name()), std::optional<bool>(true));
}

// Owned by Users, as a folder a standard account made: read back through the seam and
// judged foreign. Wine keeps no owner, so there only Windows shows it.
TEST(Owners, AFolderOwnedByAStandardAccountIsForeign) {
  test::TempProgramData tmp;
  fs::create_directories(app_dir());
  PSID users = nullptr;
  ASSERT_TRUE(::ConvertStringSidToSidW(L"S-1-5-32-545", &users));
  const base::UniqueLocal users_owner(users);
  HANDLE raw = nullptr;
  ::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw);
  const base::UniqueHandle token(raw);
  TOKEN_PRIVILEGES tp{1, {{{}, SE_PRIVILEGE_ENABLED}}};
  ::LookupPrivilegeValueW(nullptr, L"SeRestorePrivilege", &tp.Privileges[0].Luid);
  ::AdjustTokenPrivileges(token.get(), FALSE, &tp, 0, nullptr, nullptr);
  std::wstring name = app_dir().wstring();
  ASSERT_EQ(::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, users,
                                    nullptr, nullptr, nullptr),
            DWORD(ERROR_SUCCESS));
  if (test::on_wine()) return;
  EXPECT_EQ(os::owner_of(app_dir()), std::optional<std::string>("S-1-5-32-545"));
  FolderControl folder = system_seams().folder;
  folder.machine_program_data = [&] { return tmp.root(); };
  EXPECT_TRUE(data_dir_foreign(folder));
}

TEST(HeldFile, NobodyWritesRenamesOrDeletesTheFileWhileItIsHeld) {
  test::TempProgramData tmp;
  const fs::path p = tmp.root() / "program.exe", other = tmp.root() / "other.exe";
  test::write_bytes(p, "the program");
  test::write_bytes(other, "another");
  const auto when = fs::file_time_type::clock::now() - std::chrono::hours(24 * 3);
  fs::last_write_time(p, when);
  {
    const os::HeldFile held(p);
    EXPECT_FALSE(::DeleteFileW(p.c_str()));
    EXPECT_FALSE(::MoveFileExW(p.c_str(), (tmp.root() / "moved.exe").c_str(), 0));
    EXPECT_FALSE(::MoveFileExW(other.c_str(), p.c_str(), MOVEFILE_REPLACE_EXISTING));
    const base::UniqueFile writer(::CreateFileW(p.c_str(), GENERIC_WRITE,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_FALSE(writer);
    // Readers are welcome: the program file must stay startable.
    EXPECT_EQ(test::read_bytes(p), "the program");
    held.copy_to(tmp.root() / "copy.exe");
    EXPECT_EQ(held.bytes(), "the program");
  }
  EXPECT_EQ(test::read_bytes(tmp.root() / "copy.exe"), "the program");
  using std::chrono::floor, std::chrono::seconds;
  EXPECT_EQ(floor<seconds>(fs::last_write_time(tmp.root() / "copy.exe").time_since_epoch()),
            floor<seconds>(when.time_since_epoch()));
  EXPECT_TRUE(::DeleteFileW(p.c_str()));  // free again
}

TEST(OpenFolder, StandardAccountsThatMayAddFilesAreSeen) {
  test::TempProgramData tmp;
  const fs::path dir = tmp.root() / "program";
  fs::create_directories(dir);
  struct Case {
    const wchar_t* sddl;
    bool open;
  };
  const Case cases[] = {
      {L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)", false},
      {L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;WD)", true},
  };
  for (const Case& c : cases) {
    set_dacl(dir, c.sddl);
    EXPECT_EQ(os::open_to_standard_accounts(dir), c.open) << base::narrow(c.sddl);
  }
  if (test::on_wine()) return;  // Wine keeps the modes only, not these finer entries
  set_dacl(dir, L"D:P(A;OICI;FA;;;SY)(A;;0x1200ab;;;AU)");  // add files, as a folder
  EXPECT_TRUE(os::open_to_standard_accounts(dir));
  set_dacl(dir, L"D:P(A;OICI;FA;;;SY)(A;OIIO;FA;;;IU)");  // only for what is below
  EXPECT_FALSE(os::open_to_standard_accounts(dir));
}

TEST(MachineProgramData, IsTheSystemsWhateverTheVariableSays) {
  test::TempProgramData tmp;  // points ProgramData elsewhere
  const fs::path machine = os::machine_program_data();
  EXPECT_FALSE(machine.empty());
  EXPECT_FALSE(os::same_path(machine, tmp.root()));
  EXPECT_TRUE(fs::is_directory(machine));
  EXPECT_FALSE(in_machine_program_data(system_seams().folder));
}

}  // namespace
}  // namespace pl
