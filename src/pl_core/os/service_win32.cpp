// The guard's Windows service: the service control manager's API, the safe-boot list,
// and the dispatcher that runs this process as the service.
#include <windows.h>

#include <chrono>
#include <thread>

#include "pl_core/os/os.h"
#include "pl_core/os/win32_util.h"

namespace pl::os {

namespace {

UniqueService open_manager() {
  UniqueService scm(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!scm) throw last_error("OpenSCManagerW");
  return scm;
}

// Null when there is no such service.
UniqueService open_service(SC_HANDLE scm, std::string_view name, DWORD access) {
  UniqueService s(::OpenServiceW(scm, widen(name).c_str(), access));
  if (!s && ::GetLastError() != ERROR_SERVICE_DOES_NOT_EXIST) throw last_error("OpenServiceW");
  return s;
}

void describe(SC_HANDLE service, const ServiceDefinition& wanted) {
  std::wstring text = widen(wanted.description);
  SERVICE_DESCRIPTIONW description{text.data()};
  if (!::ChangeServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, &description))
    throw last_error("ChangeServiceConfig2W");
  SC_ACTION restart{SC_ACTION_RESTART, 60 * 1000};
  SERVICE_FAILURE_ACTIONSW failure{};
  failure.dwResetPeriod = 24 * 3600;
  failure.cActions = 1;
  failure.lpsaActions = &restart;
  if (!::ChangeServiceConfig2W(service, SERVICE_CONFIG_FAILURE_ACTIONS, &failure))
    throw last_error("ChangeServiceConfig2W");
}

std::wstring safe_boot_key(std::string_view mode, std::string_view name) {
  return L"SYSTEM\\CurrentControlSet\\Control\\SafeBoot\\" + widen(mode) + L"\\" + widen(name);
}

}  // namespace

void put_service(const ServiceDefinition& wanted) {
  const UniqueService scm = open_manager();
  const std::wstring name = widen(wanted.name), display = widen(wanted.display_name),
                     line = widen(wanted.command_line);
  UniqueService service = open_service(scm.get(), wanted.name, SERVICE_ALL_ACCESS);
  if (service) {
    if (!::ChangeServiceConfigW(service.get(), SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                SERVICE_ERROR_NORMAL, line.c_str(), nullptr, nullptr, nullptr,
                                L"LocalSystem", L"", display.c_str()))
      throw last_error("ChangeServiceConfigW");
  } else {
    service.reset(::CreateServiceW(scm.get(), name.c_str(), display.c_str(), SERVICE_ALL_ACCESS,
                                   SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                   SERVICE_ERROR_NORMAL, line.c_str(), nullptr, nullptr, nullptr,
                                   nullptr, nullptr));
    if (!service) throw last_error("CreateServiceW");
  }
  describe(service.get(), wanted);
}

bool stop_service_and_wait(std::string_view name) {
  const UniqueService scm = open_manager();
  const UniqueService service = open_service(scm.get(), name, SERVICE_STOP | SERVICE_QUERY_STATUS);
  if (!service) return true;
  SERVICE_STATUS status{};
  if (!::ControlService(service.get(), SERVICE_CONTROL_STOP, &status) &&
      ::GetLastError() != ERROR_SERVICE_NOT_ACTIVE &&
      ::GetLastError() != ERROR_SERVICE_CANNOT_ACCEPT_CTRL)
    throw last_error("ControlService");
  for (int waited = 0; waited < 300; ++waited) {
    if (!::QueryServiceStatus(service.get(), &status)) throw last_error("QueryServiceStatus");
    if (status.dwCurrentState == SERVICE_STOPPED) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

bool delete_service(std::string_view name) {
  const UniqueService scm = open_manager();
  const UniqueService service = open_service(scm.get(), name, DELETE);
  if (!service) return false;
  if (!::DeleteService(service.get()) && ::GetLastError() != ERROR_SERVICE_MARKED_FOR_DELETE)
    throw last_error("DeleteService");
  return true;
}

bool service_exists(std::string_view name) {
  const UniqueService scm(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!scm) throw last_error("OpenSCManagerW");
  return bool(open_service(scm.get(), name, SERVICE_QUERY_STATUS));
}

void put_safe_boot_entry(std::string_view mode, std::string_view name) {
  UniqueKey key;
  const LSTATUS rc =
      ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, safe_boot_key(mode, name).c_str(), 0, nullptr, 0,
                        KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, key.put(), nullptr);
  if (rc != ERROR_SUCCESS) throw SystemError("RegCreateKeyExW", DWORD(rc));
  static constexpr wchar_t kind[] = L"Service";
  const LSTATUS set = ::RegSetValueExW(key.get(), nullptr, 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(kind), sizeof kind);
  if (set != ERROR_SUCCESS) throw SystemError("RegSetValueExW", DWORD(set));
}

bool remove_safe_boot_entry(std::string_view mode, std::string_view name) {
  const LSTATUS rc =
      ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, safe_boot_key(mode, name).c_str(), KEY_WOW64_64KEY, 0);
  if (rc == ERROR_FILE_NOT_FOUND) return false;
  if (rc != ERROR_SUCCESS) throw SystemError("RegDeleteKeyExW", DWORD(rc));
  return true;
}

bool safe_boot_entry_exists(std::string_view mode, std::string_view name) {
  UniqueKey key;
  const LSTATUS rc = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, safe_boot_key(mode, name).c_str(), 0,
                                     KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.put());
  if (rc == ERROR_FILE_NOT_FOUND) return false;
  if (rc != ERROR_SUCCESS) throw SystemError("RegOpenKeyExW", DWORD(rc));
  return true;
}

std::optional<std::string> service_group(std::string_view name) {
  const std::wstring key = L"SYSTEM\\CurrentControlSet\\Services\\" + widen(name);
  DWORD size = 0;
  const DWORD flags = RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY;
  LSTATUS rc =
      ::RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"Group", flags, nullptr, nullptr, &size);
  if (rc == ERROR_FILE_NOT_FOUND) return std::nullopt;
  if (rc != ERROR_SUCCESS) throw SystemError("RegGetValueW", DWORD(rc));
  std::wstring group(size / sizeof(wchar_t), L'\0');
  rc = ::RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"Group", flags, nullptr, group.data(),
                      &size);
  if (rc != ERROR_SUCCESS) throw SystemError("RegGetValueW", DWORD(rc));
  group.resize(::wcsnlen(group.c_str(), group.size()));
  if (group.empty()) return std::nullopt;
  return narrow(group);
}

bool safe_mode() {
  return ::GetSystemMetrics(SM_CLEANBOOT) != 0;
}

namespace {

// The dispatcher calls back without a context, and one process runs one service.
struct Serving {
  std::wstring name;
  const std::function<void()>* body = nullptr;
  const std::function<void()>* stop = nullptr;
  SERVICE_STATUS_HANDLE handle = nullptr;
};
Serving* serving = nullptr;

void report(DWORD state) {
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
  ::SetServiceStatus(serving->handle, &status);
}

DWORD WINAPI control(DWORD code, DWORD, LPVOID, LPVOID) {
  if (code != SERVICE_CONTROL_STOP)
    return code == SERVICE_CONTROL_INTERROGATE ? NO_ERROR : ERROR_CALL_NOT_IMPLEMENTED;
  report(SERVICE_STOP_PENDING);
  (*serving->stop)();
  return NO_ERROR;
}

void WINAPI service_main(DWORD, LPWSTR*) {
  serving->handle = ::RegisterServiceCtrlHandlerExW(serving->name.c_str(), control, nullptr);
  if (!serving->handle) return;
  report(SERVICE_RUNNING);
  try {
    (*serving->body)();
  } catch (...) {
    // The service ends either way; the manager's failure action restarts it.
  }
  report(SERVICE_STOPPED);
}

}  // namespace

bool serve(std::string_view name, const std::function<void()>& body,
           const std::function<void()>& stop) {
  Serving state{widen(name), &body, &stop, nullptr};
  serving = &state;
  SERVICE_TABLE_ENTRYW table[] = {{state.name.data(), service_main}, {nullptr, nullptr}};
  const bool served = ::StartServiceCtrlDispatcherW(table) != 0;
  serving = nullptr;
  return served;
}

}  // namespace pl::os
