#include "pl_core/enforcement/network_time.h"

#include <array>
#include <cmath>

#include "pl_core/os/os.h"

namespace pl {

namespace {

constexpr std::size_t PACKET = 48;
constexpr std::size_t ORIGINATE = 24, TRANSMIT = 40;
// Seconds from 1900 (the first NTP era) to 1970.
constexpr double NTP_TO_UNIX = 2208988800.0;
constexpr double ERA = 4294967296.0;

std::uint64_t read_stamp(std::string_view bytes, std::size_t at) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < 8; ++i) v = v << 8 | std::uint8_t(bytes[at + i]);
  return v;
}

void put_stamp(std::string& bytes, std::size_t at, std::uint64_t v) {
  for (std::size_t i = 0; i < 8; ++i) bytes[at + i] = char(v >> (56 - 8 * i) & 0xff);
}

}  // namespace

std::uint64_t ntp_stamp(double epoch) {
  const double seconds = std::floor(epoch);
  const auto whole = std::uint64_t(std::fmod(seconds + NTP_TO_UNIX, ERA));
  const auto fraction = std::uint64_t((epoch - seconds) * ERA);
  return whole << 32 | (fraction & 0xffffffff);
}

double epoch_of(std::uint64_t stamp) {
  const double whole = double(stamp >> 32);
  // Seconds with the top bit clear lie in the era that began in 2036.
  const double era = stamp >> 63 ? 0 : ERA;
  return whole + era - NTP_TO_UNIX + double(stamp & 0xffffffff) / ERA;
}

std::string sntp_request(std::uint64_t sent) {
  std::string packet(PACKET, '\0');
  packet[0] = char(0 << 6 | 4 << 3 | 3);  // no leap warning, version 4, client
  put_stamp(packet, TRANSMIT, sent);
  return packet;
}

std::optional<double> sntp_reply_time(std::string_view reply, std::uint64_t sent) {
  if (reply.size() < PACKET) return std::nullopt;
  const auto first = std::uint8_t(reply[0]);
  const int leap = first >> 6, version = first >> 3 & 7, mode = first & 7;
  const auto stratum = std::uint8_t(reply[1]);
  const std::uint64_t transmit = read_stamp(reply, TRANSMIT);
  // Leap indicator 3 is a server whose clock is not set; stratum 0 a refusal.
  if (leap == 3 || (version != 3 && version != 4) || mode != 4 || stratum < 1 || stratum > 15 ||
      transmit == 0 || read_stamp(reply, ORIGINATE) != sent)
    return std::nullopt;
  return epoch_of(transmit);
}

std::string time_server_host(std::optional<std::string_view> ntp_server) {
  const std::string_view value = ntp_server.value_or("");
  const std::size_t from = value.find_first_not_of(" \t");
  if (from == std::string_view::npos) return std::string(DEFAULT_TIME_SERVER);
  const std::string_view first = value.substr(from, value.find_first_of(" \t", from) - from);
  const std::string_view host = first.substr(0, first.find(','));
  return host.empty() ? std::string(DEFAULT_TIME_SERVER) : std::string(host);
}

std::optional<double> ask_time_server(std::string_view host, std::uint16_t port,
                                      std::chrono::milliseconds within) {
  try {
    // The fraction's low bits are chance, so that nobody who did not see the request can
    // answer it.
    std::array<std::uint8_t, 4> chance{};
    os::random_bytes(chance);
    const std::uint64_t sent = (ntp_stamp(now_ts()) & ~std::uint64_t(0xffffffff)) |
                               std::uint64_t(chance[0]) << 24 | std::uint64_t(chance[1]) << 16 |
                               std::uint64_t(chance[2]) << 8 | chance[3];
    const std::optional<os::UdpReply> reply = os::udp_exchange(
        host, port, sntp_request(sent), within,
        [&](std::string_view bytes) { return bool(sntp_reply_time(bytes, sent)); });
    if (!reply) return std::nullopt;
    // The reply left the server half the round trip ago.
    return *sntp_reply_time(reply->bytes, sent) + reply->round_trip / 2;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<double> ask_network_time() {
  const std::optional<std::string> servers = os::read_hklm_text(W32TIME_PARAMETERS, "NtpServer");
  return ask_time_server(time_server_host(servers));
}

std::string clock_gap_text(double seconds) {
  const long long minutes = std::llround(std::fabs(seconds) / 60);
  const long long days = minutes / 1440, hours = minutes % 1440 / 60, rest = minutes % 60;
  std::string text;
  const auto add = [&text](long long n, std::string_view unit) {
    if (!text.empty()) text += ' ';
    text += std::to_string(n);
    text += ' ';
    text += unit;
  };
  // The largest unit, and the next one unless it is nought.
  if (days > 0) {
    add(days, "天");
    if (hours > 0) add(hours, "小時");
  } else if (hours > 0) {
    add(hours, "小時");
    if (rest > 0) add(rest, "分鐘");
  } else {
    add(rest, "分鐘");
  }
  return text;
}

AccountDecision decide_at_both(const Config& cfg, const AccountDecision& here,
                               std::optional<double> network, const RuleUse& use,
                               const Sessions& who) {
  if (here.decision.block || !network) return here;
  AccountDecision there = decide(cfg, *network, use, who);
  return there.decision.block ? there : here;
}

NetworkLook look_at_network_time(NetworkClock& c, double now, double mono, bool may_ask,
                                 double every, const NetworkTimeQuery& ask,
                                 const std::function<double()>& steady) {
  if (may_ask && (!c.asked || mono - *c.asked >= every)) {
    c.asked = mono;
    std::optional<double> answer;
    try {
      answer = ask();
    } catch (...) {
      // A question that fails is no answer.
    }
    if (answer) {
      c.answer = answer;
      c.answered = steady();
    }
  }
  NetworkLook look;
  if (!c.answer) return look;
  const double network = *c.answer + (mono - c.answered);
  const bool differs = std::fabs(now - network) > CLOCK_OFF_LIMIT;
  if (differs) look.differing = network;
  if (differs && !c.differs)
    look.notice = "⚠ 電腦的時間跟網路時間差了 " + clock_gap_text(now - network);
  c.differs = differs;
  return look;
}

}  // namespace pl
