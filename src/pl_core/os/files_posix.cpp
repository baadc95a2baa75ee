// POSIX stand-in for the file operations of the seam.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "pl_core/os/os.h"

namespace pl::os {

namespace fs = std::filesystem;

void replace_file(const fs::path& from, const fs::path& to) {
  fs::rename(from, to);
}

bool rename_onto_self(const fs::path& p) {
  return ::rename(p.c_str(), p.c_str()) == 0;
}

void copy_file_keep_times(const fs::path& from, const fs::path& to) {
  struct stat st {};
  if (::stat(from.c_str(), &st) != 0)
    throw fs::filesystem_error("copy", from, to, std::error_code(errno, std::generic_category()));
  std::error_code ec;
  fs::remove(to, ec);  // also when it is read-only
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  const timespec times[2] = {st.st_atim, st.st_mtim};
  if (::utimensat(AT_FDCWD, to.c_str(), times, 0) != 0 ||
      ::chmod(to.c_str(), st.st_mode & 07777) != 0)
    throw fs::filesystem_error("copy", from, to, std::error_code(errno, std::generic_category()));
}

bool remove_entry(const fs::path& p) {
  std::error_code ec;
  return fs::remove(p, ec) && !ec;
}

bool is_link(const fs::path& p) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(p, ec));
}

bool same_path(const fs::path& a, const fs::path& b) {
  auto key = [](const fs::path& p) {
    std::string s = fs::absolute(p).lexically_normal().string();
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
  };
  return key(a) == key(b);
}

}  // namespace pl::os
