// The machine-wide mark of a running guard: a named mutex that is only held, never waited on.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include "pl_core/os/os.h"
#include "pl_core/os/win32_util.h"

namespace pl::os {

namespace {

// Owned by the Administrators, so that a second guard can tell ours from a name that a
// standard user took first (anyone may create a global mutex). Everyone may open it far
// enough to read that owner.
constexpr wchar_t MARK_SECURITY[] = L"O:BAD:(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x00120000;;;WD)";
constexpr DWORD MARK_ACCESS = SYNCHRONIZE | READ_CONTROL;

struct Created {
  UniqueHandle mutex;
  DWORD error;
};

Created create_mark(const std::wstring& name) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  ::ConvertStringSecurityDescriptorToSecurityDescriptorW(MARK_SECURITY, SDDL_REVISION_1, &sd,
                                                         nullptr);
  UniqueLocal sd_owner(sd);
  SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
  HANDLE h = ::CreateMutexExW(sd ? &sa : nullptr, name.c_str(), 0, MARK_ACCESS);
  DWORD error = ::GetLastError();
  // Without administrator rights the owner cannot be set: the mark is then the user's own.
  if (!h && error == ERROR_INVALID_OWNER) {
    h = ::CreateMutexExW(nullptr, name.c_str(), 0, MARK_ACCESS);
    error = ::GetLastError();
  }
  return {UniqueHandle(h), error};
}

// Only SYSTEM or the Administrators can have made a real guard's mark.
bool made_by_guard(HANDLE mutex) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (::GetSecurityInfo(mutex, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &sd) != ERROR_SUCCESS)
    return false;
  UniqueLocal sd_owner(sd);
  return owner && (::IsWellKnownSid(owner, WinLocalSystemSid) ||
                   ::IsWellKnownSid(owner, WinBuiltinAdministratorsSid));
}

}  // namespace

bool claim_single_instance(std::string_view name) {
  Created mark = create_mark(widen(name));
  // A name we cannot even open was not made by a guard: run all the same.
  if (!mark.mutex) return true;
  if (mark.error == ERROR_ALREADY_EXISTS) return !made_by_guard(mark.mutex.get());
  // Held open until the process ends: its existence is the mark.
  (void)mark.mutex.release();
  return true;
}

}  // namespace pl::os
