// The background guard: its loop, the event log and the heartbeat.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pl_core/command.h"
#include "pl_core/config.h"
#include "pl_core/os/os.h"
#include "pl_core/seams.h"
#include "pl_core/usage.h"

namespace pl {

inline constexpr int TICK = 10;
inline constexpr int HEARTBEAT_STALE = 45;
inline constexpr std::string_view MUTEX_NAME = "Global\\LumdraPelarinEnforcer";
// The longest the guard waits for a lock that the panel holds: no lock may stop enforcing.
inline constexpr std::chrono::milliseconds GUARD_LOCK_WAIT{3000};

// An event with a timed wait; lets a caller end a running loop between ticks.
class StopSignal {
 public:
  void set();
  bool wait(double seconds);  // true when set

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool set_ = false;
};

int enforce_loop(StopSignal* stop = nullptr, std::optional<std::uint64_t> ticks = std::nullopt,
                 const CommandRunner& run = run_cmd);

// Seconds of a monotonic clock.
double steady_seconds();

// Seconds that a message to the child stays on the screen unless it is closed.
inline constexpr int CHILD_MESSAGE_SECONDS = 60;

// The loop with the rest of the system given: enforce_loop(stop, ticks, run) takes its
// runner's record.
int enforce_loop(StopSignal* stop, std::optional<std::uint64_t> ticks, const CommandRunner& run,
                 const Seams& seams);

struct Heartbeat {
  double ts = 0;
  bool blocked = false;
  std::string reason;
  std::int64_t pid = 0;
  bool operator==(const Heartbeat&) const = default;
};

// Replaces one of the guard's own files in the data folder at once; throws Error
// "無法寫入 <path>：<why>".
void write_guard_file(const std::filesystem::path& target, std::string_view bytes);

std::filesystem::path heartbeat_path();
std::filesystem::path log_path();
void write_log(std::string_view msg);
std::vector<std::string> read_log(int n = 40);
// Both generations, the rotated log.txt.1 first: every line the event log still holds.
std::vector<std::string> read_whole_log();
std::pair<bool, std::optional<Heartbeat>> heartbeat();  // nullopt = the empty record
// The record as the guard writes it: one line, ", " and ": " between the parts.
std::string _heartbeat_json(const Heartbeat& hb);

}  // namespace pl
