// The computer's accounts, account rights of the local security policy, and who else is an
// administrator.
#include "pl_core/os/accounts_win32.h"

#include <windows.h>

#include <lm.h>
#include <ntsecapi.h>
#include <sddl.h>

#include <algorithm>

#include "base/wipe.h"
#include "pl_core/os/os.h"
#include "pl_core/os/win32_util.h"

namespace pl::os {

namespace {

constexpr NTSTATUS STATUS_NO_SUCH_ACCOUNT = NTSTATUS(0xC0000034);  // OBJECT_NAME_NOT_FOUND
// The built-in accounts by RID, since their names can be changed: Administrator, Guest,
// DefaultAccount and WDAGUtilityAccount.
constexpr DWORD BUILT_IN_RIDS[] = {500, 501, 503, 504};

inline void close_policy(LSA_HANDLE h) {
  ::LsaClose(h);
}
inline void free_net_buffer(LPVOID p) {
  ::NetApiBufferFree(p);
}
using UniquePolicy = base::Unique<LSA_HANDLE, close_policy, 0>;
using UniqueNetBuffer = base::Unique<LPVOID, free_net_buffer, 0>;

void check_lsa(NTSTATUS status, const char* call) {
  if (status != 0) throw SystemError(call, ::LsaNtStatusToWinError(status));
}

UniquePolicy open_policy() {
  LSA_OBJECT_ATTRIBUTES attrs{};
  UniquePolicy policy;
  check_lsa(
      ::LsaOpenPolicy(nullptr, &attrs, POLICY_LOOKUP_NAMES | POLICY_CREATE_ACCOUNT, policy.put()),
      "LsaOpenPolicy");
  return policy;
}

// A SID from its text, owned.
UniqueLocal sid_of(std::string_view text) {
  PSID sid = nullptr;
  if (!::ConvertStringSidToSidW(widen(text).c_str(), &sid))
    throw last_error("ConvertStringSidToSidW");
  return UniqueLocal(sid);
}

// Points into `name`, which must outlive it.
LSA_UNICODE_STRING lsa_text(std::wstring& name) {
  return {USHORT(name.size() * sizeof(wchar_t)), USHORT(name.size() * sizeof(wchar_t)),
          name.data()};
}

std::wstring administrators_group_name() {
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof sid;
  if (!::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &size))
    throw last_error("CreateWellKnownSid");
  wchar_t name[256], domain[256];
  DWORD name_len = 256, domain_len = 256;
  SID_NAME_USE use{};
  if (!::LookupAccountSidW(nullptr, sid, name, &name_len, domain, &domain_len, &use))
    throw last_error("LookupAccountSidW");
  return std::wstring(name, name_len);
}

// A local account that is switched off cannot sign in, so it can undo nothing.
bool disabled_local_user(const LOCALGROUP_MEMBERS_INFO_2& member) {
  if (member.lgrmi2_sidusage != SidTypeUser) return false;
  std::wstring name = member.lgrmi2_domainandname;
  name = name.substr(name.find(L'\\') + 1);
  LPBYTE raw = nullptr;
  if (::NetUserGetInfo(nullptr, name.c_str(), 1, &raw) != NERR_Success) return false;
  const UniqueNetBuffer info(raw);
  return reinterpret_cast<USER_INFO_1*>(raw)->usri1_flags & UF_ACCOUNTDISABLE;
}

// The user account of a SID as "DOMAIN\name"; nullopt for a SID the system cannot name
// and for groups, whose members are not what owns a file.
std::optional<std::wstring> user_name_of(PSID sid) {
  wchar_t name[256], domain[256];
  DWORD name_len = 256, domain_len = 256;
  SID_NAME_USE use{};
  if (!::LookupAccountSidW(nullptr, sid, name, &name_len, domain, &domain_len, &use) ||
      use != SidTypeUser)
    return std::nullopt;
  return std::wstring(domain, domain_len) + L"\\" + std::wstring(name, name_len);
}

// The running process's account (its token's user) as SID bytes.
std::vector<BYTE> own_sid() {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw))
    throw last_error("OpenProcessToken");
  const UniqueHandle token(raw);
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buf(size);
  if (!::GetTokenInformation(token.get(), TokenUser, buf.data(), size, &size))
    throw last_error("GetTokenInformation");
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid;
  return std::vector<BYTE>(static_cast<BYTE*>(sid), static_cast<BYTE*>(sid) + ::GetLengthSid(sid));
}

// Whether an account's local groups, indirect ones too, include the Administrators group,
// told by its SID and not by its name, which each language of Windows writes its own way.
// Throws SystemError (NERR_UserNotFound when there is no such account).
bool groups_hold_administrators(const std::wstring& account) {
  LPBYTE raw = nullptr;
  DWORD read = 0, total = 0;
  const NET_API_STATUS rc = ::NetUserGetLocalGroups(
      nullptr, account.c_str(), 0, LG_INCLUDE_INDIRECT, &raw, MAX_PREFERRED_LENGTH, &read, &total);
  const UniqueNetBuffer owner(raw);
  if (rc != NERR_Success) throw SystemError("NetUserGetLocalGroups", rc);
  const auto* groups = reinterpret_cast<const LOCALGROUP_USERS_INFO_0*>(raw);
  for (DWORD i = 0; i < read; ++i) {
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof sid;
    wchar_t domain[256];
    DWORD domain_len = 256;
    SID_NAME_USE use{};
    if (::LookupAccountNameW(nullptr, groups[i].lgrui0_name, sid, &size, domain, &domain_len,
                             &use) &&
        ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid))
      return true;
  }
  return false;
}

// The name local accounts go by as "NAME\user": the computer's.
std::wstring computer_name() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!::GetComputerNameW(name, &size)) throw last_error("GetComputerNameW");
  return std::wstring(name, size);
}

bool same_name(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), int(a.size()), b.data(), int(b.size()), TRUE) ==
         CSTR_EQUAL;
}

std::string shown(const wchar_t* full_name, const std::wstring& user) {
  return narrow(full_name && *full_name ? std::wstring_view(full_name) : std::wstring_view(user));
}

// An enabled account of a person; nullopt for a disabled or built-in one.
std::optional<LocalAccount> person(const USER_INFO_20& info, const std::wstring& computer) {
  if ((info.usri20_flags & UF_ACCOUNTDISABLE) ||
      std::ranges::count(BUILT_IN_RIDS, info.usri20_user_id))
    return std::nullopt;
  const std::wstring user = info.usri20_name;
  return LocalAccount{.sid = user_sid(computer + L"\\" + user),
                      .user = narrow(user),
                      .name = shown(info.usri20_full_name, user),
                      .admin = groups_hold_administrators(user)};
}

}  // namespace

std::string sid_text(PSID sid) {
  LPWSTR text = nullptr;
  if (!::ConvertSidToStringSidW(sid, &text)) throw last_error("ConvertSidToStringSidW");
  const UniqueLocal text_owner(text);
  return narrow(text);
}

std::string user_sid(const std::wstring& account) {
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof sid;
  wchar_t domain[256];
  DWORD domain_len = 256;
  SID_NAME_USE use{};
  if (!::LookupAccountNameW(nullptr, account.c_str(), sid, &size, domain, &domain_len, &use))
    throw last_error("LookupAccountNameW");
  if (use != SidTypeUser) throw SystemError("LookupAccountNameW", ERROR_NONE_MAPPED);
  return sid_text(sid);
}

std::string shown_name(std::string_view sid) {
  const UniqueLocal account = sid_of(sid);
  wchar_t name[256], domain[256];
  DWORD name_len = 256, domain_len = 256;
  SID_NAME_USE use{};
  if (!::LookupAccountSidW(nullptr, account.get(), name, &name_len, domain, &domain_len, &use))
    throw last_error("LookupAccountSidW");
  const std::wstring user(name, name_len);
  // Only this computer keeps a full name of its own accounts.
  if (!same_name({domain, domain_len}, computer_name())) return narrow(user);
  LPBYTE raw = nullptr;
  if (::NetUserGetInfo(nullptr, user.c_str(), 20, &raw) != NERR_Success) return narrow(user);
  const UniqueNetBuffer info(raw);
  return shown(reinterpret_cast<const USER_INFO_20*>(raw)->usri20_full_name, user);
}

std::vector<LocalAccount> local_accounts() {
  const std::wstring computer = computer_name();
  std::vector<LocalAccount> accounts;
  DWORD resume = 0;
  NET_API_STATUS rc = ERROR_MORE_DATA;
  while (rc == ERROR_MORE_DATA) {
    LPBYTE raw = nullptr;
    DWORD read = 0, total = 0;
    rc = ::NetUserEnum(nullptr, 20, FILTER_NORMAL_ACCOUNT, &raw, MAX_PREFERRED_LENGTH, &read,
                       &total, &resume);
    const UniqueNetBuffer owner(raw);
    // A page that brings nothing would never end.
    if ((rc != NERR_Success && rc != ERROR_MORE_DATA) || (rc == ERROR_MORE_DATA && read == 0))
      throw SystemError("NetUserEnum", rc);
    const auto* users = reinterpret_cast<const USER_INFO_20*>(raw);
    for (DWORD i = 0; i < read; ++i)
      if (std::optional<LocalAccount> account = person(users[i], computer))
        accounts.push_back(std::move(*account));
  }
  return accounts;
}

std::string own_account_sid() {
  std::vector<BYTE> sid = own_sid();
  return sid_text(sid.data());
}

std::optional<bool> in_administrators(std::string_view sid) {
  try {
    const UniqueLocal account = sid_of(sid);
    const std::optional<std::wstring> name = user_name_of(account.get());
    if (!name) return std::nullopt;
    return groups_hold_administrators(*name);
  } catch (const SystemError&) {
    return std::nullopt;
  }
}

std::optional<bool> account_in_administrators(std::string_view name) {
  std::wstring wide = widen(name);
  // ".\name" is how Windows writes a local account; the groups' lookup wants it bare.
  if (wide.starts_with(L".\\")) wide.erase(0, 2);
  try {
    return groups_hold_administrators(wide);
  } catch (const SystemError&) {
    return std::nullopt;
  }
}

SignInAnswer sign_in(std::string_view name, std::string_view password) {
  std::wstring user = widen(name);
  std::wstring domain = L".";  // this computer's own accounts
  if (const std::size_t at = user.find(L'\\'); at != std::wstring::npos) {
    domain = user.substr(0, at);
    user.erase(0, at + 1);
  } else if (user.find(L'@') != std::wstring::npos) {
    domain.clear();  // a user principal name names its own domain
  }
  std::wstring secret = widen(password);
  HANDLE raw = nullptr;
  // Interactive, as at the computer's own screen: the right every administrator has to sign
  // in there, where a network sign-in of a local administrator is often denied by policy.
  const BOOL ok =
      ::LogonUserW(user.c_str(), domain.empty() ? nullptr : domain.c_str(), secret.c_str(),
                   LOGON32_LOGON_INTERACTIVE, LOGON32_PROVIDER_DEFAULT, &raw);
  const DWORD code = ::GetLastError();
  base::wipe(secret);
  const UniqueHandle token(raw);
  if (ok) return {SignIn::accepted, {}};
  switch (code) {
    case ERROR_LOGON_FAILURE:
      return {SignIn::refused, {}};
    case ERROR_ACCOUNT_RESTRICTION:
      return {SignIn::restricted, SystemError("LogonUserW", code).what()};
    default:
      return {SignIn::failed, SystemError("LogonUserW", code).what()};
  }
}

bool account_has_right(std::string_view sid, std::string_view right) {
  const UniquePolicy policy = open_policy();
  const UniqueLocal account = sid_of(sid);
  PLSA_UNICODE_STRING rights = nullptr;
  ULONG count = 0;
  const NTSTATUS status = ::LsaEnumerateAccountRights(policy.get(), account.get(), &rights, &count);
  if (status == STATUS_NO_SUCH_ACCOUNT) return false;  // an account without any right
  check_lsa(status, "LsaEnumerateAccountRights");
  const std::wstring wanted = widen(right);
  bool held = false;
  for (ULONG i = 0; i < count; ++i)
    held =
        held || std::wstring_view(rights[i].Buffer, rights[i].Length / sizeof(wchar_t)) == wanted;
  ::LsaFreeMemory(rights);
  return held;
}

void remove_account_right(std::string_view sid, std::string_view right) {
  const UniquePolicy policy = open_policy();
  const UniqueLocal account = sid_of(sid);
  std::wstring name = widen(right);
  LSA_UNICODE_STRING text = lsa_text(name);
  const NTSTATUS status = ::LsaRemoveAccountRights(policy.get(), account.get(), FALSE, &text, 1);
  if (status != STATUS_NO_SUCH_ACCOUNT) check_lsa(status, "LsaRemoveAccountRights");
}

void add_account_right(std::string_view sid, std::string_view right) {
  const UniquePolicy policy = open_policy();
  const UniqueLocal account = sid_of(sid);
  std::wstring name = widen(right);
  LSA_UNICODE_STRING text = lsa_text(name);
  check_lsa(::LsaAddAccountRights(policy.get(), account.get(), &text, 1), "LsaAddAccountRights");
}

std::vector<std::string> other_administrators() {
  const std::wstring group = administrators_group_name();
  const std::vector<BYTE> self = own_sid();
  LPBYTE raw = nullptr;
  DWORD read = 0, total = 0;
  const NET_API_STATUS rc = ::NetLocalGroupGetMembers(nullptr, group.c_str(), 2, &raw,
                                                      MAX_PREFERRED_LENGTH, &read, &total, nullptr);
  const UniqueNetBuffer owner(raw);
  if (rc != NERR_Success) throw SystemError("NetLocalGroupGetMembers", rc);
  std::vector<std::string> names;
  const auto* members = reinterpret_cast<const LOCALGROUP_MEMBERS_INFO_2*>(raw);
  for (DWORD i = 0; i < read; ++i) {
    const LOCALGROUP_MEMBERS_INFO_2& m = members[i];
    if (::EqualSid(m.lgrmi2_sid, const_cast<BYTE*>(self.data())) || disabled_local_user(m))
      continue;
    names.push_back(narrow(m.lgrmi2_domainandname));
  }
  return names;
}

}  // namespace pl::os
