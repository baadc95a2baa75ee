// Named mutexes across the machine: the mark of a running guard, which is only held, and
// the locks between our own processes, which are waited on.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>

#include "pl_core/os/os.h"
#include "pl_core/os/win32_util.h"

namespace pl::os {

namespace {

// Owned by the Administrators, so that a second guard can tell ours from a name that a
// standard user took first (anyone may create a global mutex). Everyone may open it far
// enough to read that owner.
constexpr wchar_t MARK_SECURITY[] = L"O:BAD:(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x00120000;;;WD)";
constexpr DWORD MARK_ACCESS = SYNCHRONIZE | READ_CONTROL;
// A lock admits nobody but SYSTEM and the Administrators: a child who could open it could
// hold it.
constexpr wchar_t LOCK_SECURITY[] = L"O:BAD:(A;;GA;;;SY)(A;;GA;;;BA)";
constexpr DWORD LOCK_ACCESS = SYNCHRONIZE | MUTEX_MODIFY_STATE | READ_CONTROL;

struct Created {
  UniqueHandle mutex;
  DWORD error;
};

Created create_mutex(const std::wstring& name, const wchar_t* security, DWORD access) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  ::ConvertStringSecurityDescriptorToSecurityDescriptorW(security, SDDL_REVISION_1, &sd, nullptr);
  UniqueLocal sd_owner(sd);
  SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
  HANDLE h = ::CreateMutexExW(sd ? &sa : nullptr, name.c_str(), 0, access);
  const DWORD error = ::GetLastError();
  return {UniqueHandle(h), error};
}

Created create_mark(const std::wstring& name) {
  Created made = create_mutex(name, MARK_SECURITY, MARK_ACCESS);
  // Without administrator rights the owner cannot be set: the mark is then the user's own.
  if (!made.mutex && made.error == ERROR_INVALID_OWNER) {
    HANDLE h = ::CreateMutexExW(nullptr, name.c_str(), 0, MARK_ACCESS);
    const DWORD error = ::GetLastError();
    made = {UniqueHandle(h), error};
  }
  return made;
}

// Only SYSTEM or the Administrators can have made a real guard's mark or one of our locks.
bool made_by_admins(HANDLE mutex) {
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
  if (mark.error == ERROR_ALREADY_EXISTS) return !made_by_admins(mark.mutex.get());
  // Held open until the process ends: its existence is the mark.
  (void)mark.mutex.release();
  return true;
}

}  // namespace pl::os

namespace pl::os {

struct MachineLock::Held {
  UniqueHandle mutex;
};

MachineLock::MachineLock(std::string_view name, std::chrono::milliseconds wait) {
  // Without administrator rights the owner cannot be set, nor the name opened.
  Created made = create_mutex(widen(name), LOCK_SECURITY, LOCK_ACCESS);
  if (!made.mutex) return;
  if (made.error == ERROR_ALREADY_EXISTS && !made_by_admins(made.mutex.get())) return;
  const DWORD got =
      ::WaitForSingleObject(made.mutex.get(), DWORD(std::max<long long>(0, wait.count())));
  // An owner that died holding it left the files as whole as ever: replacements are atomic.
  if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED) {
    held_ = std::make_unique<Held>(Held{std::move(made.mutex)});
    state_ = State::held;
  } else {
    state_ = State::busy;
  }
}

MachineLock::~MachineLock() {
  if (held_) ::ReleaseMutex(held_->mutex.get());
}

MachineLock::MachineLock(MachineLock&&) noexcept = default;

}  // namespace pl::os
