// The background guard: its loop and the heartbeat.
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

#include "pl_core/enforcement/command.h"
#include "pl_core/enforcement/seams.h"
#include "pl_core/os/os.h"
#include "pl_core/policy/config.h"
#include "pl_core/policy/usage.h"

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

std::pair<bool, std::optional<Heartbeat>> heartbeat();  // nullopt = the empty record
// The record as the guard writes it: one line, ", " and ": " between the parts.
std::string heartbeat_json(const Heartbeat& hb);

}  // namespace pl
