#include "pl_core/policy/config.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "pl_core/data_folder.h"
#include "pl_core/file_io.h"
#include "pl_core/local_time.h"
#include "pl_core/os/os.h"
#include "pl_core/paths.h"
#include "pl_core/utf8.h"

namespace pl {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

constexpr unsigned PBKDF2_ITERATIONS = 200000;
constexpr std::size_t SALT_BYTES = 16;
constexpr std::size_t KEY_BYTES = 32;

// ---- Reading. The file is ours, but a hand edit or a damaged disk may leave members of
// the wrong type. Such a member keeps its default, with three exceptions that fail closed:
// `enabled` is off only as false or null, a day that is not a list of whole-number pairs
// 0 <= start < end <= 1440 becomes a day without internet, and a password record with bad
// members stays a record that refuses every password.

std::optional<std::int64_t> whole_number(const json& j) {
  if (j.is_number_unsigned()) {
    const auto u = j.get<std::uint64_t>();
    if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return std::int64_t(u);
  }
  if (j.is_number_integer()) return j.get<std::int64_t>();
  if (j.is_number_float()) {
    const double d = j.get<double>();
    // Within +-2^53 every whole double converts exactly.
    if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) <= 9007199254740992.0)
      return std::int64_t(d);
  }
  return std::nullopt;
}

std::optional<Slot> read_slot(const json& j) {
  if (!j.is_array() || j.size() != 2) return std::nullopt;
  const auto start = whole_number(j[0]), end = whole_number(j[1]);
  if (!start || !end || *start < 0 || *start >= *end || *end > 1440) return std::nullopt;
  return Slot{int(*start), int(*end)};
}

DaySlots read_day(const json& j) {
  if (!j.is_array()) return {};
  DaySlots day;
  for (const json& item : j) {
    const auto slot = read_slot(item);
    if (!slot) return {};
    day.push_back(*slot);
  }
  return day;
}

Week read_week(const json& j) {
  if (!j.is_array() || j.size() != 7) return DEFAULT_WEEK;
  Week week;
  for (std::size_t i = 0; i < 7; ++i) week[i] = read_day(j[i]);
  return week;
}

std::optional<Override> read_override(const json& j) {
  if (!j.is_object() || !j.contains("mode") || !j["mode"].is_string()) return std::nullopt;
  Override o{j["mode"].get<std::string>(), 0};
  if (j.contains("until") && j["until"].is_number()) {
    const double until = j["until"].get<double>();
    if (std::isfinite(until)) o.until = until;
  }
  return o;
}

// An empty value of any kind ("", {}, [], 0, false, null) means no password, as it does
// to check_pw; anything else is a record, which refuses every password when malformed.
bool empty_value(const json& j) {
  return j.is_null() || ((j.is_object() || j.is_array()) && j.empty()) ||
         (j.is_string() && j.get_ref<const std::string&>().empty()) ||
         (j.is_boolean() && !j.get<bool>()) || (j.is_number() && j.get<double>() == 0);
}

std::optional<PasswordRecord> read_password(const json& j) {
  if (empty_value(j)) return std::nullopt;
  const auto text = [&](const char* key) {
    return j.is_object() && j.contains(key) && j[key].is_string() ? j[key].get<std::string>()
                                                                  : std::string();
  };
  return PasswordRecord{text("salt"), text("hash")};
}

std::optional<std::vector<std::string>> read_ranges(const json& j) {
  if (!j.is_array()) return std::nullopt;
  std::vector<std::string> ranges;
  for (const json& item : j) {
    if (!item.is_string()) return std::nullopt;
    ranges.push_back(item.get<std::string>());
  }
  return ranges;
}

// A day's limit is a whole number of minutes within a day; anything else is no limit, and
// a member that is not a list of seven sets none.
DailyLimits read_limits(const json& j) {
  DailyLimits limits{};
  if (!j.is_array() || j.size() != limits.size()) return limits;
  for (std::size_t i = 0; i < limits.size(); ++i) {
    const auto minutes = whole_number(j[i]);
    if (minutes && *minutes >= 0 && *minutes <= MINUTES_A_DAY) limits[i] = int(*minutes);
  }
  return limits;
}

// A zone is a key of the zone table; anything else records none.
std::optional<os::TimeZone> read_zone(const json& j) {
  if (!j.is_string() || j.get_ref<const std::string&>().empty()) return std::nullopt;
  return os::TimeZone(j.get<std::string>());
}

// Extra minutes are only ever more time, so a record that cannot be read gives none.
std::optional<Extra> read_extra(const json& j) {
  if (!j.is_object() || !j.contains("date") || !j["date"].is_string() || !j.contains("minutes"))
    return std::nullopt;
  const std::optional<std::int64_t> date = read_date(j["date"].get_ref<const std::string&>());
  const std::optional<std::int64_t> minutes = whole_number(j["minutes"]);
  if (!date || !minutes || *minutes <= 0 || *minutes > MINUTES_A_DAY) return std::nullopt;
  return Extra{*date, int(*minutes)};
}

std::string json_text(const json& j) {
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// An account's record: an object with its `name` and either `"free": true` or a week of the
// top-level form, with daily limits of that form when set. Anything else, a week of the wrong
// length or limits that are not a list of seven among it, cannot be read.
AccountRules read_account(const json& j) {
  AccountRules rules;
  if (j.is_object() && j.contains("name") && j["name"].is_string())
    rules.name = j["name"].get<std::string>();
  AccountRules unread = rules;
  unread.kind = AccountKind::unreadable;
  unread.unread = json_text(j);
  if (!j.is_object()) return unread;
  const bool free = j.contains("free") && j["free"].is_boolean() && j["free"].get<bool>();
  const bool week = j.contains("week") && j["week"].is_array() && j["week"].size() == 7;
  const bool limits = !j.contains("daily_minutes") ||
                      (j["daily_minutes"].is_array() && j["daily_minutes"].size() == 7);
  if (free == week || !limits) return unread;
  if (free) {
    rules.kind = AccountKind::free;
    return rules;
  }
  rules.week = read_week(j["week"]);
  if (j.contains("daily_minutes")) rules.daily_minutes = read_limits(j["daily_minutes"]);
  if (j.contains("extra")) rules.extra = read_extra(j["extra"]);
  return rules;
}

AccountTable read_accounts(const json& j) {
  AccountTable accounts;
  if (!j.is_object()) {
    accounts.unread = json_text(j);
    return accounts;
  }
  for (const auto& [sid, record] : j.items()) accounts.rules[sid] = read_account(record);
  return accounts;
}

void copy_members(const json& j, Config& cfg) {
  if (j.contains("v")) {
    const auto v = whole_number(j["v"]);
    if (v && *v >= std::numeric_limits<int>::min() && *v <= std::numeric_limits<int>::max())
      cfg.v = int(*v);
  }
  if (j.contains("enabled")) {
    const json& on = j["enabled"];
    cfg.enabled = !on.is_null() && !(on.is_boolean() && !on.get<bool>());
  }
  if (j.contains("week")) cfg.week = read_week(j["week"]);
  if (j.contains("override")) cfg.override = read_override(j["override"]);
  if (j.contains("pw")) cfg.pw = read_password(j["pw"]);
  if (j.contains("test_ranges")) cfg.test_ranges = read_ranges(j["test_ranges"]);
  if (j.contains("daily_minutes")) cfg.daily_minutes = read_limits(j["daily_minutes"]);
  if (j.contains("zone")) cfg.zone = read_zone(j["zone"]);
  if (j.contains("accounts")) cfg.accounts = read_accounts(j["accounts"]);
  if (j.contains("extra")) cfg.extra = read_extra(j["extra"]);
}

// ---- Writing.

json week_json(const Week& w) {
  json week = json::array();
  for (const DaySlots& day : w) {
    json slots = json::array();
    for (const Slot& s : day) slots.push_back(json::array({s[0], s[1]}));
    week.push_back(std::move(slots));
  }
  return week;
}

// Only with a limit: a file without one keeps the bytes it always had.
std::optional<json> limits_json(const DailyLimits& daily) {
  if (std::ranges::none_of(daily, [](const auto& m) { return m.has_value(); })) return std::nullopt;
  json limits = json::array();
  for (const std::optional<int>& m : daily) limits.push_back(m ? json(*m) : json());
  return limits;
}

json extra_json(const Extra& extra) {
  return {{"date", date_text(extra.date)}, {"minutes", extra.minutes}};
}

// A record that could not be read goes back as it stood.
json account_json(const AccountRules& rules) {
  if (rules.kind == AccountKind::unreadable) return json::parse(rules.unread);
  json j = {{"name", rules.name}};
  if (rules.kind == AccountKind::free) {
    j["free"] = true;
    return j;
  }
  j["week"] = week_json(rules.week);
  if (auto limits = limits_json(rules.daily_minutes)) j["daily_minutes"] = std::move(*limits);
  if (rules.extra) j["extra"] = extra_json(*rules.extra);
  return j;
}

json accounts_json(const AccountTable& accounts) {
  if (!accounts.unread.empty()) return json::parse(accounts.unread);
  json j = json::object();
  for (const auto& [sid, rules] : accounts.rules) j[sid] = account_json(rules);
  return j;
}

json to_json(const Config& cfg) {
  json j = json::object();
  j["v"] = cfg.v;
  j["enabled"] = cfg.enabled;
  j["week"] = week_json(cfg.week);
  if (cfg.override) {
    // A block without end is written as the integer 0, every other time as a double.
    const double until = cfg.override->until;
    j["override"] = {{"mode", cfg.override->mode}, {"until", until == 0 ? json(0) : json(until)}};
  } else {
    j["override"] = nullptr;
  }
  if (cfg.pw)
    j["pw"] = {{"salt", cfg.pw->salt}, {"hash", cfg.pw->hash}};
  else
    j["pw"] = nullptr;
  if (auto limits = limits_json(cfg.daily_minutes)) j["daily_minutes"] = std::move(*limits);
  if (cfg.zone) j["zone"] = cfg.zone->key();
  // Only with a record: without one, every account follows the general week.
  if (!cfg.accounts.empty()) j["accounts"] = accounts_json(cfg.accounts);
  if (cfg.extra) j["extra"] = extra_json(*cfg.extra);
  if (cfg.test_ranges) j["test_ranges"] = *cfg.test_ranges;
  return j;
}

std::string file_text(const Config& cfg) {
  const std::string text = to_json(cfg).dump(1, ' ', false, json::error_handler_t::replace);
  // Strings escape their line breaks, so every "\n" left is a line end.
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out += DIGITS[b >> 4];
    out += DIGITS[b & 15];
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> unhex(std::string_view text) {
  const auto nibble = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = nibble(text[i]), lo = nibble(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes.push_back(std::uint8_t(hi << 4 | lo));
  }
  return bytes;
}

// Runs over the whole length whatever it finds, so the time taken tells nothing.
bool same_text_constant_time(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= unsigned(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

const Week DEFAULT_WEEK = {{
    {{960, 1260}},
    {{960, 1260}},
    {{960, 1260}},
    {{960, 1260}},
    {{960, 1260}},
    {{540, 1260}},
    {{540, 1260}},
}};

double now_ts() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

Config default_cfg() {
  Config cfg;
  cfg.week = DEFAULT_WEEK;
  return cfg;
}

Config load_cfg() {
  return load_cfg(Patience{});
}

Config load_cfg(Patience patience) {
  return read_cfg(patience).cfg;
}

namespace {

// A file of the configuration's form; nullopt when there is none.
std::optional<std::string> read_cfg_bytes(const fs::path& p, Patience patience) {
  try {
    return read_file(p, patience);
  } catch (const os::SystemError& e) {
    // Defaults here would switch management off in the guard and let the panel's next
    // save overwrite the parent's schedule and password.
    throw Error("讀取設定失敗：" + path_text(p) + "：" + e.what());
  }
}

// The record a file's text holds; nullopt when it is not a JSON object (or not JSON).
std::optional<Config> parse_cfg(const std::string& text) {
  const json j = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return std::nullopt;
  Config cfg = default_cfg();
  copy_members(j, cfg);
  return cfg;
}

}  // namespace

CfgRead read_cfg(Patience patience) {
  const std::optional<std::string> text = read_cfg_bytes(cfg_path(), patience);
  if (!text) return {default_cfg(), CfgFile::missing};
  std::optional<Config> cfg = parse_cfg(*text);
  if (!cfg) return {default_cfg(), CfgFile::damaged};
  return {std::move(*cfg), CfgFile::sound};
}

namespace {

void write_cfg_file(const fs::path& target, const std::string& text) {
  try {
    replace_file_atomically(target, text);
  } catch (const os::SystemError& e) {
    throw Error("儲存設定失敗：" + path_text(target) + "：" + e.what());
  }
}

// Written only when its bytes change: the guard keeps it after every read.
void write_good(const std::string& text) {
  const fs::path target = good_cfg_path();
  if (read_cfg_bytes(target, {}) != text) write_cfg_file(target, text);
}

// Extra minutes of another day count for nothing, and a save lets them go.
Config without_past_extra(Config cfg, double now) {
  const std::int64_t today = wall_minute(local_time(now, zone_of(cfg))).date;
  const auto drop = [&](std::optional<Extra>& extra) {
    if (extra && extra->date != today) extra.reset();
  };
  drop(cfg.extra);
  for (auto& [sid, rules] : cfg.accounts.rules) drop(rules.extra);
  return cfg;
}

// Under the configuration lock, held by the caller.
void write_cfg(const Config& cfg) {
  try {
    // Whichever process makes the folder makes it closed: the password's salt and hash
    // are never readable to a standard account, not even before enabling.
    make_data_dir();
  } catch (const os::SystemError& e) {
    throw Error("儲存設定失敗：" + path_text(cfg_path()) + "：" + e.what());
  }
  const std::string text = file_text(cfg);
  write_cfg_file(cfg_path(), text);
  write_good(text);
}

// After a sound read. The file is read again under the lock, so that a save made since
// is what gets kept; a lock taken just now is such a save, which keeps its own.
void keep_good(const Config& read) {
  if (read_cfg_bytes(good_cfg_path(), {}) == file_text(read)) return;  // the usual case
  const os::MachineLock lock(CONFIG_LOCK, std::chrono::milliseconds(0));
  if (lock.state() == os::MachineLock::State::busy) return;
  const CfgRead fresh = read_cfg();
  if (fresh.file == CfgFile::sound) write_good(file_text(fresh.cfg));
}

}  // namespace

Settings load_settings(Patience patience) {
  CfgRead read = read_cfg(patience);
  if (read.file == CfgFile::sound) {
    Settings s{.cfg = std::move(read.cfg)};
    try {
      keep_good(s.cfg);
    } catch (const Error& e) {
      s.unkept = e.what();
    }
    return s;
  }
  if (read.file == CfgFile::damaged)
    if (const auto text = read_cfg_bytes(good_cfg_path(), patience))
      if (std::optional<Config> kept = parse_cfg(*text))
        return {.cfg = std::move(*kept), .kept = true};
  return {.cfg = std::move(read.cfg)};
}

void save_cfg(const Config& cfg) {
  // Held only for the write: the guard's clearing of an expired override waits for it.
  const os::MachineLock lock(CONFIG_LOCK, SAVE_LOCK_WAIT);
  if (lock.state() == os::MachineLock::State::busy)
    throw Error("儲存設定失敗：設定檔一直被另一個程式占用，請再試一次");
  write_cfg(without_past_extra(cfg, now_ts()));
}

std::optional<Cleared> clear_expired_override(double now, std::chrono::milliseconds wait) {
  const os::MachineLock lock(CONFIG_LOCK, wait);
  if (lock.state() == os::MachineLock::State::busy) return std::nullopt;
  // Read again under the lock: a save made since the caller's read is what gets kept. A
  // file damaged meanwhile is left for the parent to save again.
  CfgRead fresh = read_cfg();
  if (fresh.file == CfgFile::damaged) return std::nullopt;
  Cleared result{std::move(fresh.cfg), false};
  result.cleared = clean_override(result.cfg, now);
  if (result.cleared) write_cfg(result.cfg);
  return result;
}

PasswordRecord hash_pw(std::string_view password) {
  std::array<std::uint8_t, SALT_BYTES> salt;
  os::random_bytes(salt);
  return {hex(salt), hex(os::pbkdf2_sha256(password, salt, PBKDF2_ITERATIONS, KEY_BYTES))};
}

bool check_pw(const Config& cfg, std::optional<std::string_view> password) {
  if (!cfg.pw) return true;
  const auto salt = unhex(cfg.pw->salt);
  if (!salt || salt->empty() || cfg.pw->hash.size() != KEY_BYTES * 2) return false;
  const std::string key =
      hex(os::pbkdf2_sha256(password.value_or(""), *salt, PBKDF2_ITERATIONS, KEY_BYTES));
  return same_text_constant_time(key, cfg.pw->hash);
}

os::TimeZone zone_of(const Config& cfg) {
  return cfg.zone.value_or(os::TimeZone{});
}

bool clean_override(Config& cfg, double now) {
  if (!cfg.override || cfg.override->until == 0 || cfg.override->until > now) return false;
  cfg.override.reset();
  return true;
}

}  // namespace pl
