// The time by the network: the SNTP packets, the question to a server over real sockets,
// and what a clock that disagrees with it changes.
#include "pl_core/enforcement/network_time.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/local_clock.h"
#include "pl_core/policy/usage.h"
#include "support/udp_responder.h"

namespace pl {
namespace {

using test::local_ts;

// Monday 9 November 2026, 17:00 local time.
const double MONDAY_5PM = local_ts(2026, 11, 9, 17, 0);
// A fixed 24 hours. Starting from 17:00, a clock change of an hour on the way still leaves
// MONDAY_5PM + DAY on Tuesday.
constexpr double DAY = 86400;

// Reads eight bytes, highest first, the same order put writes. Without the std::uint8_t cast a
// byte of 0x80 or more could be sign-extended and overwrite the higher bits. The packet must reach
// at least at + 8, since nothing here checks it.
std::uint64_t stamp_at(std::string_view packet, std::size_t at) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < 8; ++i) v = v << 8 | std::uint8_t(packet[at + i]);
  return v;
}

// Shifts by 56 for the first byte and by 0 for the last, so the highest byte comes first. It
// overwrites in place and never lengthens the packet.
void put(std::string& packet, std::size_t at, std::uint64_t v) {
  for (std::size_t i = 0; i < 8; ++i) packet[at + i] = char(v >> (56 - 8 * i) & 0xff);
}

// A server's reply as a good one looks: no leap warning, version 4, server, stratum 2.
std::string reply_to(std::string_view request, double server_time) {
  std::string packet(48, '\0');
  // Leap, version and mode share this byte: 0 << 6 | 4 << 3 | 4 is 0x24. A request has mode 3
  // instead, which makes 0x23.
  packet[0] = char(0 << 6 | 4 << 3 | 4);
  packet[1] = 2;
  // Echoes the stamp the request carries at byte 40. sntp_reply_time compares this copy with the
  // stamp that was sent, which ties a reply to its question.
  put(packet, 24, stamp_at(request, 40));
  put(packet, 32, ntp_stamp(server_time));
  put(packet, 40, ntp_stamp(server_time));
  return packet;
}

TEST(SntpPacket, TheRequestIsAVersion4ClientCarryingItsStamp) {
  const std::uint64_t sent = 0xE8E1A2B3'01234567;
  const std::string request = sntp_request(sent);
  ASSERT_EQ(request.size(), 48u);
  EXPECT_EQ(std::uint8_t(request[0]), 0x23);
  EXPECT_EQ(stamp_at(request, 40), sent);
  EXPECT_EQ(request.substr(1, 39), std::string(39, '\0'));
}

// NTP counts from 1900, 2208988800 seconds before 1970, in 32 bits. 2208988800 + 2085978496 is
// exactly 2^32, so the seconds wrap to 0 there, and epoch_of has to place small stamps after the
// wrap.
TEST(SntpPacket, TimestampsCrossTheEraOf2036) {
  EXPECT_EQ(ntp_stamp(0), std::uint64_t(2208988800) << 32);
  EXPECT_EQ(ntp_stamp(0.5), std::uint64_t(2208988800) << 32 | 0x80000000);
  // 7 February 2036, 06:28:16 UTC: the seconds start again at 0.
  EXPECT_EQ(ntp_stamp(2085978496), 0u);
  // The fractions are quarters and halves, which 32 fraction bits hold exactly, so the round trip
  // loses nothing. The two middle values lie on either side of the wrap.
  for (const double t : {0.25, 1798761600.5, 2085978495.0, 2085978496.0, 2524608000.75})
    EXPECT_DOUBLE_EQ(epoch_of(ntp_stamp(t)), t) << t;
}

TEST(SntpPacket, OnlyAServersTrueAnswerToOurRequestIsTaken) {
  // MONDAY_5PM is a whole second, so the low bits give the stamp a fraction of its own. Its lowest
  // bit is 0, so sent + 1 in the table differs in that bit alone, and the comparison has to cover
  // all 64 bits.
  const std::uint64_t sent = ntp_stamp(MONDAY_5PM) | 0x5a5a;
  const std::string good = reply_to(sntp_request(sent), MONDAY_5PM + DAY);
  EXPECT_DOUBLE_EQ(*sntp_reply_time(good, sent), MONDAY_5PM + DAY);
  // Changes one byte in a copy of the good reply, so a refused case can be put down to that byte;
  // stamped does the same for one eight-byte field.
  const auto with = [&](std::size_t at, std::uint8_t byte) {
    std::string p = good;
    p[at] = char(byte);
    return p;
  };
  const auto stamped = [&](std::size_t at, std::uint64_t v) {
    std::string p = good;
    put(p, at, v);
    return p;
  };
  struct Case {
    const char* name;
    std::string reply;
    bool taken;
  };
  const Case cases[] = {
      {"version 3", with(0, 0 << 6 | 3 << 3 | 4), true},
      {"a leap second ahead", with(0, 1 << 6 | 4 << 3 | 4), true},
      {"stratum 15", with(1, 15), true},
      {"with a key and digest after it", good + std::string(20, '\x7f'), true},
      {"too short", good.substr(0, 47), false},
      {"empty", "", false},
      {"a clock that is not set (leap 3)", with(0, 3 << 6 | 4 << 3 | 4), false},
      {"version 2", with(0, 0 << 6 | 2 << 3 | 4), false},
      {"version 5", with(0, 0 << 6 | 5 << 3 | 4), false},
      {"a client's packet (mode 3)", with(0, 0 << 6 | 4 << 3 | 3), false},
      {"a broadcast (mode 5)", with(0, 0 << 6 | 4 << 3 | 5), false},
      {"a symmetric peer (mode 1)", with(0, 0 << 6 | 4 << 3 | 1), false},
      {"a refusal (stratum 0)", with(1, 0), false},
      {"stratum 16", with(1, 16), false},
      {"no transmit time", stamped(40, 0), false},
      {"another request's stamp", stamped(24, sent + 1), false},
      {"no stamp of ours", stamped(24, 0), false},
      {"our request sent back", sntp_request(sent), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sntp_reply_time(c.reply, sent).has_value(), c.taken) << c.name;
}

// Only the first entry counts. When its host part is empty, as in ",0x9 second,0x1", the answer is
// the default and not the second entry. The colons of an IPv6 address stay.
TEST(TimeServerHost, IsTheFirstOfTheTimeServicesListWithoutItsFlags) {
  const std::pair<std::optional<std::string_view>, std::string> cases[] = {
      {"time.windows.com,0x9", "time.windows.com"},
      {"tock.example.net,0x1 tick.example.net,0x1", "tock.example.net"},
      {"  192.0.2.123,0x8\tother,0x1", "192.0.2.123"},
      {"ntp.example.org", "ntp.example.org"},
      {"fe80::1,0x9", "fe80::1"},
      {"", "time.windows.com"},
      {"   ", "time.windows.com"},
      {",0x9 second,0x1", "time.windows.com"},
      {std::nullopt, "time.windows.com"},
  };
  for (const auto& [value, host] : cases)
    EXPECT_EQ(time_server_host(value), host) << value.value_or("(none)");
}

// The sign is dropped and smaller units are cut off, not rounded: a day, 3 hours and 40 minutes
// gives "1 天 3 小時". A second unit of zero is left out, so 3 days and 30 seconds gives "3 天".
TEST(ClockGapText, SaysTheTwoLargestUnits) {
  const std::pair<double, const char*> cases[] = {
      {301, "5 分鐘"},
      {-12 * 60 - 20, "12 分鐘"},
      {3600, "1 小時"},
      {2 * 3600 + 5 * 60, "2 小時 5 分鐘"},
      {DAY, "1 天"},
      {DAY + 3 * 3600 + 40 * 60, "1 天 3 小時"},
      {-(3 * DAY + 30), "3 天"},
      {400 * DAY + 7200, "400 天 2 小時"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(clock_gap_text(seconds), text) << seconds;
}

// Open on Monday only, all day; a two-hour limit on Tuesday.
Config monday_only() {
  Config cfg = default_cfg();
  cfg.enabled = true;
  // Emptying the week first shuts every day that is not set below. Index 0 is Monday and 1 is
  // Tuesday, both open from minute 0 to 1440, so Tuesday is held only by its 120 minutes and
  // Wednesday is shut.
  cfg.week = {};
  cfg.week[0] = {{0, 1440}};
  cfg.week[1] = {{0, 1440}};
  cfg.daily_minutes[1] = 120;
  return cfg;
}

TEST(DecideAtBoth, EitherTimeThatBlocksWins) {
  const Decision allow{false, Reason::schedule_allow};
  const Decision outside{true, Reason::schedule_block};
  const Decision spent{true, Reason::allowance_used};
  const double tuesday = MONDAY_5PM + DAY, wednesday = MONDAY_5PM + 2 * DAY;
  // Exactly the limit, 120 minutes in seconds, booked on Tuesday's date. The local Monday has no
  // use against it, so only the network time can lead to the spent decision.
  const Usage tuesday_used{{{wall_minute(local_time(tuesday)).date, 120 * 60.0}}};
  Config held = monday_only();
  // The allow ends ten minutes after MONDAY_5PM. Wednesday is past that end, so the shut day wins;
  // the Friday three days and a minute earlier is before it, so the allow opens a day the week
  // keeps shut.
  held.override = Override{"allow", MONDAY_5PM + 600};
  struct Case {
    const char* name;
    Config cfg;
    double local;
    std::optional<double> network;
    Usage use;
    Decision expected;
  };
  const Case cases[] = {
      {"no network time", monday_only(), MONDAY_5PM, std::nullopt, {}, allow},
      {"both open", monday_only(), MONDAY_5PM, tuesday, {}, allow},
      {"a clock set forward into an open day", monday_only(), MONDAY_5PM, wednesday, {}, outside},
      {"an answer from an open day opens nothing",
       monday_only(),
       wednesday,
       MONDAY_5PM,
       {},
       outside},
      {"the true day's time is used up", monday_only(), MONDAY_5PM, tuesday, tuesday_used, spent},
      {"a parent's allow by the local clock", held, MONDAY_5PM, wednesday, {}, outside},
      {"a parent's allow at both times",
       held,
       MONDAY_5PM,
       MONDAY_5PM - 3 * DAY - 60,
       {},
       {false, Reason::temp_allow}},
  };
  // The decision for the local time is worked out first and handed in; without a network time it
  // must come back unchanged.
  for (const Case& c : cases)
    EXPECT_EQ(decide_at_both(c.cfg, {decide(c.cfg, c.local, c.use)}, c.network, {c.use},
                             std::vector<SignedIn>{})
                  .decision,
              c.expected)
        << c.name;
}

// On Wednesday the general week is shut, so an allow there has to come from the account's own
// rules: the child's open week or the parent's free kind. The second part of an expected result
// names the account that decided and is left out where none did.
TEST(DecideAtBoth, ForWhoIsSignedInTheirOwnRulesAtEitherTime) {
  const std::string parent = "S-1-5-21-0-0-0-1000", child = "S-1-5-21-0-0-0-1001",
                    small = "S-1-5-21-0-0-0-1002";
  Config cfg = monday_only();
  cfg.accounts.rules[parent] = {.name = "媽媽", .kind = AccountKind::free};
  AccountRules every_day{.name = "大寶"};
  every_day.week.fill({{0, 1440}});
  cfg.accounts.rules[child] = every_day;
  AccountRules mondays{.name = "小寶"};
  mondays.week[0] = {{0, 1440}};
  cfg.accounts.rules[small] = mondays;
  const double wednesday = MONDAY_5PM + 2 * DAY;
  const Decision allow{false, Reason::schedule_allow}, outside{true, Reason::schedule_block};
  struct Case {
    const char* name;
    Sessions who;
    AccountDecision expected;
  };
  const std::vector<Case> cases = {
      {"a week of its own open at both", std::vector<SignedIn>{{child, "大寶"}}, {allow, child}},
      {"a week of its own shut at the network time",
       std::vector<SignedIn>{{small, "小寶"}},
       {outside, small}},
      {"the free parent",
       std::vector<SignedIn>{{parent, "媽媽"}},
       {{false, Reason::free_account}, parent}},
      {"nobody: the general week", std::vector<SignedIn>{}, {outside}},
      {"the sessions unread: every rule that limits", std::nullopt, {outside}},
  };
  for (const Case& c : cases) {
    // Every case is open by the local clock, so a block in the next check can only come from the
    // network time.
    const AccountDecision here = decide(cfg, MONDAY_5PM, RuleUse{}, c.who);
    EXPECT_FALSE(here.decision.block) << c.name;
    EXPECT_EQ(decide_at_both(cfg, here, wednesday, RuleUse{}, c.who), c.expected) << c.name;
  }
}

TEST(CountUse, WhileTheClocksDifferCountsOnBothDates) {
  const std::int64_t monday = wall_minute(local_time(MONDAY_5PM)).date;
  const auto yes = [] { return Counted{.general = true}; };
  UsageMeter m{.use = {Usage{{{monday - 20, 5}, {monday - 5, 7}}}},
               .last = 0,
               .held = Reason::schedule_allow};
  // The clock set twenty days on: the true day and the ones before it stay.
  count_use(m, 10, MONDAY_5PM + 20 * DAY, yes, {}, MONDAY_5PM);
  // The same ten seconds are booked on Monday and on the local date twenty days on. The entry 20
  // days before Monday is gone, but the one 5 days before stays, although it is 25 days behind the
  // local date.
  EXPECT_EQ(m.use.general, (Usage{{{monday - 5, 7}, {monday, 10}, {monday + 20, 10}}}));
  // Within a day's difference on the same date: counted once.
  count_use(m, 20, MONDAY_5PM + 400, yes, {}, MONDAY_5PM);
  // Ten more seconds on the one shared date make 20; booking them once for each clock would give
  // 30.
  EXPECT_DOUBLE_EQ(m.use.general.on(monday), 20);
}

TEST(LookAtNetworkTime, AsksWhenDueCarriesTheAnswerForwardAndTellsOnce) {
  // The local clock reads t0 + mono; the true time is `behind` that.
  const double t0 = MONDAY_5PM;
  NetworkClock c;
  std::vector<double> asked_at;
  std::optional<double> behind;  // none: no answer
  double steady = 0;
  // Notes the steady time of each question, so the end of the test can check when the server was
  // asked and not only what came back.
  const NetworkTimeQuery ask = [&]() -> std::optional<double> {
    asked_at.push_back(steady);
    return behind ? std::optional(t0 + steady + *behind) : std::nullopt;
  };
  // steady is set before the call, so the time passed in and the clock read through the callback
  // agree and a question seems to take no time.
  const auto look = [&](double now, double mono, bool may_ask) {
    steady = mono;
    return look_at_network_time(c, now, mono, may_ask, 3600, ask, [&] { return steady; });
  };
  // No answer: nothing known.
  NetworkLook l = look(t0, 0, true);
  EXPECT_FALSE(l.differing);
  EXPECT_FALSE(l.notice);
  // Not due again before the hour, nor while the rule is in force.
  behind = -DAY - 3 * 3600;
  EXPECT_FALSE(look(t0 + 10, 10, true).differing);
  EXPECT_FALSE(look(t0 + 3600, 3600, false).differing);
  l = look(t0 + 3610, 3610, true);
  ASSERT_TRUE(l.differing);
  // differing holds the network time itself, not the gap. The gap of 97200 seconds appears in the
  // notice as 1 day 3 hours.
  EXPECT_DOUBLE_EQ(*l.differing, t0 + 3610 - DAY - 3 * 3600);
  EXPECT_EQ(l.notice, "⚠ 電腦的時間跟網路時間差了 1 天 3 小時");
  // Carried forward while the rule is in force, without a word more.
  l = look(t0 + 7300, 7300, false);
  // The answer from 3610 is moved on by the 3690 steady seconds since then. An hour has passed,
  // but may_ask is false, so no new question goes out.
  EXPECT_DOUBLE_EQ(*l.differing, t0 + 7300 - DAY - 3 * 3600);
  EXPECT_FALSE(l.notice);
  // The parent sets the clock right: they agree, and a new gap is told again.
  EXPECT_FALSE(look(t0 + 7310 - DAY - 3 * 3600 + 120, 7310, false).differing);
  // Being 120 seconds apart counted as agreement in the look before. That ended the first gap, so
  // the same gap coming back gives a notice again.
  EXPECT_EQ(look(t0 + 7320, 7320, false).notice, "⚠ 電腦的時間跟網路時間差了 1 天 3 小時");
  // A later question without answer keeps what is known.
  behind.reset();
  EXPECT_TRUE(look(t0 + 7320, 7320, true).differing);
  // Three questions in all. The looks at 10, too early, and at 3600, 7300 and 7310, not allowed to
  // ask, sent none.
  EXPECT_EQ(asked_at, (std::vector<double>{0, 3610, 7320}));
}

TEST(LookAtNetworkTime, AQuestionThatThrowsIsNoAnswer) {
  NetworkClock c;
  const NetworkTimeQuery ask = []() -> std::optional<double> { throw std::runtime_error("x"); };
  const NetworkLook l = look_at_network_time(c, MONDAY_5PM, 0, true, 3600, ask, [] { return 0.0; });
  EXPECT_FALSE(l.differing);
  // The failed question is still recorded as asked at 0, so it counts towards the wait for the
  // next one.
  EXPECT_EQ(c.asked, 0.0);
}

// ---- Over real sockets, against a server on this computer

std::vector<test::UdpSend> answering(double offset, std::string_view request) {
  // The clock is read at each request, so the offset holds however long the responder has been
  // running.
  return {{reply_to(request, now_ts() + offset)}};
}

TEST(AskTimeServer, TakesTheServersAnswerAndPassesOverWhatFailsTheChecks) {
  test::UdpResponder good([](std::string_view r) { return answering(3 * DAY, r); });
  const std::optional<double> t = ask_time_server("127.0.0.1", good.port());
  ASSERT_TRUE(t);
  EXPECT_NEAR(*t, now_ts() + 3 * DAY, 2);

  // A forged packet first, and one from another port: the true answer after them counts.
  test::UdpResponder noisy([](std::string_view r) {
    std::string forged = reply_to(r, now_ts() - DAY);
    // Flips a bit in the echoed stamp, so this reply no longer matches the question. The true flag
    // in the second packet sends it from another port.
    forged[24] ^= 1;
    return std::vector<test::UdpSend>{
        {forged}, {reply_to(r, now_ts() - 2 * DAY), true}, {reply_to(r, now_ts() + 60)}};
  });
  const std::optional<double> n = ask_time_server("127.0.0.1", noisy.port());
  ASSERT_TRUE(n);
  EXPECT_NEAR(*n, now_ts() + 60, 2);
  // One request for three packets: after a packet it rejects, ask_time_server goes on waiting for
  // the same question's answer and does not ask again.
  EXPECT_EQ(noisy.requests(), 1);

  // By name, through the lookup.
  EXPECT_TRUE(ask_time_server("localhost", good.port()));
}

TEST(AskTimeServer, NoValidAnswerInTimeIsNone) {
  struct Case {
    const char* name;
    test::UdpResponder::Answer answer;
  };
  const Case cases[] = {
      {"silent", [](std::string_view) { return std::vector<test::UdpSend>{}; }},
      {"only another port answers",
       [](std::string_view r) {
         return std::vector<test::UdpSend>{{reply_to(r, now_ts()), true}};
       }},
      {"a clock that is not set",
       [](std::string_view r) {
         std::string p = reply_to(r, now_ts());
         // Leap 3 is the only thing wrong here; the stamp is echoed and the time is right.
         p[0] = char(3 << 6 | 4 << 3 | 4);
         return std::vector<test::UdpSend>{{p}};
       }},
  };
  for (const Case& c : cases) {
    test::UdpResponder server(c.answer);
    EXPECT_FALSE(ask_time_server("127.0.0.1", server.port(), std::chrono::milliseconds(300)))
        << c.name;
    // Shows that the question did arrive, so the missing result comes from the answer, and that it
    // was not repeated within the 300 milliseconds.
    EXPECT_EQ(server.requests(), 1) << c.name;
  }
  // Nobody listens there any more.
  std::uint16_t gone = 0;
  {
    // This server lives only long enough to lend a port number that was free a moment ago.
    test::UdpResponder server([](std::string_view) { return std::vector<test::UdpSend>{}; });
    gone = server.port();
  }
  EXPECT_FALSE(ask_time_server("127.0.0.1", gone, std::chrono::milliseconds(300)));
  // The .invalid ending is reserved and never resolves, so this covers a failed lookup, which must
  // give no value rather than throw.
  EXPECT_FALSE(ask_time_server("no-such-host.invalid", NTP_PORT, std::chrono::milliseconds(300)));
}

}  // namespace
}  // namespace pl
