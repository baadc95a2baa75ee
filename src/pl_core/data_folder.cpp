#include "pl_core/data_folder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <system_error>

#include "pl_core/error.h"
#include "pl_core/os/os.h"
#include "pl_core/paths.h"
#include "pl_core/text_codec.h"
#include "pl_core/utf8.h"

namespace pl {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view SYSTEM_SID = "S-1-5-18", ADMINISTRATORS_SID = "S-1-5-32-544";

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// Names as Windows compares them: without regard to letter case.
bool own_file_name(std::string_view name) {
  const std::string n = lower(name);
  return std::find(OWN_FILES.begin(), OWN_FILES.end(), n) != OWN_FILES.end() ||
         n == lower(SVC_EXE) || n.ends_with(".tmp");
}

bool present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// Beside the folder, under a name nobody can have guessed before.
fs::path aside_name(const fs::path& dir) {
  std::array<std::uint8_t, 4> random{};
  os::random_bytes(random);
  constexpr std::string_view DIGITS = "0123456789abcdef";
  std::string suffix = ".";
  for (std::uint8_t b : random) {
    suffix += DIGITS[b >> 4];
    suffix += DIGITS[b & 15];
  }
  fs::path aside = dir;
  aside += suffix + ".old";
  return aside;
}

void make_dir_step(const FolderControl& folder) {
  try {
    make_data_dir(folder);
  } catch (const os::SystemError& e) {
    throw Error("建立資料夾失敗：" + path_text(app_dir()) + "：" + e.what());
  }
}

void replace_foreign(const LogSink& log, const FolderControl& folder) {
  const fs::path dir = app_dir(), aside = aside_name(dir);
  try {
    folder.rename(dir, aside);
  } catch (const os::SystemError& e) {
    throw Error("資料夾 " + path_text(dir) +
                " 原本不是這個程式建的，又有別的程式開著它，沒有用它：" +
                "請讓其他帳號登出（或重新開機）後再試一次（" + e.what() + "）");
  }
  make_dir_step(folder);
  remove_tree(aside);
  progress(log, "⚠ 資料夾原本不是這個程式建的，已經換成新的", Tag::warn);
}

}  // namespace

FolderControl system_folder() {
  return {
      .machine_program_data = os::machine_program_data,
      .owner = os::owner_of,
      .in_administrators = os::in_administrators,
      .rename = os::rename_entry,
  };
}

bool trusted_owner(const std::optional<std::string>& sid, const FolderControl& folder) {
  if (!sid) return false;
  if (*sid == SYSTEM_SID || *sid == ADMINISTRATORS_SID || *sid == os::own_account_sid())
    return true;
  return folder.in_administrators(*sid).value_or(false);
}

bool in_machine_program_data(const FolderControl& folder) {
  const fs::path machine = folder.machine_program_data();
  return !machine.empty() && os::same_path(app_dir().parent_path(), machine);
}

void make_data_dir(const FolderControl& folder) {
  const fs::path dir = app_dir();
  if (!in_machine_program_data(folder)) return os::create_dirs(dir);
  os::create_dirs(dir.parent_path());
  os::create_private_dir(dir);
}

bool data_dir_foreign(const FolderControl& folder) {
  const fs::path dir = app_dir();
  return in_machine_program_data(folder) && present(dir) &&
         !trusted_owner(folder.owner(dir), folder);
}

void claim_data_dir(const LogSink& log, const FolderControl& folder) {
  const fs::path dir = app_dir();
  // A folder that someone else made before us could be a link to a place they control.
  if (os::is_link(dir) && !os::remove_entry(dir))
    throw Error("資料夾是別人放的連結，刪不掉：" + path_text(dir));
  if (data_dir_foreign(folder)) return replace_foreign(log, folder);
  make_dir_step(folder);
}

void prepare_data_dir(const LogSink& log, const FolderControl& folder) {
  claim_data_dir(log, folder);
  std::vector<std::string> removed, stuck;
  for (const fs::path& entry : folder_entries(app_dir())) {
    std::error_code ec;
    const bool ours = !os::is_link(entry) && fs::is_regular_file(fs::symlink_status(entry, ec)) &&
                      own_file_name(path_text(entry.filename())) &&
                      trusted_owner(folder.owner(entry), folder);
    if (ours) continue;
    remove_tree(entry);
    (present(entry) ? stuck : removed).push_back(path_text(entry.filename()));
  }
  std::sort(removed.begin(), removed.end());
  if (!removed.empty())
    progress(log, "⚠ 刪掉資料夾裡不是這個程式放的東西：" + join(removed, "、"), Tag::warn);
  if (!stuck.empty())
    throw Error("資料夾裡有不是這個程式放的東西刪不掉：" + join(stuck, "、") +
                "：請讓其他帳號登出（或重新開機）後再試一次");
}

std::vector<fs::path> folder_entries(const fs::path& dir) {
  std::error_code ec;
  std::vector<fs::path> out;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    out.push_back(it->path());
  return out;
}

void remove_tree(const fs::path& p) {
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(p, ec)) && !os::is_link(p))
    for (const fs::path& child : folder_entries(p)) remove_tree(child);
  os::remove_entry(p);
}

}  // namespace pl
