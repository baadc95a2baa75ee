// Taking the data folder over from whoever created it, making it closed from the start,
// and reading who owns an entry and who may write into a folder.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <array>
#include <vector>

#include "pl_core/os/os.h"
#include "pl_core/os/win32_util.h"

namespace pl::os {

namespace fs = std::filesystem;

namespace {

struct Sid {
  BYTE bytes[SECURITY_MAX_SID_SIZE];
  explicit Sid(WELL_KNOWN_SID_TYPE type) {
    DWORD size = sizeof bytes;
    ::CreateWellKnownSid(type, nullptr, bytes, &size);
  }
  PSID get() { return bytes; }
};

// Enables the privileges to take ownership and to set any owner while alive.
class OwnerPrivileges {
 public:
  OwnerPrivileges() {
    HANDLE token = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
      token_.reset(token);
    set(SE_PRIVILEGE_ENABLED);
  }
  ~OwnerPrivileges() { set(0); }
  OwnerPrivileges(const OwnerPrivileges&) = delete;
  OwnerPrivileges& operator=(const OwnerPrivileges&) = delete;

 private:
  void set(DWORD attrs) {
    if (!token_) return;
    for (const wchar_t* name : {SE_TAKE_OWNERSHIP_NAME, SE_RESTORE_NAME}) {
      TOKEN_PRIVILEGES tp{};
      tp.PrivilegeCount = 1;
      tp.Privileges[0].Attributes = attrs;
      if (::LookupPrivilegeValueW(nullptr, name, &tp.Privileges[0].Luid))
        ::AdjustTokenPrivileges(token_.get(), FALSE, &tp, 0, nullptr, nullptr);
    }
  }
  UniqueHandle token_;
};

void set_security(const fs::path& p, SECURITY_INFORMATION what, PSID owner, PACL dacl) {
  std::wstring name = p.wstring();
  const DWORD rc =
      ::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, what, owner, nullptr, dacl, nullptr);
  if (rc != ERROR_SUCCESS) throw SystemError("SetNamedSecurityInfoW", rc);
}

// Everything below the folder: owned by the Administrators, nothing but what it inherits.
void reset_below(const fs::path& dir, PSID admins, PACL empty) {
  std::error_code ec;
  std::vector<fs::path> children;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    children.push_back(it->path());
  for (const fs::path& child : children) {
    if (is_link(child)) {  // nothing of ours is a link; never follow one out of the folder
      remove_entry(child);
      continue;
    }
    set_security(child,
                 OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                     UNPROTECTED_DACL_SECURITY_INFORMATION,
                 admins, empty);
    if (fs::is_directory(child, ec)) reset_below(child, admins, empty);
  }
}

}  // namespace

void reset_dir_owner(const fs::path& dir) {
  OwnerPrivileges privileges;
  Sid admins(WinBuiltinAdministratorsSid), system(WinLocalSystemSid);

  EXPLICIT_ACCESS_W grants[2]{};
  PSID sids[2] = {system.get(), admins.get()};
  for (int i = 0; i < 2; ++i) {
    grants[i].grfAccessPermissions = GENERIC_ALL;
    grants[i].grfAccessMode = SET_ACCESS;
    grants[i].grfInheritance = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
    grants[i].Trustee.TrusteeForm = TRUSTEE_IS_SID;
    grants[i].Trustee.TrusteeType = i == 0 ? TRUSTEE_IS_USER : TRUSTEE_IS_GROUP;
    grants[i].Trustee.ptstrName = static_cast<LPWSTR>(sids[i]);
  }
  PACL dacl = nullptr;
  if (DWORD rc = ::SetEntriesInAclW(2, grants, nullptr, &dacl); rc != ERROR_SUCCESS)
    throw SystemError("SetEntriesInAclW", rc);
  UniqueLocal dacl_owner(dacl);

  set_security(
      dir,
      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
      admins.get(), dacl);

  alignas(DWORD) BYTE empty_bytes[sizeof(ACL)];
  PACL empty = reinterpret_cast<PACL>(empty_bytes);
  ::InitializeAcl(empty, sizeof empty_bytes, ACL_REVISION);
  reset_below(dir, admins.get(), empty);
}

bool create_private_dir(const fs::path& dir) {
  // SYSTEM and the Administrators, full control for everything below; protected (P), so
  // nothing comes down from ProgramData, whose entries let every account add folders.
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
          L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", SDDL_REVISION_1, &sd, nullptr))
    throw last_error("ConvertStringSecurityDescriptorToSecurityDescriptorW");
  const UniqueLocal sd_owner(sd);
  SECURITY_ATTRIBUTES attrs{sizeof attrs, sd, FALSE};
  if (::CreateDirectoryW(dir.c_str(), &attrs)) return true;
  if (::GetLastError() == ERROR_ALREADY_EXISTS) return false;
  throw last_error("CreateDirectoryW");
}

std::optional<std::string> owner_of(const fs::path& p) {
  // The entry itself: a link's target could be anybody's.
  const UniqueFile entry(::CreateFileW(
      p.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!entry) return std::nullopt;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (::GetSecurityInfo(entry.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &sd) != ERROR_SUCCESS)
    return std::nullopt;
  const UniqueLocal sd_owner(sd);
  LPWSTR text = nullptr;
  if (!owner || !::ConvertSidToStringSidW(owner, &text)) return std::nullopt;
  const UniqueLocal text_owner(text);
  return narrow(text);
}

bool open_to_standard_accounts(const fs::path& dir) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  std::wstring name = dir.wstring();
  if (::GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS)
    return false;
  const UniqueLocal sd_owner(sd);
  if (!dacl) return true;  // no list at all: everybody may do everything
  std::array<Sid, 4> standard = {Sid(WinBuiltinUsersSid), Sid(WinAuthenticatedUserSid),
                                 Sid(WinWorldSid), Sid(WinInteractiveSid)};
  constexpr ACCESS_MASK CHANGES = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD |
                                  FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER |
                                  GENERIC_WRITE | GENERIC_ALL;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* raw = nullptr;
    if (!::GetAce(dacl, i, &raw)) continue;
    const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
    // Only what applies to the folder itself: an inherit-only entry is for what is below.
    if (ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE || (ace->Header.AceFlags & INHERIT_ONLY_ACE))
      continue;
    if (!(ace->Mask & CHANGES)) continue;
    PSID who = const_cast<DWORD*>(&ace->SidStart);
    for (Sid& s : standard)
      if (::EqualSid(who, s.get())) return true;
  }
  return false;
}

}  // namespace pl::os
