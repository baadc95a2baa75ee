// File operations of the seam on Win32.
#include <algorithm>

#include "pl_core/os/os.h"
#include "pl_core/os/win32_util.h"

namespace pl::os {

namespace fs = std::filesystem;

namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

UniqueFile open_for_times(const fs::path& p, DWORD access) {
  return UniqueFile(::CreateFileW(p.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

}  // namespace

std::string read_whole_file(const fs::path& p) {
  // Full sharing: the other process must stay able to replace the file while we read.
  UniqueFile file(::CreateFileW(p.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) throw last_error("CreateFileW");
  std::string bytes;
  char buf[16384];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file.get(), buf, sizeof buf, &got, nullptr)) throw last_error("ReadFile");
    if (got == 0) return bytes;
    bytes.append(buf, got);
  }
}

void write_whole_file(const fs::path& p, std::string_view bytes) {
  UniqueFile file(::CreateFileW(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) throw last_error("CreateFileW");
  while (!bytes.empty()) {
    DWORD wrote = 0;
    const DWORD chunk = DWORD(std::min<std::size_t>(bytes.size(), 1 << 20));
    if (!::WriteFile(file.get(), bytes.data(), chunk, &wrote, nullptr))
      throw last_error("WriteFile");
    bytes.remove_prefix(wrote);
  }
  if (!::FlushFileBuffers(file.get())) throw last_error("FlushFileBuffers");
}

void create_dirs(const fs::path& dir) {
  const DWORD attrs = ::GetFileAttributesW(dir.c_str());
  if (dir.empty() || (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)))
    return;
  const fs::path parent = dir.parent_path();
  if (!parent.empty() && parent != dir && parent != dir.root_path()) create_dirs(parent);
  if (::CreateDirectoryW(dir.c_str(), nullptr)) return;
  const SystemError failed = last_error("CreateDirectoryW");
  const DWORD now = ::GetFileAttributesW(dir.c_str());  // made meanwhile by someone else?
  if (now == INVALID_FILE_ATTRIBUTES || !(now & FILE_ATTRIBUTE_DIRECTORY)) throw failed;
}

void replace_file(const fs::path& from, const fs::path& to) {
  if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    throw last_error("MoveFileExW");
}

bool rename_onto_self(const fs::path& p) {
  return ::MoveFileExW(p.c_str(), p.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

struct HeldFile::Handle {
  UniqueFile file;
};

HeldFile::HeldFile(const fs::path& p) : path_(p) {
  UniqueFile file(::CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) throw last_error("CreateFileW");
  handle_ = std::make_unique<Handle>(Handle{std::move(file)});
}

HeldFile::~HeldFile() = default;
HeldFile::HeldFile(HeldFile&&) noexcept = default;

std::string HeldFile::bytes() const {
  const HANDLE h = handle_->file.get();
  if (!::SetFilePointerEx(h, LARGE_INTEGER{}, nullptr, FILE_BEGIN))
    throw last_error("SetFilePointerEx");
  std::string bytes;
  char buf[65536];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(h, buf, sizeof buf, &got, nullptr)) throw last_error("ReadFile");
    if (got == 0) return bytes;
    bytes.append(buf, got);
  }
}

std::string HeldFile::copy_to(const fs::path& to) const {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle_->file.get(), &info))
    throw last_error("GetFileInformationByHandle");
  const std::string content = bytes();
  // A read-only or hidden copy from an earlier install must not stop the replacement.
  if (::GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES)
    ::SetFileAttributesW(to.c_str(), FILE_ATTRIBUTE_NORMAL);
  write_whole_file(to, content);
  {
    UniqueFile dst = open_for_times(to, FILE_WRITE_ATTRIBUTES);
    if (!dst || !::SetFileTime(dst.get(), nullptr, &info.ftLastAccessTime, &info.ftLastWriteTime))
      throw last_error("SetFileTime");
  }
  const DWORD keep = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
  const DWORD attrs = info.dwFileAttributes & keep;
  if (!::SetFileAttributesW(to.c_str(), attrs ? attrs : FILE_ATTRIBUTE_NORMAL))
    throw last_error("SetFileAttributesW");
  return content;
}

void rename_entry(const fs::path& from, const fs::path& to) {
  if (!::MoveFileExW(from.c_str(), to.c_str(), 0)) throw last_error("MoveFileExW");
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
