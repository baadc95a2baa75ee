// The parent's wishes: the configuration record, its file and the password.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pl_core/error.h"
#include "pl_core/file_io.h"
#include "pl_core/os/os.h"

namespace pl {

using Slot = std::array<int, 2>;  // [start, end) minutes after local midnight
using DaySlots = std::vector<Slot>;
using Week = std::array<DaySlots, 7>;  // Monday first

struct Override {
  std::string mode;  // "block" or "allow"
  double until = 0;  // epoch seconds; 0 = a block without end
  bool operator==(const Override&) const = default;
};

struct PasswordRecord {
  std::string salt, hash;  // lower-case hex: 16 and 32 bytes
  bool operator==(const PasswordRecord&) const = default;
};

// Minutes of internet a day may use at most, Monday first; none: no limit that day.
using DailyLimits = std::array<std::optional<int>, 7>;
inline constexpr int MINUTES_A_DAY = 1440;

// Minutes a parent gave on top of one date's daily limit, for that date only.
struct Extra {
  std::int64_t date;  // the local date, days since 1970-01-01
  int minutes;
  bool operator==(const Extra&) const = default;
};

// An account's own rules, by its SID in the file. An account without a record follows the
// general week; one with a record the parent set is free of limits or has a week and daily
// limits of its own. A record that cannot be read is kept as it stood (`unread`, its JSON
// text), so that no save loses it, and decides as every rule that limits, together.
enum class AccountKind { own, free, unreadable };
struct AccountRules {
  std::string name;  // as last seen at sign-in
  AccountKind kind = AccountKind::own;
  Week week{};
  DailyLimits daily_minutes{};
  std::optional<Extra> extra{};  // only with a week of its own
  std::string unread{};
  bool operator==(const AccountRules&) const = default;
};
struct AccountTable {
  std::map<std::string, AccountRules> rules;  // by SID text, "S-1-5-21-..."
  // A member that is not an object, as it stood: every account's record is then unreadable.
  std::string unread{};
  bool empty() const { return rules.empty() && unread.empty(); }
  // An account's record; none where it has none.
  const AccountRules* find(const std::string& sid) const {
    const auto it = rules.find(sid);
    return it == rules.end() ? nullptr : &it->second;
  }
  bool operator==(const AccountTable&) const = default;
};

struct Config {
  int v = 1;
  bool enabled = false;
  Week week;  // default_cfg() fills DEFAULT_WEEK
  std::optional<Override> override;
  std::optional<PasswordRecord> pw;
  std::optional<std::vector<std::string>> test_ranges;
  DailyLimits daily_minutes{};  // last here, so that existing initialisers keep their meaning
  // The zone the computer was in at enabling, by its key in the system's zone table: every
  // local time goes by it, so that a child who moves the computer's zone moves no slot.
  std::optional<os::TimeZone> zone;
  AccountTable accounts{};
  std::optional<Extra> extra{};  // the general week's
  bool operator==(const Config&) const = default;
};

// The zone of every local time: the recorded one, the system's where none is recorded.
os::TimeZone zone_of(const Config& cfg);

extern const Week DEFAULT_WEEK;

double now_ts();  // seconds since the epoch, with fraction
Config default_cfg();
Config load_cfg();
void save_cfg(const Config& cfg);
PasswordRecord hash_pw(std::string_view password);
bool check_pw(const Config& cfg, std::optional<std::string_view> password);
bool clean_override(Config& cfg, double now = now_ts());

// The one lock between the panel's saves and the guard's clearing of an expired override;
// held for the file work only, never across a dialog or a command.
inline constexpr std::string_view CONFIG_LOCK = "Global\\LumdraPelarinConfig";
// How long a save waits for the other writer before it gives up and says so.
inline constexpr std::chrono::milliseconds SAVE_LOCK_WAIT{10000};

// load_cfg with its own patience for a file that is busy: none where a refusal cannot be
// told from a held file.
Config load_cfg(Patience patience);

// load_cfg's reading, and what it found: a sound file, none, or a file that is there but
// holds no JSON object (read as the defaults).
enum class CfgFile { sound, missing, damaged };
struct CfgRead {
  Config cfg;
  CfgFile file = CfgFile::missing;
};
CfgRead read_cfg(Patience patience = {});

inline constexpr std::string_view DAMAGED_CFG_NOTICE =
    "⚠ 設定檔損壞，先照上次的設定管理（請打開「上網時間管理」再儲存一次）";

// The configuration by which the guard and the panel decide and show. A sound config.json
// is kept as config.good.json; while config.json is damaged the kept one stands in for it,
// since the defaults would switch management off. A missing config.json, or a damaged one
// with nothing kept, gives the defaults. Throws Error as load_cfg does.
struct Settings {
  Config cfg;
  bool kept = false;     // from config.good.json: config.json is damaged
  std::string unkept{};  // why config.good.json could not be written; empty when it was
};
Settings load_settings(Patience patience = {});

// Clears an expired override in the file, reading it afresh under the configuration lock
// so that a save made meanwhile is never overwritten. nullopt when the lock stayed taken
// for the whole wait, or the file was found damaged (nothing written); cleared tells
// whether there was one to clear.
// Throws Error when it cannot read or save.
struct Cleared {
  Config cfg;
  bool cleared = false;
};
std::optional<Cleared> clear_expired_override(double now, std::chrono::milliseconds wait);

}  // namespace pl
