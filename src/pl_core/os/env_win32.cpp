// Environment and local time on Win32 and the C run-time.
#include <stdlib.h>
#include <time.h>

#include <stdexcept>
#include <string>

#include "pl_core/os/os.h"
#include "pl_core/os/win32_util.h"

namespace pl::os {

std::optional<std::string> get_env(std::string_view name) {
  const std::wstring key = widen(name);
  std::wstring value(64, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD n = ::GetEnvironmentVariableW(key.c_str(), value.data(), DWORD(value.size()));
    if (n == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < value.size()) {
      value.resize(n);
      return narrow(value);
    }
    value.resize(n);  // n counts the terminating null when the buffer was too small
  }
}

void set_env(std::string_view name, const std::optional<std::string>& value) {
  const std::wstring key = widen(name);
  const std::wstring text = value ? widen(*value) : std::wstring();
  if (!::SetEnvironmentVariableW(key.c_str(), value ? text.c_str() : nullptr))
    throw last_error("SetEnvironmentVariableW");
  // The C run-time keeps its own copy (getenv, and TZ for local time); keep it in step.
  // An empty value removes the variable there, the closest the run-time can come.
  // It fails only on a name that Windows took a moment ago, so the code is nearly moot.
  if (::_wputenv_s(key.c_str(), text.c_str()) != 0)
    throw SystemError("_wputenv_s", ERROR_INVALID_PARAMETER);
}

std::tm local_tm(std::time_t t) {
  std::tm out{};
  const __time64_t t64 = t;
  if (::_localtime64_s(&out, &t64) != 0)
    throw std::range_error("_localtime64_s: time out of range");
  return out;
}

std::time_t make_local(const std::tm& local) {
  std::tm copy = local;
  return std::time_t(::_mktime64(&copy));
}

}  // namespace pl::os
