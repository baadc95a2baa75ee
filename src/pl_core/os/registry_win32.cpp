// Registry reads of the seam on Win32.
#include "pl_core/os/os.h"
#include "pl_core/os/win32_util.h"

namespace pl::os {

std::optional<std::uint32_t> read_hklm_dword(std::string_view key, std::string_view value) {
  UniqueKey k;
  // The 64-bit view: the firewall's settings live there whatever this build is.
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, widen(key).c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY,
                      k.put()) != ERROR_SUCCESS)
    return std::nullopt;
  DWORD type = 0, data = 0, size = sizeof data;
  if (::RegQueryValueExW(k.get(), widen(value).c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof data)
    return std::nullopt;
  return data;
}

std::optional<std::string> read_hklm_text(std::string_view key, std::string_view value) {
  const std::wstring k = widen(key), v = widen(value);
  const DWORD flags = RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY;
  DWORD size = 0;
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, k.c_str(), v.c_str(), flags, nullptr, nullptr, &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  std::wstring text(size / sizeof(wchar_t), L'\0');
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, k.c_str(), v.c_str(), flags, nullptr, text.data(),
                     &size) != ERROR_SUCCESS)
    return std::nullopt;
  text.resize(::wcsnlen(text.c_str(), text.size()));
  return narrow(text);
}

}  // namespace pl::os
