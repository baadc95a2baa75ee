// POSIX stand-in for the file operations of the seam.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "pl_core/os/os.h"
#include "pl_core/os/posix_fd.h"

namespace pl::os {

namespace fs = std::filesystem;

std::string read_whole_file(const fs::path& p) {
  const UniqueFd file(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) throw last_error("open");
  std::string bytes;
  char buf[16384];
  for (;;) {
    const ssize_t got = ::read(file.get(), buf, sizeof buf);
    if (got < 0) throw last_error("read");
    if (got == 0) return bytes;
    bytes.append(buf, std::size_t(got));
  }
}

void write_whole_file(const fs::path& p, std::string_view bytes) {
  const UniqueFd file(::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (file.get() < 0) throw last_error("open");
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(file.get(), bytes.data(), bytes.size());
    if (wrote < 0) throw last_error("write");
    bytes.remove_prefix(std::size_t(wrote));
  }
  if (::fsync(file.get()) != 0) throw last_error("fsync");
}

void create_dirs(const fs::path& dir) {
  if (dir.empty() || fs::is_directory(dir)) return;
  if (dir.has_parent_path() && dir.parent_path() != dir) create_dirs(dir.parent_path());
  if (::mkdir(dir.c_str(), 0755) != 0 && !(errno == EEXIST && fs::is_directory(dir)))
    throw last_error("mkdir");
}

void replace_file(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) throw last_error("rename");
}

bool rename_onto_self(const fs::path& p) {
  return ::rename(p.c_str(), p.c_str()) == 0;
}

struct HeldFile::Handle {
  UniqueFd fd;
};

HeldFile::HeldFile(const fs::path& p) : path_(p) {
  UniqueFd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throw last_error("open");
  handle_ = std::make_unique<Handle>(Handle{std::move(fd)});
}

HeldFile::~HeldFile() = default;
HeldFile::HeldFile(HeldFile&&) noexcept = default;

std::string HeldFile::bytes() const {
  std::string bytes;
  char buf[65536];
  for (;;) {
    const ssize_t got = ::pread(handle_->fd.get(), buf, sizeof buf, off_t(bytes.size()));
    if (got < 0) throw last_error("pread");
    if (got == 0) return bytes;
    bytes.append(buf, std::size_t(got));
  }
}

std::string HeldFile::copy_to(const fs::path& to) const {
  struct stat st {};
  if (::fstat(handle_->fd.get(), &st) != 0) throw last_error("fstat");
  const std::string content = bytes();
  std::error_code ec;
  fs::remove(to, ec);  // also when it is read-only
  write_whole_file(to, content);
  const timespec times[2] = {st.st_atim, st.st_mtim};
  if (::utimensat(AT_FDCWD, to.c_str(), times, 0) != 0) throw last_error("utimensat");
  if (::chmod(to.c_str(), st.st_mode & 07777) != 0) throw last_error("chmod");
  return content;
}

void rename_entry(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) throw last_error("rename");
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
