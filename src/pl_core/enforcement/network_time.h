// The time by the network: a question now and then to the computer's own time server
// (SNTP), and what the guard makes of the answer when the computer's clock disagrees, as
// it does after someone set it forward while the computer was off.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pl_core/policy/config.h"
#include "pl_core/policy/decision.h"

namespace pl {

inline constexpr std::uint16_t NTP_PORT = 123;
// Everything a question takes, the name's lookup included.
inline constexpr std::chrono::milliseconds NETWORK_TIME_WITHIN{2000};
// Seconds of the monotonic clock between two questions.
inline constexpr double NETWORK_TIME_EVERY = 3600;
// Seconds the computer's clock may be off the network time before it counts.
inline constexpr double CLOCK_OFF_LIMIT = 300;
inline constexpr std::string_view DEFAULT_TIME_SERVER = "time.windows.com";
// Where Windows' own time service keeps its servers (value NtpServer).
inline constexpr std::string_view W32TIME_PARAMETERS =
    "SYSTEM\\CurrentControlSet\\Services\\W32Time\\Parameters";

// An SNTP request (mode 3, version 4) whose transmit timestamp is `sent`.
std::string sntp_request(std::uint64_t sent);
// The server's transmit time, in epoch seconds, of a reply to the request that carried
// `sent`: nullopt unless it is a server's reply (mode 4) of version 3 or 4, from stratum 1
// to 15, without the leap indicator's alarm, with a transmit time and with our `sent` as
// its originate timestamp.
std::optional<double> sntp_reply_time(std::string_view reply, std::uint64_t sent);
// An NTP timestamp of epoch seconds, and back (the era of 2036 on included).
std::uint64_t ntp_stamp(double epoch);
double epoch_of(std::uint64_t stamp);

// The first host of the time service's NtpServer value ("time.windows.com,0x9
// pool.ntp.org,0x1"), else DEFAULT_TIME_SERVER.
std::string time_server_host(std::optional<std::string_view> ntp_server);

// Epoch seconds by host's clock at the moment this returns; nullopt when no reply passed
// the checks within `within`.
std::optional<double> ask_time_server(std::string_view host, std::uint16_t port = NTP_PORT,
                                      std::chrono::milliseconds within = NETWORK_TIME_WITHIN);
// The same of the computer's own time server.
std::optional<double> ask_network_time();

using NetworkTimeQuery = std::function<std::optional<double>()>;

// "1 天 3 小時", "2 小時 5 分鐘", "12 分鐘": the size of a gap between two clocks.
std::string clock_gap_text(double seconds);

// The decision at the local time, `here`, or, while the network time is known to differ
// from it, the stricter of the decisions at both for the same people signed in: a blocking
// one wins.
AccountDecision decide_at_both(const Config& cfg, const AccountDecision& here,
                               std::optional<double> network, const RuleUse& use,
                               const Sessions& who);

// What the guard knows of the network time, in memory only: the last answer, carried
// forward by the monotonic clock.
struct NetworkClock {
  std::optional<double> asked;   // the monotonic second of the last question
  std::optional<double> answer;  // the network time of the last answer ...
  double answered = 0;           // ... and the monotonic second it came
  bool differs = false;          // the local clock was off at the last look (and so told)
};

// One tick's look. Asks when `may_ask` and `every` seconds have passed since the last
// question; `steady` dates the answer. Gives the network time at the monotonic second
// `mono` while it is more than CLOCK_OFF_LIMIT from `now`, and the notice for the event
// log when the clocks have just come apart.
struct NetworkLook {
  std::optional<double> differing;
  std::optional<std::string> notice;
};
NetworkLook look_at_network_time(NetworkClock& c, double now, double mono, bool may_ask,
                                 double every, const NetworkTimeQuery& ask,
                                 const std::function<double()>& steady);

}  // namespace pl
