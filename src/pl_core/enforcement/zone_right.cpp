/*
 * Takes the time zone right from the standard accounts and later gives it back, with a JSON record
 * of the holders as the link between the two. Taking adds to the record and restoring reads it,
 * while the guard's retake asks only whether it exists. Taking and restoring turn failures into
 * log lines; the retake and the open check let errors from the rights calls through.
 */
#include "pl_core/enforcement/zone_right.h"

#include <algorithm>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "pl_core/error.h"
#include "pl_core/error_text.h"
#include "pl_core/file_io.h"
#include "pl_core/os/os.h"
#include "pl_core/paths.h"

namespace pl {

namespace fs = std::filesystem;

namespace {

// Who held the right when it was first taken: Users, unless the record says otherwise.
constexpr std::string_view WINDOWS_HOLDER = "S-1-5-32-545";

struct Record {
  std::set<std::string> taken;
  bool unreadable = false;  // there, but not a record: Windows' own holder stands in for it
};

// The recorded holders; none when nothing was ever taken here.
std::optional<Record> read_record() {
  std::optional<std::string> text;
  try {
    text = read_file(zone_record_path());
  } catch (const os::SystemError& e) {
    throw Error("讀不到改時區權限的紀錄：" + std::string(e.what()));
  }
  if (!text) return std::nullopt;
  const nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
  // A broken record must not count as none, or restoring would return early and give nothing back.
  if (!j.is_object() || !j.contains("taken") || !j["taken"].is_array())
    return Record{{std::string(WINDOWS_HOLDER)}, true};
  Record r;
  for (const nlohmann::json& sid : j["taken"])
    if (sid.is_string()) r.taken.insert(sid.get<std::string>());
  return r;
}

void write_record(const std::set<std::string>& taken) {
  const nlohmann::json j = {{"taken", std::vector<std::string>(taken.begin(), taken.end())}};
  try {
    replace_file_atomically(zone_record_path(), j.dump());
  } catch (const os::SystemError& e) {
    throw Error("無法記下改時區的權限：" + std::string(e.what()));
  }
}

}  // namespace

void take_zone_right(const LogSink& log, const ZoneRights& rights) {
  try {
    // Starts from the earlier record because a second enabling finds no holders: with S-1-5-32-545
    // recorded and already taken, the present holders alone would write an empty list, and
    // restoring would give nothing back.
    std::set<std::string> taken = read_record().value_or(Record{}).taken;
    std::vector<std::string_view> holders;
    for (std::string_view sid : STANDARD_ACCOUNTS)
      if (rights.held(sid)) holders.push_back(sid);
    // Written before anything is taken, so that nothing taken can go unrecorded.
    for (std::string_view sid : holders) taken.insert(std::string(sid));
    // Written even when nobody holds the right, since the file's existence is what lets
    // retake_zone_right act later.
    write_record(taken);
    for (std::string_view sid : holders) rights.take(sid);
    progress(log, "✔ 孩子的帳號不能再改時區", Tag::dim);
    if (!holders.empty()) progress(log, "✔ （孩子的帳號要登出再登入一次才生效）", Tag::dim);
  } catch (...) {
    progress(log, "⚠ 孩子的帳號可能還能改時區：" + error_text(std::current_exception()), Tag::warn);
  }
}

void restore_zone_right(const LogSink& log, const ZoneRights& rights) {
  std::string failed;
  bool guessed = false;
  try {
    const std::optional<Record> record = read_record();
    if (!record) return;
    guessed = record->unreadable;
    for (const std::string& sid : record->taken) {
      // Each account has its own try, so one failure does not keep the right from the others. Only
      // the first error's text is kept for the log.
      try {
        rights.give(sid);
      } catch (...) {
        if (failed.empty()) failed = error_text(std::current_exception());  // and go on
      }
    }
  } catch (...) {
    failed = error_text(std::current_exception());
  }
  if (failed.empty() && guessed)
    progress(log, "✔ 改時區的權限已照 Windows 原本的設定還給一般使用者（紀錄讀不懂）", Tag::dim);
  else if (failed.empty())
    progress(log, "✔ 改時區的權限已還原", Tag::dim);
  else
    progress(log, "✘ 改時區的權限沒有還原：" + failed, Tag::err);
}

bool retake_zone_right(const ZoneRights& rights) {
  std::error_code ec;
  // The content is not read, so a record that cannot be understood still lets the guard take the
  // right again.
  if (!fs::exists(zone_record_path(), ec)) return false;  // never taken on this computer
  bool retaken = false;
  for (std::string_view sid : STANDARD_ACCOUNTS) {
    // Skipping accounts without the right keeps the result false on a look that changes nothing.
    if (!rights.held(sid)) continue;
    rights.take(sid);
    retaken = true;
  }
  return retaken;
}

bool zone_right_open(const ZoneRights& rights) {
  return std::any_of(STANDARD_ACCOUNTS.begin(), STANDARD_ACCOUNTS.end(),
                     [&](std::string_view sid) { return rights.held(sid); });
}

}  // namespace pl
