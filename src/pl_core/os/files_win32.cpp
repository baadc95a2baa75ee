// File operations of the seam on Win32.
#include <system_error>

#include "pl_core/os/os.h"
#include "pl_core/os/win32_util.h"

namespace pl::os {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* what, const fs::path& a, const fs::path& b) {
  throw fs::filesystem_error(what, a, b,
                             std::error_code(int(::GetLastError()), std::system_category()));
}

UniqueFile open_for_times(const fs::path& p, DWORD access) {
  return UniqueFile(::CreateFileW(p.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

}  // namespace

void replace_file(const fs::path& from, const fs::path& to) {
  if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    fail("replace", from, to);
}

bool rename_onto_self(const fs::path& p) {
  return ::MoveFileExW(p.c_str(), p.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

void copy_file_keep_times(const fs::path& from, const fs::path& to) {
  const DWORD attrs = ::GetFileAttributesW(from.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) fail("copy", from, to);
  FILETIME access{}, write{};
  {
    UniqueFile src = open_for_times(from, FILE_READ_ATTRIBUTES);
    if (!src || !::GetFileTime(src.get(), nullptr, &access, &write)) fail("copy", from, to);
  }
  // A read-only copy from an earlier install must not stop the replacement.
  const DWORD old = ::GetFileAttributesW(to.c_str());
  if (old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_READONLY))
    ::SetFileAttributesW(to.c_str(), old & ~DWORD(FILE_ATTRIBUTE_READONLY));
  if (!::CopyFileW(from.c_str(), to.c_str(), FALSE)) fail("copy", from, to);
  {
    UniqueFile dst = open_for_times(to, FILE_WRITE_ATTRIBUTES);
    if (!dst || !::SetFileTime(dst.get(), nullptr, &access, &write)) fail("copy", from, to);
  }
  const DWORD keep = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
  if (!::SetFileAttributesW(to.c_str(), (attrs & keep) ? (attrs & keep) : FILE_ATTRIBUTE_NORMAL))
    fail("copy", from, to);
}

bool remove_entry(const fs::path& p) {
  const DWORD attrs = ::GetFileAttributesW(p.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return false;
  if (attrs & FILE_ATTRIBUTE_READONLY)
    ::SetFileAttributesW(p.c_str(), attrs & ~DWORD(FILE_ATTRIBUTE_READONLY));
  // A directory link is removed as a link, never followed.
  return (attrs & FILE_ATTRIBUTE_DIRECTORY) ? ::RemoveDirectoryW(p.c_str()) != 0
                                            : ::DeleteFileW(p.c_str()) != 0;
}

bool is_link(const fs::path& p) {
  const DWORD attrs = ::GetFileAttributesW(p.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool same_path(const fs::path& a, const fs::path& b) {
  const std::wstring x = fs::absolute(a).lexically_normal().make_preferred().wstring();
  const std::wstring y = fs::absolute(b).lexically_normal().make_preferred().wstring();
  return ::CompareStringOrdinal(x.c_str(), int(x.size()), y.c_str(), int(y.size()), TRUE) ==
         CSTR_EQUAL;
}

}  // namespace pl::os
