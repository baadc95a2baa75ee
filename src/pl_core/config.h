// The parent's wishes: the configuration record, its file, the password and the
// access decision.
#pragma once

#include <array>
#include <ctime>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pl {

// A step that cannot be completed; what() is the full sentence shown to the parent.
struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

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

struct Config {
  int v = 1;
  bool enabled = false;
  Week week;  // default_cfg() fills DEFAULT_WEEK
  std::optional<Override> override;
  std::optional<PasswordRecord> pw;
  std::optional<std::vector<std::string>> test_ranges;
  bool operator==(const Config&) const = default;
};

enum class Reason { off, manual_block, temp_allow, schedule_allow, schedule_block };
std::string_view reason_code(Reason);  // "off", "manual_block", ...

struct Decision {
  bool block;
  Reason reason;
  bool operator==(const Decision&) const = default;
};

inline constexpr std::string_view APP_DIR_NAME = "LumdraPelarin";
extern const Week DEFAULT_WEEK;

double now_ts();  // seconds since the epoch, with fraction
std::filesystem::path app_dir();
std::filesystem::path cfg_path();
Config default_cfg();
Config load_cfg();
void save_cfg(const Config& cfg);
PasswordRecord hash_pw(std::string_view password);
bool check_pw(const Config& cfg, std::optional<std::string_view> password);
bool in_slots(const Config& cfg, const std::tm& local);
Decision decide(const Config& cfg, double now = now_ts());
bool clean_override(Config& cfg, double now = now_ts());

}  // namespace pl
