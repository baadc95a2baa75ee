// Local time in the zone recorded at enabling, whatever zone the system is in: natively
// from the zoneinfo files, in the Windows runner from Wine's own zone table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/local_clock.h"
#include "pl_core/enforcement/child_notice.h"
#include "pl_core/enforcement/event_log.h"
#include "pl_core/paths.h"
#include "pl_core/policy/config.h"
#include "pl_core/policy/notices.h"
#include "pl_core/policy/sentence.h"
#include "pl_core/policy/usage.h"
#include "support/temp_program_data.h"

namespace pl {
namespace {

#ifdef _WIN32
// Windows looks zones up by its own key names, other systems by zoneinfo names. The tests use
// these constants so that the same expected local times hold on both.
constexpr const char* TOKYO = "Tokyo Standard Time";
constexpr const char* PACIFIC = "Pacific Standard Time";
// This key has daylight saving, which the January case for Sydney relies on.
constexpr const char* SYDNEY = "AUS Eastern Standard Time";
#else
constexpr const char* TOKYO = "Asia/Tokyo";
constexpr const char* PACIFIC = "America/Los_Angeles";
constexpr const char* SYDNEY = "Australia/Sydney";
#endif

// Builds the expected instants by plain arithmetic, without mktime or any zone, so a mistake in
// the conversions under test cannot cancel itself out. For 15 January 2026 12:00 it gives 20468 *
// 86400 + 43200 = 1768478400.
std::time_t utc(int y, int mo, int d, int h, int mi, int s = 0) {
  return std::time_t(days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s);
}

// "2026-01-15 21:00:00 Thu dst=0"
std::string fields(const std::tm& t) {
  char buf[64];
  // The weekday is printed as a number counted from Sunday as 0, so a Thursday reads wday=4. A
  // negative tm_isdst, meaning unknown, is printed as 0 like standard time.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d wday=%d dst=%d", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_wday, t.tm_isdst > 0);
  return buf;
}

// Uses EXPECT because the ASSERT macros cannot be used in a function that returns a value. The
// caller goes on with a zone that was not found, which converts like the system's zone, so later
// failures in that test may only follow from this one.
os::TimeZone zone(const char* key) {
  os::TimeZone z{key};
  EXPECT_TRUE(z.found()) << key << " is not in this system's zone table";
  return z;
}

// The system's zone here, so that each test runs with the system somewhere else.
// On Windows local time is Windows' own zone, which TZ does not move; those tests check
// the recorded zone only.
struct RecordedZone : ::testing::Test {
  // The test framework builds a new fixture for each test, so the zone is set before the test body
  // runs. New York differs from all three recorded zones: code that ignored the recorded zone
  // would read 12:00 UTC on 15 January as 07:00 instead of 21:00 in Tokyo.
  test::ScopedTimeZone system{"America/New_York"};
};

TEST_F(RecordedZone, ConvertsByTheTablesRulesDaylightSavingIncluded) {
  // Looked up once each: walking Wine's table takes a while.
  const os::TimeZone tokyo = zone(TOKYO), pacific = zone(PACIFIC), sydney = zone(SYDNEY);
  // Points at the zones looked up above, which outlive the table, so no case needs a lookup of its
  // own.
  struct Case {
    const os::TimeZone* zone;
    std::time_t at;
    const char* local;
  };
  // The times on either side of a change are one second apart in UTC. In November 08:59:59 UTC is
  // 01:59:59 and 09:00:00 UTC is 01:00:00 again, so that hour comes twice and only the dst field
  // tells the two apart.
  const std::vector<Case> cases = {
      {&tokyo, utc(2026, 1, 15, 12, 0), "2026-01-15 21:00:00 wday=4 dst=0"},
      {&tokyo, utc(2026, 7, 1, 15, 30, 59), "2026-07-02 00:30:59 wday=4 dst=0"},
      {&pacific, utc(2026, 1, 15, 12, 0), "2026-01-15 04:00:00 wday=4 dst=0"},
      {&pacific, utc(2026, 7, 1, 12, 0), "2026-07-01 05:00:00 wday=3 dst=1"},
      // Spring forward at 2:00, fall back at 2:00, to the second.
      {&pacific, utc(2026, 3, 8, 9, 59, 59), "2026-03-08 01:59:59 wday=0 dst=0"},
      {&pacific, utc(2026, 3, 8, 10, 0), "2026-03-08 03:00:00 wday=0 dst=1"},
      {&pacific, utc(2026, 11, 1, 8, 59, 59), "2026-11-01 01:59:59 wday=0 dst=1"},
      {&pacific, utc(2026, 11, 1, 9, 0), "2026-11-01 01:00:00 wday=0 dst=0"},
      // The UTC year and the local one differ for some hours.
      {&pacific, utc(2027, 1, 1, 5, 0), "2026-12-31 21:00:00 wday=4 dst=0"},
      // Summer in the south is daylight saving in January.
      {&sydney, utc(2026, 1, 15, 12, 0), "2026-01-15 23:00:00 wday=4 dst=1"},
      {&sydney, utc(2026, 7, 1, 12, 0), "2026-07-01 22:00:00 wday=3 dst=0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fields(os::local_tm(c.at, *c.zone)), c.local) << c.zone->key() << " at " << c.at;
}

TEST_F(RecordedZone, LocalTimesGoBackToTheSameSecond) {
  const os::TimeZone pacific = zone(PACIFIC);
  // The reverse of the conversion above: 05:00 on 1 July is daylight time, seven hours behind UTC,
  // and so gives 12:00 UTC. The January case below is eight hours behind. The times chosen here
  // each occur exactly once, so there is a single right answer.
  EXPECT_EQ(local_epoch(2026, 7, 1, 5, 0, 0, pacific), double(utc(2026, 7, 1, 12, 0)));
  EXPECT_EQ(local_epoch(2026, 1, 15, 4, 0, 0, pacific), double(utc(2026, 1, 15, 12, 0)));
  // The first second after the skipped hour, at the very instant the clocks go forward.
  EXPECT_EQ(local_epoch(2026, 3, 8, 3, 0, 0, pacific), double(utc(2026, 3, 8, 10, 0)));
  // Normalised as mktime does: seven days before 1 July.
  EXPECT_EQ(local_epoch(2026, 7, 1 - 7, 5, 0, 0, pacific), double(utc(2026, 6, 24, 12, 0)));
  const os::TimeZone tokyo = zone(TOKYO);
  EXPECT_EQ(local_epoch(2026, 1, 15, 21, 0, 0, tokyo), double(utc(2026, 1, 15, 12, 0)));
}

TEST_F(RecordedZone, TheScanAgreesWithTheZoneAcrossItsChanges) {
  const os::TimeZone pacific = zone(PACIFIC);
  // One scan object serves the whole loop with rising times, so anything it carries over from one
  // call to the next is tested across both changes of the year.
  LocalMinutes scan(pacific);
  // The range takes in the changes of 8 March and 1 November. A step of 1997 seconds, 33 minutes
  // 17 seconds, puts a sample in every hour and moves the second within the minute each time.
  for (std::time_t t = utc(2026, 3, 1, 0, 0); t < utc(2026, 11, 8, 0, 0); t += 1997) {
    const WallMinute expected = wall_minute(os::local_tm(t, pacific));
    // ASSERT stops at the first mismatch; with nearly eleven thousand samples, EXPECT could flood
    // the output.
    ASSERT_EQ(scan.at(t), expected) << "at " << t;
  }
}

TEST_F(RecordedZone, AKeyTheTableLacksIsTheSystemsZone) {
  const os::TimeZone none{"Mars Standard Time"};
  EXPECT_FALSE(none.found());
  // The key is kept although the lookup failed, so it can still be written back to the file
  // unchanged.
  EXPECT_EQ(none.key(), "Mars Standard Time");
  const std::time_t t = utc(2026, 7, 1, 12, 0);
  // Both overloads must agree here: with a zone that was not found, the conversion is the one for
  // the system's zone.
  EXPECT_EQ(fields(os::local_tm(t, none)), fields(os::local_tm(t)));
  EXPECT_EQ(os::time_zone(none), os::time_zone());
}

TEST_F(RecordedZone, TheReadingNamesTheZoneAndItsOffsetNow) {
  const os::ZoneReading tokyo = os::time_zone(zone(TOKYO));
  EXPECT_EQ(tokyo.key, TOKYO);
  // The offset is in minutes and positive east of Greenwich, so nine hours ahead is 540.
  EXPECT_EQ(tokyo.offset_minutes, 9 * 60);
  EXPECT_FALSE(tokyo.name.empty());
}

// ---- the file

Config with_zone(const char* key) {
  // Unlike zone(), this does not check that the key is in the table, so a missing key shows up
  // only in what the test goes on to compare.
  Config cfg = default_cfg();
  cfg.enabled = true;
  cfg.zone = os::TimeZone{key};
  return cfg;
}

TEST_F(RecordedZone, AFileWithoutAZoneLoadsAndSavesByteForByte) {
  test::TempProgramData data;
  // The exact layout the writer has to reproduce: CRLF line ends, one space of indent per level
  // and no line end after the last brace. A writer that put in an empty zone member would break
  // the comparison.
  const std::string before =
      "{\r\n \"v\": 1,\r\n \"enabled\": true,\r\n \"week\": [\r\n  [],\r\n  [],\r\n  [],\r\n"
      "  [],\r\n  [],\r\n  [],\r\n  [\r\n   [\r\n    0,\r\n    1440\r\n   ]\r\n  ]\r\n ],\r\n"
      " \"override\": null,\r\n \"pw\": null,\r\n \"daily_minutes\": [\r\n  null,\r\n  null,\r\n"
      "  null,\r\n  null,\r\n  null,\r\n  null,\r\n  90\r\n ],\r\n \"test_ranges\": [\r\n"
      "  \"203.0.113.0/24\"\r\n ]\r\n}";
  std::filesystem::create_directories(app_dir());
  test::write_bytes(cfg_path(), before);
  const Config cfg = load_cfg();
  EXPECT_FALSE(cfg.zone);
  save_cfg(cfg);
  EXPECT_EQ(test::read_bytes(cfg_path()), before);
}

TEST_F(RecordedZone, TheZoneIsWrittenAfterTheDailyLimitsAndBeforeTheTestRanges) {
  test::TempProgramData data;
  Config cfg = with_zone(TOKYO);
  // One limit is enough for the whole list to be written, with null for the other days. That is
  // why the text searched for below starts with the end of such a list.
  cfg.daily_minutes[0] = 60;
  cfg.test_ranges = std::vector<std::string>{"203.0.113.0/24"};
  save_cfg(cfg);
  const std::string text = test::read_bytes(cfg_path());
  // Searching for one unbroken piece of text proves that the three members are neighbours, which
  // separate searches would not.
  EXPECT_NE(text.find(std::string("  null\r\n ],\r\n \"zone\": \"") + TOKYO +
                      "\",\r\n \"test_ranges\": [\r\n"),
            std::string::npos)
      << text;
  const Config back = load_cfg();
  ASSERT_TRUE(back.zone);
  EXPECT_EQ(back.zone->key(), TOKYO);
  EXPECT_TRUE(back.zone->found());
  EXPECT_EQ(back, cfg);

  // Without any daily limit or test range those members are left out altogether, so the zone comes
  // straight after the password and closes the file.
  cfg.daily_minutes = {};
  cfg.test_ranges.reset();
  save_cfg(cfg);
  EXPECT_TRUE(test::read_bytes(cfg_path())
                  .ends_with(std::string(" \"pw\": null,\r\n \"zone\": \"") + TOKYO + "\"\r\n}"));
}

TEST_F(RecordedZone, AZoneThatIsNoKeyRecordsNoneAndAnUnknownKeyIsKept) {
  test::TempProgramData data;
  std::filesystem::create_directories(app_dir());
  // A number, null or a list is read as no recorded zone.
  for (const char* member : {"\"zone\": 9", "\"zone\": \"\"", "\"zone\": null", "\"zone\": [1]"}) {
    test::write_bytes(cfg_path(), std::string("{\"enabled\": true, ") + member + "}");
    EXPECT_FALSE(load_cfg().zone) << member;
  }
  // A string that the table lacks is different: it survives loading and saving, so a system
  // without that zone does not erase the setting.
  test::write_bytes(cfg_path(), "{\"enabled\": true, \"zone\": \"Mars Standard Time\"}");
  const Config cfg = load_cfg();
  ASSERT_TRUE(cfg.zone);
  EXPECT_FALSE(cfg.zone->found());
  save_cfg(cfg);
  EXPECT_NE(test::read_bytes(cfg_path()).find("\"zone\": \"Mars Standard Time\""),
            std::string::npos);
}

// ---- what goes by it: Thursday 15 January 2026, 21:00 in Tokyo, 07:00 in New York.

const double AT = double(utc(2026, 1, 15, 12, 0));

// Open only on Thursday from 20:30 to 22:00.
Config open_in_tokyo() {
  Config cfg = with_zone(TOKYO);
  for (DaySlots& day : cfg.week) day.clear();
  // Index 0 is Monday, so 3 is Thursday. Slots are in minutes after midnight: 1230 is 20:30 and
  // 1320 is 22:00, and 21:00 in Tokyo, minute 1260, lies inside.
  cfg.week[3] = {{1230, 1320}};
  return cfg;
}

TEST_F(RecordedZone, TheDecisionAndTheSentenceGoByIt) {
  const Config cfg = open_in_tokyo();
  EXPECT_EQ(decide(cfg, AT), (Decision{false, Reason::schedule_allow}));
  // The slot ends at 22:00 in Tokyo, one hour after AT.
  EXPECT_EQ(next_change(cfg, AT), std::int64_t(AT) + 3600);
  EXPECT_EQ(verdict(cfg, AT).text, "🟢 現在可以上網（今天 22:00 開始斷網）");
  EXPECT_EQ(when_text(AT + 86400, AT, *cfg.zone), "明天 21:00");
  Config off_hours = cfg;
  // The opposite check: this slot ends at 20:30, so 21:00 in Tokyo is blocked, although 07:00 in
  // New York would be inside it.
  off_hours.week[3] = {{0, 1230}};
  EXPECT_EQ(decide(off_hours, AT), (Decision{true, Reason::schedule_block}));

  // The system's zone alone would say otherwise.
  Config unrecorded = cfg;
  unrecorded.zone.reset();
  // On Windows the fixture does not move the system's zone, which may itself be nine hours ahead.
  // The decision would then be the same with or without the recorded zone.
  if (os::time_zone().offset_minutes != 9 * 60) {
    EXPECT_EQ(decide(unrecorded, AT), (Decision{true, Reason::schedule_block}));
  }
}

TEST_F(RecordedZone, TheChildsWarningNamesItsTime) {
  const Config cfg = open_in_tokyo();
  // 21:55 in Tokyo, five minutes before the slot ends. The warning has to name 22:00, where New
  // York's clock would give 08:00.
  const double now = AT + 55 * 60;
  const NoticeStep step = child_notice(cfg, now, ChildTold{{}, Reason::schedule_allow}, {}, {},
                                       outlook(cfg, now, {}, {}));
  ASSERT_TRUE(step.notice);
  EXPECT_EQ(step.notice->text, "再 5 分鐘（22:00）就要斷網了，記得先存檔。");
}

TEST_F(RecordedZone, UseCountsOnItsDate) {
  UsageMeter m;
  m.held = Reason::schedule_allow;
  const double late = AT + 4 * 3600;  // Friday 01:00 in Tokyo, still Thursday in New York
  const auto yes = [] { return Counted{.general = true}; };
  // The two calls differ only in the second argument, 100 and then 110. The first call adds
  // nothing and only gives the second a starting point, so 10 seconds are counted, under the date
  // that the unchanged third argument has in Tokyo.
  count_use(m, 100, late, yes, zone(TOKYO));
  count_use(m, 110, late, yes, zone(TOKYO));
  EXPECT_EQ(m.use.general.seconds,
            (std::map<std::int64_t, double>{{days_from_civil(2026, 1, 16), 10}}));
}

TEST_F(RecordedZone, TheLogIsStampedAndReadInIt) {
  test::TempProgramData data;
  // write_log is given no zone, so the configuration has to be saved first for the line to be
  // stamped in Tokyo time.
  save_cfg(open_in_tokyo());
  const os::TimeZone tokyo = zone(TOKYO);
  std::string before, line, after;
  const auto stamp = [&] {
    const std::tm t = local_time(now_ts(), tokyo);
    char buf[32];
    return std::string(buf, std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &t));
  };
  // Once both stamps agree, the line was written within that same minute. A repeated round writes
  // another line, and read_log(1) picks up the newest.
  do {  // a minute may turn between the two readings
    before = stamp();
    write_log("⚠ 測試");
    line = read_log(1).at(0);
    after = stamp();
  } while (before != after);
  // The first 16 characters are the date, hour and minute; the seconds are left out because they
  // may differ.
  EXPECT_EQ(line.substr(0, 16), before) << line;

  // Read in Tokyo time the first line falls exactly on AT, and the second is one second too old
  // for the week.
  const std::vector<std::string> lines = {"2026-01-15 21:00:00 ⚠ 時區",
                                          "2026-01-08 20:59:59 ⚠ 太早"};
  const std::vector<Notice> found = recent_notices(lines, AT, tokyo);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].at, AT);
  EXPECT_EQ(notice_text(found[0], tokyo), "1/15 21:00 時區");
}

}  // namespace
}  // namespace pl
