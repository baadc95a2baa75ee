/*
 * Drives the guard's loop with a fake command runner, a temporary data folder and, where time
 * matters, simulated clocks, then checks what it leaves behind: the order of firewall commands,
 * the log's lines, the heartbeat and the usage and configuration files. A test saves a
 * configuration, runs a bounded number of ticks and compares the results. The configuration has to
 * be on disk before the loop starts, as that is where the guard reads it. Within one test the log
 * and the recorded commands pile up over several runs unless they are cleared. The tests at the
 * end check the stop signal, the log file and the heartbeat's text by themselves.
 */
#include "pl_core/enforcement/guard.h"
#include "pl_core/enforcement/event_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "core/local_clock.h"
#include "pl_core/app_name.h"
#include "pl_core/enforcement/fake_run.h"
#include "pl_core/enforcement/memory_seams.h"
#include "pl_core/os/os.h"
#include "pl_core/paths.h"
#include "pl_core/utf8.h"
#include "support/temp_program_data.h"

namespace pl {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using test::read_bytes;
using test::write_bytes;

// Minutes 0 to 1440 (24 × 60) on all seven days, so a test on the real clock is inside a slot at
// whatever hour it runs.
Week whole_week() {
  Week w;
  for (DaySlots& d : w) d = {{0, 1440}};
  return w;
}

// Management switched on. Without an override the week decides, so managed(std::nullopt) allows at
// any time, while passing Week{}, which has no slots, blocks at any time.
Config managed(std::optional<Override> ov, Week week = whole_week()) {
  Config cfg = default_cfg();
  cfg.enabled = true;
  cfg.week = week;
  cfg.override = std::move(ov);
  return cfg;
}

// An until of 0 is a block without an end, not one that ran out long ago: the tests keep it over
// many ticks and it stays in force.
const Override BLOCK = {"block", 0};

// The firewall commands carry their action as the fourth word; a shorter call is named by its
// first. The call must not be empty, as front() on an empty vector is undefined.
std::string verb(const Args& call) {
  return call.size() > 3 ? call[3] : call.front();
}

// For the tests that give each case a FakeRun of its own; the fixture's verbs() reads only the
// fixture's fake.
std::vector<std::string> verbs_of(const std::vector<Args>& calls) {
  std::vector<std::string> out;
  for (const Args& call : calls) out.push_back(verb(call));
  return out;
}

// googletest builds a new fixture for each test, so data folder and fake start out empty. Tests
// that loop over cases put a further TempProgramData inside the loop, so that no case finds the
// log or the heartbeat of the one before.
struct GuardTest : testing::Test {
  test::TempProgramData data;
  FakeRun fake;

  void SetUp() override { save_cfg(default_cfg()); }  // creates the data folder

  // A bounded run with a stop signal that is never set: no pause between ticks.
  int ticks(std::uint64_t n, const CommandRunner& run) {
    StopSignal stop;
    return enforce_loop(&stop, n, run);
  }
  // std::ref matters: a CommandRunner built from the fake itself would hold a copy, and the calls
  // and the rule's state would be recorded there instead of in the fixture.
  int ticks(std::uint64_t n) { return ticks(n, std::ref(fake)); }

  // The log's messages, each line's time stamp checked and cut off.
  std::vector<std::string> messages() {
    // The stamp is 20 characters with its closing blank: 10 for the date, 1, 8 for the time, 1.
    // The substr(20) below and in other tests relies on that length.
    static const std::regex stamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )");
    std::vector<std::string> out;
    // The limit is set well above what a test here writes, so the comparisons see the whole log
    // and not just its tail.
    for (const std::string& line : read_log(1000)) {
      // match_continuous ties the match to the start of the line; without it a stamp further along
      // would pass.
      EXPECT_TRUE(std::regex_search(line, stamp, std::regex_constants::match_continuous)) << line;
      out.push_back(line.substr(20));
    }
    return out;
  }
  std::vector<std::string> verbs() {
    std::vector<std::string> out;
    for (const Args& c : fake.calls) out.push_back(verb(c));
    return out;
  }
};

// Two guards run one after the other, the second for three ticks. Finding no rule at the start is
// enough to know that nothing needs removing, so the ticks themselves send no command.
TEST_F(GuardTest, DisabledManagementRunsNothingAfterTheStartQuery) {
  EXPECT_EQ(enforce_loop(nullptr, 1, std::ref(fake)), 0);
  EXPECT_EQ(ticks(3), 0);
  EXPECT_EQ(verbs(), (std::vector<std::string>{"show", "show"}));  // one per guard start
  // Every guard's first tick logs; its unchanged ticks do not.
  EXPECT_EQ(messages(), (std::vector<std::string>{"背景守護啟動", "管理停用 → 可上網",
                                                  "背景守護啟動", "管理停用 → 可上網"}));
  const auto [running, hb] = heartbeat();
  EXPECT_TRUE(running);
  // An ASSERT, because the lines below dereference the record.
  ASSERT_TRUE(hb);
  EXPECT_FALSE(hb->blocked);
  EXPECT_EQ(hb->reason, "off");
  EXPECT_EQ(hb->pid, os::process_id());
  EXPECT_NEAR(hb->ts, now_ts(), 5);
  // No temporary file may stay behind next to the finished heartbeat.
  EXPECT_FALSE(fs::exists(app_dir() / "heartbeat.json.tmp"));
  const std::string bytes = read_bytes(heartbeat_path());
  // regex_match covers the whole file, so this fixes the members' order, the spacing and the
  // fraction in the time, with nothing before or after the object.
  EXPECT_TRUE(std::regex_match(
      bytes, std::regex(R"(\{"ts": \d+\.\d+, "blocked": false, "reason": "off", "pid": \d+\})")))
      << bytes;
}

TEST_F(GuardTest, ManualBlockAddsTheRuleOnTheFirstTick) {
  save_cfg(managed(BLOCK));
  EXPECT_EQ(enforce_loop(nullptr, 1, std::ref(fake)), 0);
  EXPECT_TRUE(fake.rule);
  // The delete comes before the add even though the query found no rule: netsh accepts several
  // rules of the same name, and a later add would otherwise pile up copies.
  EXPECT_EQ(verbs(), (std::vector<std::string>{"show", "delete", "add"}));
  EXPECT_EQ(messages(), (std::vector<std::string>{"背景守護啟動", "手動斷網 → 斷網"}));
  const auto [running, hb] = heartbeat();
  EXPECT_TRUE(running);
  // The expected record borrows its time from the actual one, so the comparison covers all members
  // but ts.
  EXPECT_EQ(hb, (Heartbeat{hb->ts, true, "manual_block", os::process_id()}));
}

TEST_F(GuardTest, AllowedSlotsRemoveAPresentRule) {
  save_cfg(managed(std::nullopt));
  // The rule is left over from before this guard started. The start query is what tells the guard
  // of it, so one delete follows and no add.
  fake.rule = true;
  ticks(1);
  EXPECT_FALSE(fake.rule);
  EXPECT_EQ(verbs(), (std::vector<std::string>{"show", "delete"}));
  EXPECT_EQ(messages(), (std::vector<std::string>{"背景守護啟動", "時段內 → 可上網"}));
}

TEST_F(GuardTest, AnExpiredAllowIsClearedAndSavedInTheSameTick) {
  // The permission ran out five seconds ago and the week has no slots, so the guard has to drop
  // the override, save, and block, all in one tick.
  save_cfg(managed(Override{"allow", now_ts() - 5}, Week{}));
  ticks(1);
  // The file itself must have lost the override, not just the guard's copy in memory; otherwise
  // the next read would find it expired again.
  EXPECT_EQ(load_cfg(), managed(std::nullopt, Week{}));
  EXPECT_TRUE(fake.rule);  // decided by the (empty) schedule at once
  EXPECT_EQ(messages(), (std::vector<std::string>{"背景守護啟動", "手動設定到期，回到照時段",
                                                  "時段外 → 斷網"}));
}

TEST_F(GuardTest, SteadyStateCommandsPerTick) {
  save_cfg(managed(std::nullopt));
  ticks(5);
  EXPECT_EQ(verbs(), std::vector<std::string>{"show"});  // allowing: none

  // Only the recorded commands are cleared. The log stays, which is why the last comparison of
  // this test lists the lines of both runs.
  fake.calls.clear();
  fake.rule = true;
  save_cfg(managed(BLOCK));
  // 61 ticks are numbers 0 to 60, the fewest that reach the third rewrite. With ten seconds a
  // tick, a rewrite falls due every 30 × 10 s = 5 minutes.
  ticks(61);
  // Blocking: one re-enable, and on ticks 0, 30 and 60 a rewrite as well.
  std::vector<std::string> expected = {"show"};
  // Gives 1 query, 61 re-enables and 3 pairs of delete and add, 68 commands in all. The re-enable
  // comes first in its tick, before the rewrite.
  for (int t = 0; t <= 60; ++t) {
    expected.push_back("set");
    if (t % 30 == 0) expected.insert(expected.end(), {"delete", "add"});
  }
  EXPECT_EQ(verbs(), expected);
  EXPECT_EQ(messages(), (std::vector<std::string>{"背景守護啟動", "時段內 → 可上網", "背景守護啟動",
                                                  "手動斷網 → 斷網"}));
}

TEST_F(GuardTest, UnchangedTicksStillWriteTheHeartbeat) {
  save_cfg(managed(BLOCK));
  fake.rule = true;
  int enables = 0;
  const CommandRunner run = [&](const Args& args, int timeout) {
    // Each tick sends one re-enable, so the second falls into the second tick, after the first has
    // written its heartbeat. The file can then be there at the end only if the second tick wrote
    // it again after its commands, although nothing had changed.
    if (verb(args) == "set" && ++enables == 2) fs::remove(heartbeat_path());
    return fake(args, timeout);
  };
  ticks(2, run);
  EXPECT_TRUE(fs::exists(heartbeat_path()));
  EXPECT_EQ(messages(), (std::vector<std::string>{"背景守護啟動", "手動斷網 → 斷網"}));
}

TEST_F(GuardTest, ARuleDeletedBehindItsBackIsAddedAgainAndLogged) {
  save_cfg(managed(BLOCK));
  fake.rule = true;
  int enables = 0;
  const CommandRunner run = [&](const Args& args, int timeout) {
    // The rule vanishes just before the second tick's re-enable, so that this command is the one
    // to find it missing.
    if (verb(args) == "set" && ++enables == 2) fake.rule = false;
    return fake(args, timeout);
  };
  ticks(3, run);
  EXPECT_TRUE(fake.rule);
  // By tick: show at the start; set, delete, add in the first; set, show, delete, add in the
  // second, where the failed re-enable leads to a query and the rule is put back; a single set in
  // the third.
  EXPECT_EQ(verbs(), (std::vector<std::string>{"show", "set", "delete", "add", "set", "show",
                                               "delete", "add", "set"}));
  // The block is logged a second time after the warning, as putting the rule back counts as a
  // change.
  EXPECT_EQ(messages(), (std::vector<std::string>{"背景守護啟動", "手動斷網 → 斷網",
                                                  "⚠ 斷網規則被刪掉，已補回", "手動斷網 → 斷網"}));
}

TEST_F(GuardTest, AClockSetBackWhileTheComputerWasOffIsNoticedAtStart) {
  save_cfg(managed(BLOCK));
  // Worked out once and kept, because the log's text is compared below with this very moment,
  // formatted to the minute.
  const double later = now_ts() + 3 * 3600;
  for (const double last : {now_ts() + 60, later}) {
    // Stands for the last sign of life before the shutdown. It is written anew for each run, as
    // the guard replaces it with its own time.
    write_bytes(heartbeat_path(), heartbeat_json({last, true, "manual_block", 1}));
    ticks(1);
  }
  const std::vector<std::string> m = messages();
  // The first run logs two lines (start, block) and the second three (start, warning, block), so
  // the warning has index 3.
  ASSERT_EQ(m.size(), 5u);  // a minute is within what clocks drift apart
  EXPECT_EQ(m[3].rfind("⚠ 開機時的時間比上次關機前還早：現在 ", 0), 0u) << m[3];
  const std::tm t = os::local_tm(std::time_t(later));
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &t);
  EXPECT_TRUE(m[3].ends_with(std::string("，上次關機前 ") + when)) << m[3];
}

TEST_F(GuardTest, AFailingAddIsLoggedAndThePresenceAskedAgain) {
  save_cfg(managed(BLOCK));
  const CommandRunner run = [&](const Args& args, int timeout) {
    if (verb(args) == "add") {
      // The fake is not called here, so the attempt is recorded by hand, and the fake's rule stays
      // absent as after a real refusal.
      fake.calls.push_back(args);
      return CmdResult{1, "拒絕存取。"};
    }
    return fake(args, timeout);
  };
  ticks(1, run);
  // After the failed add the guard no longer relies on what it believed about the rule and asks
  // again, so that the next tick starts from the firewall's answer.
  EXPECT_EQ(verbs(), (std::vector<std::string>{"show", "delete", "add", "show"}));
  EXPECT_EQ(messages(),
            (std::vector<std::string>{"背景守護啟動", "出錯：加入斷網規則失敗：拒絕存取。"}));
  // A failed tick writes no heartbeat, so an old one grows stale instead of claiming a block that
  // is not there.
  EXPECT_FALSE(fs::exists(heartbeat_path()));
}

// A re-enable that fails, a time-out too, is no sign that the rule is gone: the guard asks
// the firewall, rewrites the rule only when it is not there, and leaves it alone when the
// question cannot even be asked. The first tick would rewrite the rule after a re-enable
// that worked.
TEST_F(GuardTest, AFailedReEnableAsksWhetherTheRuleIsThere) {
  const CmdResult TIMED_OUT = {-1, "netsh 超過 60 秒沒有結束，已強制結束"};
  struct Case {
    const char* name;
    CmdResult set;                    // the first re-enable's answer
    bool deleted;                     // the rule went just before it
    std::optional<CmdResult> asked;   // the answer to the question that follows, if scripted
    std::vector<std::string> first;   // the first tick's commands
    std::vector<std::string> second;  // the second's
    bool beat;                        // the first tick wrote a heartbeat
    std::vector<std::string> lines;   // after the start line
  };
  const Case cases[] = {
      {"refused, rule there",
       {1, "拒絕存取。"},
       false,
       std::nullopt,
       {"set", "show"},
       {"set"},
       true,
       {"手動斷網 → 斷網"}},
      {"timed out, rule there",
       TIMED_OUT,
       false,
       std::nullopt,
       {"set", "show"},
       {"set"},
       true,
       {"手動斷網 → 斷網"}},
      {"rule deleted",
       {1, ""},
       true,
       std::nullopt,
       {"set", "show", "delete", "add"},
       {"set"},
       true,
       {"⚠ 斷網規則被刪掉，已補回", "手動斷網 → 斷網"}},
      {"cannot ask",
       TIMED_OUT,
       false,
       TIMED_OUT,
       {"set", "show"},
       {"show", "set"},
       false,
       {"出錯：查詢斷網規則失敗：netsh 超過 60 秒沒有結束，已強制結束", "手動斷網 → 斷網"}},
  };
  for (const Case& c : cases) {
    test::TempProgramData fresh;
    save_cfg(managed(BLOCK));
    FakeRun fw;
    fw.rule = true;
    int sets = 0, asks = 0;
    std::vector<bool> beats;  // whether a heartbeat was there at each command
    const CommandRunner run = [&](const Args& args, int timeout) {
      // Taken before the command is answered, one entry per command, so its indexes match those of
      // fw.calls.
      beats.push_back(fs::exists(heartbeat_path()));
      // Only the first re-enable is scripted; from the second on the fake answers by its own
      // state, which shows how the guard recovers.
      if (verb(args) == "set" && ++sets == 1) {
        fw.calls.push_back(args);
        if (c.deleted) fw.rule = false;
        return c.set;
      }
      // sets == 1 lets the query at the start go through to the fake, and asks is counted only
      // once the other conditions hold. So the scripted answer meets the query right after the
      // failed re-enable, and the second tick's query gets a real one.
      if (verb(args) == "show" && sets == 1 && c.asked && ++asks == 1) {
        fw.calls.push_back(args);
        return *c.asked;
      }
      return fw(args, timeout);
    };
    EXPECT_EQ(ticks(2, run), 0) << c.name;
    std::vector<std::string> expected = {"show"};
    expected.insert(expected.end(), c.first.begin(), c.first.end());
    expected.insert(expected.end(), c.second.begin(), c.second.end());
    EXPECT_EQ(verbs_of(fw.calls), expected) << c.name;
    EXPECT_TRUE(fw.rule) << c.name;
    // Keeps the index on the next line within the vector.
    ASSERT_GT(beats.size(), c.first.size() + 1) << c.name;
    // Entry 0 belongs to the start query and the next first.size() entries to the first tick, so
    // this is the second tick's opening command. With {"set", "show"} it is entry 3, and a
    // heartbeat seen there can only be the first tick's.
    EXPECT_EQ(beats[c.first.size() + 1], c.beat) << c.name;
    std::vector<std::string> lines = {"背景守護啟動"};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(messages(), lines) << c.name;
    // Even after the case where the question could not be asked, the second tick succeeds and
    // reports the block.
    EXPECT_EQ(heartbeat().second->blocked, true) << c.name;
  }
}

// The heartbeat tells what the tick's commands left: a rewrite whose add fails after its
// delete worked is added again, and a tick that cannot add it is a failed one.
TEST_F(GuardTest, ARewriteWhoseAddFailsIsAddedAgainOrFailsTheTick) {
  struct Case {
    const char* name;
    // The first so many adds are refused. One tick tries twice: with 1 the second add works, with
    // 2 both fail and the tick ends in an error and a query.
    int failing_adds;
    std::vector<std::string> verbs;
    bool rule;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"added again",
       1,
       {"show", "set", "delete", "add", "delete", "add"},
       true,
       {"背景守護啟動", "手動斷網 → 斷網"}},
      {"cannot be added",
       2,
       {"show", "set", "delete", "add", "delete", "add", "show"},
       false,
       {"背景守護啟動", "出錯：加入斷網規則失敗：拒絕存取。"}},
  };
  for (const Case& c : cases) {
    test::TempProgramData fresh;
    save_cfg(managed(BLOCK));
    FakeRun fw;
    fw.rule = true;
    int adds = 0;
    const CommandRunner run = [&](const Args& args, int timeout) {
      if (verb(args) == "add" && ++adds <= c.failing_adds) {
        fw.calls.push_back(args);
        return CmdResult{1, "拒絕存取。"};
      }
      return fw(args, timeout);
    };
    ticks(1, run);
    EXPECT_EQ(verbs_of(fw.calls), c.verbs) << c.name;
    EXPECT_EQ(fw.rule, c.rule) << c.name;
    EXPECT_EQ(messages(), c.lines) << c.name;
    const std::optional<Heartbeat> hb = heartbeat().second;
    // The heartbeat is expected exactly where the rule ended up present: the tick that could not
    // add it must not report a block.
    EXPECT_EQ(hb.has_value(), c.rule) << c.name;
    if (hb) {
      EXPECT_TRUE(hb->blocked) << c.name;
    }
  }
}

// Defaults in place of a damaged file would lift the block: the guard goes by the last
// configuration it read whole, says so once, and goes back to the file once it is sound.
TEST_F(GuardTest, ADamagedConfigurationIsManagedByTheLastSoundOne) {
  const fs::path kept = app_dir() / "config.good.json";
  const std::string notice = "⚠ 設定檔損壞，先照上次的設定管理（請打開「上網時間管理」再儲存一次）";
  // The block is manual and the week empty, so the last sound configuration differs clearly from
  // the defaults, under which management is off.
  save_cfg(managed(BLOCK, Week{}));
  ticks(1);
  ASSERT_TRUE(fs::exists(kept)) << "kept after a sound read";
  EXPECT_EQ(read_bytes(kept), read_bytes(cfg_path()));

  write_bytes(cfg_path(), "{\"v\": 1, \"enabled\": true, \"week\": [");  // an edit cut short
  fake.calls.clear();
  // A new run of the loop, as after a restart, so the damaged file is all it finds under the usual
  // name.
  ticks(3);
  EXPECT_TRUE(fake.rule);
  EXPECT_EQ(verbs(), (std::vector<std::string>{"show", "set", "delete", "add", "set", "set"}));
  std::vector<std::string> m = messages();
  // Three ticks read the damaged file, yet one notice is logged.
  EXPECT_EQ(std::count(m.begin(), m.end(), notice), 1) << "once while it stays damaged";
  EXPECT_EQ(m.back(), "手動斷網 → 斷網");
  EXPECT_EQ(heartbeat().second->reason, "manual_block");
  // The guard must not replace the damaged file with its kept copy.
  EXPECT_EQ(read_bytes(cfg_path()), "{\"v\": 1, \"enabled\": true, \"week\": [")
      << "the file is the parent's to save again";

  // Without config.json there is nothing to manage: removal leaves none.
  fs::remove(cfg_path());
  // A missing file is not a damaged one: the kept copy does not step in, management counts as off
  // and the rule is removed.
  ticks(1);
  EXPECT_FALSE(fake.rule);
  EXPECT_EQ(messages().back(), "管理停用 → 可上網");
  EXPECT_TRUE(fs::exists(kept));
}

TEST_F(GuardTest, ABadTickNeverStopsTheGuard) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    CommandRunner run;
    std::string error;  // the start of every tick's error line
  };
  FakeRun& fake = this->fake;
  // A directory with something in it stands where a file has to go, which makes the write fail.
  // The runners that throw show that exceptions not derived from std::exception are caught too.
  const Case cases[] = {
      {"heartbeat cannot be written", [] { fs::create_directories(heartbeat_path() / "x"); },
       std::ref(fake), "出錯：無法寫入 "},
      {"configuration cannot be saved",
       [] {
         // The expired permission is what makes the tick save the configuration at all; the
         // directory under the temporary file's name then makes that save fail.
         save_cfg(managed(Override{"allow", now_ts() - 5}));
         fs::create_directories(app_dir() / "config.json.tmp" / "x");
       },
       std::ref(fake), "出錯：儲存設定失敗："},
      {"runner throws", [] {},
       [](const Args&, int) -> CmdResult { throw std::runtime_error("boom"); }, "出錯：boom"},
      {"runner throws something odd", [] {}, [](const Args&, int) -> CmdResult { throw 42; },
       "出錯：未知的錯誤"},
      {"tool cannot be started", [] { save_cfg(managed(BLOCK)); },
       [](const Args&, int) {
         return CmdResult{-1, "無法執行 netsh：找不到"};
       },
       "出錯：查詢斷網規則失敗：無法執行 netsh：找不到"},
  };
  for (const Case& c : cases) {
    test::TempProgramData fresh;
    save_cfg(default_cfg());
    // Comes after save_cfg, because it changes the folder and configuration made there.
    c.prepare();
    EXPECT_EQ(ticks(2, c.run), 0) << c.name;
    std::vector<std::string> errors;
    for (const std::string& m : messages())
      if (m.rfind("出錯：", 0) == 0) errors.push_back(m);
    // Exactly one error line for each of the two ticks: the error is repeated while it lasts, and
    // a start query that fails as well adds no line of its own.
    ASSERT_EQ(errors.size(), 2u) << c.name;
    for (const std::string& e : errors) EXPECT_EQ(e.rfind(c.error, 0), 0u) << c.name << ": " << e;
  }
}

TEST_F(GuardTest, AnExpiredOverrideThatCannotBeSavedStillLetsTheScheduleDecide) {
  save_cfg(managed(Override{"allow", now_ts() - 5}, Week{}));
  // The directory in the temporary file's place makes the save fail, so the expired permission
  // stays in the file.
  fs::create_directories(app_dir() / "config.json.tmp" / "x");
  ticks(1);
  EXPECT_TRUE(fake.rule);  // the empty week blocks although the save failed
  const std::vector<std::string> m = messages();
  ASSERT_EQ(m.size(), 3u);
  // The decision is made and logged first and the failed save reported after it. A save tried
  // first and allowed to end the tick would leave the network open.
  EXPECT_EQ(m[1], "時段外 → 斷網");
  EXPECT_EQ(m[2].rfind("出錯：儲存設定失敗：", 0), 0u) << m[2];
  // Unlike a failed firewall command, a failed save does not keep the heartbeat from being
  // written, as the rule is as reported.
  EXPECT_TRUE(heartbeat().first);
  // The time is borrowed from the file itself, so this checks that an override is still there and
  // that its mode is unchanged.
  EXPECT_EQ(load_cfg().override, (Override{"allow", load_cfg().override->until}));
}

TEST_F(GuardTest, AConfigurationThatCannotBeReadChangesNothing) {
  fake.rule = true;
  fs::remove(cfg_path());
  // A directory of that name exists but cannot be read as a file. That must be told apart from a
  // missing file, which would mean management is off.
  fs::create_directories(cfg_path() / "x");  // there, but no file to read
  ticks(1);
  EXPECT_TRUE(fake.rule);  // not the defaults, which would lift the block
  // One query at the start and one after the failed tick; nothing in between touches the rule.
  EXPECT_EQ(verbs(), (std::vector<std::string>{"show", "show"}));
  const std::vector<std::string> m = messages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[1].rfind("出錯：讀取設定失敗：" + path_text(cfg_path()) + "：", 0), 0u) << m[1];
  EXPECT_FALSE(fs::exists(heartbeat_path()));
}

// An administrator, or a tool, may give the standard accounts the right again.
TEST_F(GuardTest, TheTimeZoneRightGivenBackIsTakenAgainWithTheRewriteAndLoggedOnce) {
  std::set<std::string> holders;
  int asked = 0;
  // Stands in for the system's account rights: the set holds the SIDs that have the right at the
  // moment, and asked counts the questions.
  const ZoneRights rights{.held =
                              [&](std::string_view sid) {
                                ++asked;
                                return holders.count(std::string(sid)) > 0;
                              },
                          .take = [&](std::string_view sid) { holders.erase(std::string(sid)); },
                          .give = [&](std::string_view sid) { holders.insert(std::string(sid)); }};
  Seams sys = memory_seams();
  sys.rights = rights;
  StopSignal stop;

  enforce_loop(&stop, 31, std::ref(fake), sys);  // never enabled here: nothing to keep
  EXPECT_EQ(asked, 0);

  // The record marks the right as taken on this computer, which is what makes the guard watch it.
  // S-1-5-32-545 is the built-in Users group and S-1-1-0 is Everyone.
  write_bytes(zone_record_path(), R"({"taken": ["S-1-5-32-545"]})");
  holders = {"S-1-5-32-545", "S-1-1-0"};
  enforce_loop(&stop, 31, std::ref(fake), sys);  // checks at the first tick and the thirty-first
  EXPECT_EQ(holders, std::set<std::string>{});
  // Two checks, at ticks 0 and 30, of three accounts each. The second finds the right gone
  // everywhere, so the line is logged once.
  EXPECT_EQ(asked, 6);
  const std::vector<std::string> m = messages();
  EXPECT_EQ(std::count(m.begin(), m.end(), "⚠ 改時區的權限被加回一般帳號，已再收回"), 1);
}

TEST_F(GuardTest, AConfigurationOfWrongTypesIsReadAsFarAsItGoes) {
  // Typed by hand: "yes" is no false, and a block whose end cannot be read has none.
  write_bytes(cfg_path(),
              R"({"enabled": "yes", "week": 5, "override": {"mode": "block", "until": "x"}})");
  EXPECT_EQ(ticks(2), 0);
  EXPECT_TRUE(fake.rule);
  EXPECT_EQ(messages(), (std::vector<std::string>{"背景守護啟動", "手動斷網 → 斷網"}));
  EXPECT_TRUE(heartbeat().first);
}

TEST_F(GuardTest, AMissingDataFolderIsNotCreated) {
  // Removing the program deletes this folder; a guard still running must not bring it back with
  // its log or heartbeat.
  fs::remove_all(app_dir());
  EXPECT_EQ(ticks(2), 0);
  EXPECT_FALSE(fs::exists(app_dir()));
  // The start query, then one after each failed tick.
  EXPECT_EQ(verbs(), (std::vector<std::string>{"show", "show", "show"}));
}

// The messenger's recording double (Wine shows no session messages), and the log's
// length when each message went out, to tell the order of messages and lines.
struct Shown {
  std::string title, text;
  int seconds;
  std::size_t log_lines;
  bool operator==(const Shown&) const = default;
};

// A simulated clock, read once per tick: from start on, TICK seconds a tick.
std::function<double()> clock_from(double start) {
  // The count lives in the closure and moves on at each call: the first gives start, the second
  // start + 10. A second reading within one tick would make the simulated time run too fast.
  return [start, n = 0]() mutable { return start + double(TICK) * n++; };
}

// Monday 9 November 2026, 20:50:00 to 21:00:30: the default slot ends at 21:00.
constexpr std::uint64_t EVENING_TICKS = 64;
double evening_start() {
  return test::local_ts(2026, 11, 9, 20, 50);
}
Seams evening(ChildMessenger tell) {
  Seams s = memory_seams();
  s.clock = clock_from(evening_start());
  s.tell = std::move(tell);
  return s;
}

TEST_F(GuardTest, TheChildIsWarnedAndToldWhyInOrderWithTheLog) {
  save_cfg(managed(std::nullopt, default_cfg().week));
  std::vector<Shown> shown;
  const ChildMessenger tell = [&](std::string_view title, const os::TextFor& text_for,
                                  int seconds) {
    // The log is measured inside the messenger, before the guard writes its own line about the
    // message. So the first warning sees 2 lines, and its line becomes the third.
    shown.push_back({std::string(title), text_for(""), seconds, read_log(1000).size()});
    return os::Delivery{true, {}};
  };
  StopSignal stop;
  // Tick 30 is 20:55, tick 54 is 20:59 and tick 60 is 21:00. The three ticks after that show that
  // nothing is said twice.
  EXPECT_EQ(enforce_loop(&stop, EVENING_TICKS, std::ref(fake), evening(tell)), 0);
  const std::string title(APP_NAME);
  EXPECT_EQ(shown, (std::vector<Shown>{
                       {title, "再 5 分鐘（21:00）就要斷網了，記得先存檔。", 60, 2},
                       {title, "再 1 分鐘（21:00）就要斷網了。", 60, 3},
                       {title, "現在是不能上網的時段（明天 16:00 恢復上網）", 60, 4},
                   }));
  EXPECT_EQ(messages(),
            (std::vector<std::string>{"背景守護啟動", "時段內 → 可上網", "提醒孩子：5 分鐘後斷網",
                                      "提醒孩子：1 分鐘後斷網", "時段外 → 斷網"}));
  EXPECT_TRUE(fake.rule);
}

// The guard's count of use: 10 seconds of its monotonic clock a tick, somebody always
// at the computer.
Seams counting(double start, ChildMessenger tell) {
  Seams s = memory_seams();
  s.clock = clock_from(start);
  s.tell = std::move(tell);
  // A counter separate from the wall clock's; the two stay in step as long as each is read once a
  // tick.
  s.steady = [n = 0]() mutable { return double(TICK) * n++; };
  s.at_computer = [] { return true; };
  return s;
}

TEST_F(GuardTest, ADaysTimeRunsOutAndAParentsAllowAddsNoUse) {
  Config cfg = managed(std::nullopt);
  // Two minutes for every day of the week, 120 seconds, of which the usage file already holds 60
  // for today.
  cfg.daily_minutes.fill(2);
  save_cfg(cfg);
  const double start = test::local_ts(2026, 11, 9, 17, 0);
  const std::int64_t date = wall_minute(local_time(start)).date;
  const std::string today = date_text(date), yesterday = date_text(date - 1);
  // A minute used before a restart, and yesterday's use, in the first form of the file.
  write_bytes(usage_path(), "{\"" + yesterday + "\": 600, \"" + today + "\": 60}");
  // The second form from the first write on; a day counted in the first form has no limit.
  const std::string written = "{\"v\": 2, \"days\": {\"" + yesterday + "\": {\"used\": 600}, \"" +
                              today + "\": {\"used\": 120, \"limit\": 2}}}";
  std::vector<std::string> shown;
  const ChildMessenger tell = [&](std::string_view, const os::TextFor& text_for, int) {
    shown.push_back(text_for(""));
    return os::Delivery{true, {}};
  };
  StopSignal stop;
  // The seventh tick finds the second minute used up.
  EXPECT_EQ(enforce_loop(&stop, 8, std::ref(fake), counting(start, tell)), 0);
  EXPECT_TRUE(fake.rule);
  EXPECT_EQ(messages(), (std::vector<std::string>{"背景守護啟動", "提醒孩子：1 分鐘後斷網",
                                                  "時段內 → 可上網", "今天的時間用完 → 斷網"}));
  EXPECT_EQ(shown, (std::vector<std::string>{"再 1 分鐘（17:01）今天的上網時間就用完了。",
                                             "今天能上網的 2 分已經用完（明天 0:00 恢復上網）"}));
  EXPECT_EQ(heartbeat().second->reason, "allowance_used");
  EXPECT_EQ(read_bytes(usage_path()), written);

  // A parent's "allow for a while" opens it at the next tick and counts nothing.
  cfg.override = Override{"allow", start + 3600};
  save_cfg(cfg);
  // Starts at 17:01:30, after the first run's last tick at 17:01:10, so the simulated clock never
  // steps back. The permission lasts until 18:00, beyond all six ticks.
  EXPECT_EQ(enforce_loop(&stop, 6, std::ref(fake), counting(start + 90, tell)), 0);
  EXPECT_FALSE(fake.rule);
  EXPECT_EQ(messages().back(), "暫時開放 → 可上網");
  EXPECT_EQ(read_bytes(usage_path()), written);
}

TEST_F(GuardTest, TheDaysRecordKeepsTheLimitInForceThatDay) {
  // Monday's time is used up under a limit of 2 minutes; the parent then lowers it to 1,
  // and a later Monday's use is written with its own limit, while the day before keeps its.
  Config cfg = managed(std::nullopt);
  cfg.daily_minutes.fill(2);
  save_cfg(cfg);
  const double start = test::local_ts(2026, 11, 9, 17, 0);
  const std::int64_t date = wall_minute(local_time(start)).date;
  const std::string today = date_text(date), before = date_text(date - 1);
  write_bytes(usage_path(), "{\"v\": 2, \"accounts\": {}, \"days\": {\"" + before +
                                "\": {\"used\": 300, \"limit\": 5}, \"" + today +
                                "\": {\"used\": 120, \"limit\": 2}}}");
  const ChildMessenger quiet = [](std::string_view, const os::TextFor&, int) {
    return os::Delivery{true, {}};
  };
  StopSignal stop;
  cfg.daily_minutes.fill(1);
  save_cfg(cfg);
  // The 120 seconds already used exceed the new limit of one minute, so the first tick blocks and
  // the count stays at 120. The file is still written, with the limit now in force.
  EXPECT_EQ(enforce_loop(&stop, 3, std::ref(fake), counting(start, quiet)), 0);
  EXPECT_EQ(heartbeat().second->reason, "allowance_used");
  EXPECT_EQ(read_bytes(usage_path()), "{\"v\": 2, \"days\": {\"" + before +
                                          "\": {\"used\": 300, \"limit\": 5}, \"" + today +
                                          "\": {\"used\": 120, \"limit\": 1}}}");
  // Without a limit the day's record says none, from the first write: the second tick's.
  cfg.daily_minutes = {};
  save_cfg(cfg);
  // The second tick makes it 130. The third counts too, but its seconds are not in the file yet:
  // the use is not written at every tick.
  EXPECT_EQ(enforce_loop(&stop, 3, std::ref(fake), counting(start, quiet)), 0);
  EXPECT_EQ(read_bytes(usage_path()), "{\"v\": 2, \"days\": {\"" + before +
                                          "\": {\"used\": 300, \"limit\": 5}, \"" + today +
                                          "\": {\"used\": 130}}}");
}

// Ticks ten seconds apart from `start` by the local clock, the monotonic clock keeping pace,
// and a time server whose clock is `shift` from the local one (none: no answer). asked
// counts the questions.
Seams network_off(double start, std::optional<double> shift, int& asked) {
  // One time shared by the three clocks. It begins a tick early, so that the first reading of the
  // clock moves it to 0 and returns exactly start.
  auto t = std::make_shared<double>(-TICK);
  Seams s = memory_seams();
  // This reading alone moves the time on. The monotonic clock and the time server merely look at
  // it, so within a tick they have to be read after it.
  s.clock = [start, t] { return start + (*t += TICK); };
  s.tell = [](std::string_view, const os::TextFor&, int) { return os::Delivery{true, {}}; };
  s.steady = [t] { return *t; };
  s.at_computer = [] { return true; };
  // asked is captured by reference, so the caller's counter must outlive the returned seams.
  s.network_time = [start, t, shift, &asked]() -> std::optional<double> {
    ++asked;
    return shift ? std::optional(start + *t + *shift) : std::nullopt;
  };
  return s;
}

TEST_F(GuardTest, WhileTheClockIsOffTheNetworkTimeEitherTimesBlockWins) {
  // Monday 9 November 2026 at 17:00; only Monday is open.
  const double monday = test::local_ts(2026, 11, 9, 17, 0);
  Week monday_only;
  monday_only[0] = {{0, 1440}};
  struct Case {
    const char* name;
    std::optional<double> shift;
    bool blocked;
    std::vector<std::string> log;
  };
  // Minus 97,200 seconds: with the local clock at Monday 17:00 the server says Sunday 14:00, a day
  // without slots. The local time would allow, the network's does not, and the block wins.
  const double off = -(86400 + 3 * 3600);
  const Case cases[] = {
      {"agreeing", -100, false, {"背景守護啟動", "時段內 → 可上網"}},
      {"no answer", std::nullopt, false, {"背景守護啟動", "時段內 → 可上網"}},
      // The clock set a day and three hours on, into Monday: the true time is Sunday.
      {"set forward",
       off,
       true,
       {"背景守護啟動", "⚠ 電腦的時間跟網路時間差了 1 天 3 小時", "時段外 → 斷網"}},
  };
  for (const Case& c : cases) {
    test::TempProgramData fresh;
    save_cfg(managed(std::nullopt, monday_only));
    FakeRun fw;
    int asked = 0;
    StopSignal stop;
    EXPECT_EQ(enforce_loop(&stop, 5, std::ref(fw), network_off(monday, c.shift, asked)), 0);
    EXPECT_EQ(fw.rule, c.blocked) << c.name;
    EXPECT_EQ(messages(), c.log) << c.name;
    EXPECT_EQ(asked, 1) << c.name;  // once an hour, and then the rule was in force
    // The network time lives in memory only.
    const std::set<std::string> files = {"config.json", "config.good.json", "heartbeat.json",
                                         "log.txt", "usage.json"};
    // A list of what may be there, not of what must be: any other name would mean the network
    // time, or something else, had been stored.
    for (const fs::directory_entry& e : fs::directory_iterator(app_dir()))
      EXPECT_TRUE(files.count(path_text(e.path().filename()))) << c.name << ": " << e.path();
  }
}

TEST_F(GuardTest, TheTimeServerIsAskedOnlyWhileTheRuleIsOutOfForce) {
  const double monday = test::local_ts(2026, 11, 9, 17, 0);
  struct Case {
    const char* name;
    Config cfg;
    double every;
    int asked;
  };
  // Five ticks are at 0, 10, 20, 30 and 40 seconds, so an interval of 20 asks at 0, 20 and 40. An
  // unanswered question uses up its interval as well. With management off nothing is asked,
  // although no rule is in force.
  const Case cases[] = {
      {"allowed, once an hour", managed(std::nullopt), NETWORK_TIME_EVERY, 1},
      {"allowed, every twenty seconds", managed(std::nullopt), 20, 3},
      {"blocked", managed(BLOCK), 20, 0},
      {"management off", default_cfg(), 20, 0},
  };
  for (const Case& c : cases) {
    test::TempProgramData fresh;
    save_cfg(c.cfg);
    FakeRun fw;
    int asked = 0;
    Seams seams = network_off(monday, std::nullopt, asked);
    seams.network_time_every = c.every;
    StopSignal stop;
    enforce_loop(&stop, 5, std::ref(fw), seams);
    EXPECT_EQ(asked, c.asked) << c.name;
  }
}

TEST_F(GuardTest, WhileTheClocksDifferTheDaysUseCountsOnBothDates) {
  // The clock set a day on: Tuesday is fresh, Monday's second minute is running.
  Config cfg = managed(std::nullopt);
  cfg.daily_minutes.fill(2);
  save_cfg(cfg);
  const double monday = test::local_ts(2026, 11, 9, 17, 0);
  const std::string monday_date = date_text(wall_minute(local_time(monday)).date);
  const std::string tuesday_date = date_text(wall_minute(local_time(monday + 86400)).date);
  write_bytes(usage_path(), "{\"" + monday_date + "\": 60}");
  int asked = 0;
  StopSignal stop;
  // The local clock says Tuesday and the network Monday. Six counted ticks bring Monday from 60 to
  // its limit of 120 seconds and Tuesday from 0 to 60; Monday's limit is enough to block.
  EXPECT_EQ(enforce_loop(&stop, 8, std::ref(fake), network_off(monday + 86400, -86400, asked)), 0);
  EXPECT_TRUE(fake.rule);
  EXPECT_EQ(messages(), (std::vector<std::string>{"背景守護啟動", "⚠ 電腦的時間跟網路時間差了 1 天",
                                                  "時段內 → 可上網", "提醒孩子：1 分鐘後斷網",
                                                  "今天的時間用完 → 斷網"}));
  EXPECT_EQ(read_bytes(usage_path()), "{\"v\": 2, \"days\": {\"" + monday_date +
                                          "\": {\"used\": 120, \"limit\": 2}, \"" + tuesday_date +
                                          "\": {\"used\": 60, \"limit\": 2}}}");
}

// ---- Accounts

namespace guard_accounts {

const std::string PARENT = "S-1-5-21-0-0-0-1000", CHILD = "S-1-5-21-0-0-0-1001",
                  PLAIN = "S-1-5-21-0-0-0-1003";
// The leading number is the session, by which the messages recorded further down are told apart.
// The grandfather gets no rule in family(), so the general week holds for him.
const os::SessionUser MOTHER{1, PARENT, "媽媽", true}, ELDER{2, CHILD, "大寶", true},
    GRANDPA{3, PLAIN, "阿公", true};
using Users = std::optional<std::vector<os::SessionUser>>;

// The parent free of limits and the child with a week of its own; anybody else follows the
// general week.
Config family(Week general, Week childs) {
  Config cfg = managed(std::nullopt, general);
  cfg.accounts.rules[PARENT] = {.name = "媽媽", .kind = AccountKind::free};
  cfg.accounts.rules[CHILD] = {.name = "大寶", .week = childs};
  return cfg;
}

// Monday 9 November 2026 from 17:00 on, ticks ten seconds apart by both clocks; each tick
// finds who is signed in as `by_tick` says, its last entry from then on. asked counts the
// questions.
Seams signed_in_by_tick(std::vector<Users> by_tick, int& asked) {
  Seams s = memory_seams();
  s.clock = clock_from(test::local_ts(2026, 11, 9, 17, 0));
  s.steady = [n = 0]() mutable { return double(TICK) * n++; };
  s.tell = [](std::string_view, const os::TextFor&, int) { return os::Delivery{true, {}}; };
  s.accounts.signed_in = [by_tick = std::move(by_tick), &asked] {
    // The index stops at the last entry, which then repeats. by_tick must not be empty, as size()
    // - 1 would wrap round to a huge number.
    return by_tick[std::min(std::size_t(asked++), by_tick.size() - 1)];
  };
  return s;
}

TEST_F(GuardTest, WhoIsSignedInDecidesAndTheLineNamesTheAccount) {
  const Week shut{};
  // An empty list says that nobody is signed in; std::nullopt says that the sessions could not be
  // read. The guard treats the two differently.
  const std::vector<os::SessionUser> nobody{};
  Config paused = family(shut, shut);
  paused.enabled = false;
  struct Case {
    const char* name;
    Config cfg;
    std::vector<Users> by_tick;
    bool blocked;
    std::string reason;
    std::vector<std::string> log;  // after the start's line
  };
  // The rules behind the cases: a free account allows only while no limited one is signed in
  // beside it, and with the sessions unread the strictest week decides. In that case the fifth
  // tick repeats the unread fourth without a new warning, while the fourth warns again because the
  // third had been readable.
  const std::vector<Case> cases = {
      {"the parent alone, the general week shut",
       family(shut, shut),
       {std::vector{MOTHER}},
       false,
       "free_account",
       {"媽媽：家長的帳號在用 → 可上網"}},
      {"the child's own week shut, the general week open",
       family(whole_week(), shut),
       {std::vector{ELDER}},
       true,
       "schedule_block",
       {"大寶：時段外 → 斷網"}},
      {"the parent beside the child",
       family(whole_week(), shut),
       {std::vector{MOTHER, ELDER}},
       true,
       "schedule_block",
       {"大寶：時段外 → 斷網"}},
      {"the account that decides changes alone",
       family(whole_week(), whole_week()),
       {std::vector{ELDER}, std::vector{ELDER}, std::vector{GRANDPA}},
       false,
       "schedule_allow",
       {"大寶：時段內 → 可上網", "阿公：時段內 → 可上網"}},
      {"nobody signed in: the general week",
       family(shut, whole_week()),
       {nobody},
       true,
       "schedule_block",
       {"時段外 → 斷網"}},
      {"the sessions unread, each time said once",
       family(whole_week(), shut),
       {std::nullopt, std::nullopt, std::vector{MOTHER}, std::nullopt},
       true,
       "schedule_block",
       {"⚠ 讀不到誰登入著，先照最嚴的時段管理", "大寶：時段外 → 斷網",
        "媽媽：家長的帳號在用 → 可上網", "⚠ 讀不到誰登入著，先照最嚴的時段管理",
        "大寶：時段外 → 斷網"}},
      {"management off: nobody is asked",
       paused,
       {std::nullopt},
       false,
       "off",
       {"管理停用 → 可上網"}},
      {"without accounts nobody is asked",
       managed(std::nullopt, shut),
       {std::vector{MOTHER}},
       true,
       "schedule_block",
       {"時段外 → 斷網"}},
  };
  for (const Case& c : cases) {
    test::TempProgramData fresh;
    save_cfg(c.cfg);
    FakeRun fw;
    int asked = 0;
    StopSignal stop;
    EXPECT_EQ(enforce_loop(&stop, 5, std::ref(fw), signed_in_by_tick(c.by_tick, asked)), 0);
    EXPECT_EQ(fw.rule, c.blocked) << c.name;
    EXPECT_EQ(heartbeat().second->reason, c.reason) << c.name;
    std::vector<std::string> log = {"背景守護啟動"};
    log.insert(log.end(), c.log.begin(), c.log.end());
    EXPECT_EQ(messages(), log) << c.name;
    // One question a tick where accounts matter, none where management is off or no account has a
    // rule.
    EXPECT_EQ(asked, c.cfg.enabled && accounts_in_use(c.cfg) ? 5 : 0) << c.name;
  }
}

TEST_F(GuardTest, ARecordThatCannotBeReadDecidesByEveryRuleAndIsSaidOnce) {
  Config cfg = family(whole_week(), Week{});
  // The grandfather's rule exists but cannot be understood. He is the only one signed in, and
  // still the child's empty week blocks: falling back on the open general week would have let him
  // through.
  cfg.accounts.rules[PLAIN] = {
      .name = "阿公", .kind = AccountKind::unreadable, .unread = "{\"week\": 3}"};
  save_cfg(cfg);
  int asked = 0;
  StopSignal stop;
  EXPECT_EQ(
      enforce_loop(&stop, 3, std::ref(fake), signed_in_by_tick({std::vector{GRANDPA}}, asked)), 0);
  EXPECT_TRUE(fake.rule);
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "背景守護啟動", "⚠ 阿公 的時段設定讀不懂，他登入時先照最嚴的時段管理",
                            "阿公：時段外 → 斷網"}));
}

TEST_F(GuardTest, EachAccountsUseIsCountedAndWrittenUnderItsSid) {
  // The child has a minute a day of its own; the general week's accounts have none.
  Config cfg = family(whole_week(), whole_week());
  // A minute is 60 seconds, which the seventh tick completes, as the first has nothing to measure
  // from. The eighth adds no more because the child's limit has blocked the network for everybody.
  cfg.accounts.rules[CHILD].daily_minutes.fill(1);
  save_cfg(cfg);
  const std::string today =
      date_text(wall_minute(local_time(test::local_ts(2026, 11, 9, 17, 0))).date);
  int asked = 0;
  StopSignal stop;
  EXPECT_EQ(enforce_loop(&stop, 8, std::ref(fake),
                         signed_in_by_tick({std::vector{MOTHER, ELDER, GRANDPA}}, asked)),
            0);
  EXPECT_TRUE(fake.rule);
  EXPECT_EQ(messages().back(), "大寶：今天的時間用完 → 斷網");
  // The parent's time counts nowhere, the others' each once.
  EXPECT_EQ(read_bytes(usage_path()),
            "{\"v\": 2, \"days\": {\"" + today + "\": {\"used\": 60}}, \"accounts\": {\"" + CHILD +
                "\": {\"days\": {\"" + today + "\": {\"used\": 60, \"limit\": 1}}}}}");
}

TEST_F(GuardTest, EachScreenIsWarnedInWordsForItsAccount) {
  Config cfg = family(default_cfg().week, Week{});
  // 960 and 1200 are minutes of the day, 16:00 and 20:00. The general week's Monday slot ends at
  // 21:00, so a warning for 20:00 can come only from the child's own rule.
  cfg.accounts.rules[CHILD].week[0] = {{960, 1200}};  // Monday to 20:00
  save_cfg(cfg);
  MemorySeams m;
  m.sessions = std::vector{MOTHER, ELDER};
  Seams s = m.seams();
  // The second of the three ticks is at 19:55:00, exactly five minutes before the end; the third
  // shows that the warning is not repeated.
  s.clock = clock_from(test::local_ts(2026, 11, 9, 19, 54, 50));
  StopSignal stop;
  EXPECT_EQ(enforce_loop(&stop, 3, std::ref(fake), s), 0);
  // Both sessions are told at the same moment, but in different words: the parent hears whose time
  // is ending, the child that it is their own.
  EXPECT_EQ(m.told, (std::vector<MemorySeams::Told>{
                        {1, "再 5 分鐘 大寶 的時間到，這台電腦會斷網。"},
                        {2, "再 5 分鐘（20:00）就要斷網了，記得先存檔。"},
                    }));
  EXPECT_EQ(messages().back(), "提醒孩子：5 分鐘後斷網");
}

}  // namespace guard_accounts

TEST_F(GuardTest, AMessageThatDoesNotArriveIsLoggedOnceAndTheTicksGoOn) {
  struct Case {
    const char* name;
    os::Delivery (*send)();
    std::string why;
  };
  const Case cases[] = {
      {"refused",
       [] {
         return os::Delivery{false, "沒有人登入"};
       },
       "沒有人登入"},
      {"throws", []() -> os::Delivery { throw std::runtime_error("boom"); }, "boom"},
  };
  for (const Case& c : cases) {
    test::TempProgramData fresh;
    save_cfg(managed(std::nullopt, default_cfg().week));
    FakeRun fw;
    int sends = 0;
    const ChildMessenger tell = [&](std::string_view, const os::TextFor&, int) {
      ++sends;
      return c.send();
    };
    StopSignal stop;
    EXPECT_EQ(enforce_loop(&stop, EVENING_TICKS, std::ref(fw), evening(tell)), 0) << c.name;
    // Three occasions: five minutes before, one minute before, and the block itself. A failure is
    // noted on the two warning lines; the block's line stays as it is.
    EXPECT_EQ(sends, 3) << c.name;  // never tried again
    EXPECT_EQ(
        messages(),
        (std::vector<std::string>{
            "背景守護啟動", "時段內 → 可上網", "提醒孩子：5 分鐘後斷網（沒有送到：" + c.why + "）",
            "提醒孩子：1 分鐘後斷網（沒有送到：" + c.why + "）", "時段外 → 斷網"}))
        << c.name;
    EXPECT_TRUE(fw.rule) << c.name;
    EXPECT_TRUE(fs::exists(heartbeat_path())) << c.name;
  }
}

TEST_F(GuardTest, AnUnboundedRunWaitsBetweenTicksUntilStopped) {
  save_cfg(managed(BLOCK));
  fake.rule = true;
  std::mutex mu;
  std::condition_variable cv;
  int enables = 0;
  const CommandRunner run = [&](const Args& args, int timeout) {
    std::lock_guard lock(mu);
    // Counted under the lock that the waiting test thread holds while it looks at the count, so
    // the notification cannot be missed.
    if (verb(args) == "set") ++enables, cv.notify_all();
    return fake(args, timeout);
  };
  StopSignal stop;
  int rc = -1;
  // Without a number of ticks the loop ends only by the stop signal, so it needs a thread of its
  // own.
  std::thread guard([&] { rc = enforce_loop(&stop, std::nullopt, run); });
  bool first = false, more = false;
  {
    std::unique_lock lock(mu);
    // The long limit only matters on failure; normally the first tick's re-enable ends the wait at
    // once.
    first = cv.wait_for(lock, std::chrono::seconds(30), [&] { return enables == 1; });
    // The next tick is ten seconds away: nothing happens meanwhile.
    more = cv.wait_for(lock, std::chrono::milliseconds(700), [&] { return enables > 1; });
  }
  // Stop and join come before the checks, whatever the waits found: destroying a thread that can
  // still be joined ends the whole process. After the join rc and enables can be read without the
  // lock.
  stop.set();
  guard.join();
  EXPECT_TRUE(first);
  EXPECT_FALSE(more);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(enables, 1);
}

// Takes ten real seconds: without a signal to wait on, the loop still pauses between two ticks.
// The other tests that pass no signal run a single tick.
TEST_F(GuardTest, ABoundedRunWithoutStopSignalPausesATick) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(enforce_loop(nullptr, 2, std::ref(fake)), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(TICK));
  EXPECT_EQ(messages().size(), 2u);
}

TEST(StopSignal, WaitReportsWhetherItWasSet) {
  StopSignal s;
  // The result says whether the signal is set, not whether the time ran out. It is not used up by
  // a wait, so both waits after set() report it.
  EXPECT_FALSE(s.wait(0));
  EXPECT_FALSE(s.wait(0.01));
  s.set();
  EXPECT_TRUE(s.wait(0));
  EXPECT_TRUE(s.wait(1000));  // at once, not after the time
}

struct LogTest : testing::Test {
  test::TempProgramData data;
  // The folder is all these tests need, and they must make it themselves, because write_log does
  // not.
  void SetUp() override { fs::create_directories(app_dir()); }
};

TEST_F(LogTest, WritesOneStampedLineEndedByCrLf) {
  write_log("時段外 → 斷網");
  // A line break inside the message is kept as it is; CR LF is written only at its end.
  write_log("two\nlines");
  const std::string bytes = read_bytes(log_path());
  EXPECT_TRUE(std::regex_match(bytes, std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d "
                                                 "時段外 → 斷網\r\n"
                                                 "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d "
                                                 "two\nlines\r\n")))
      << bytes;
}

TEST_F(LogTest, RotatesOnlyPastTheLimit) {
  // Exactly 256 KiB. The size is checked before writing and must exceed the limit, so this file
  // still takes one more line: 20 characters of stamp, 5 of text and 2 for the line's end.
  const std::string at_limit(262144, 'a');
  write_bytes(log_path(), at_limit);
  write_log("grows");
  EXPECT_FALSE(fs::exists(app_dir() / "log.txt.1"));
  EXPECT_EQ(fs::file_size(log_path()), 262144u + 20 + 5 + 2);

  // Just one older file is kept: the next rotation replaces it.
  write_bytes(app_dir() / "log.txt.1", "older generation");
  const std::string past_limit(262145, 'b');
  write_bytes(log_path(), past_limit);
  write_log("fresh");
  EXPECT_EQ(read_bytes(app_dir() / "log.txt.1"), past_limit);
  const std::vector<std::string> lines = read_log();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(20), "fresh");
}

TEST_F(LogTest, NeverFailsAndNeverMakesTheFolder) {
  fs::remove_all(app_dir());
  // Losing the line is accepted: a log that cannot be written must not disturb its caller.
  write_log("lost");
  EXPECT_FALSE(fs::exists(app_dir()));
  EXPECT_EQ(read_log(), std::vector<std::string>{});
}

TEST_F(LogTest, ReadsTheLastLinesOfTheCurrentFileOnly) {
  write_bytes(app_dir() / "log.txt.1", "old\r\n");
  // CR LF, LF alone and CR alone all end a line, and the break at the very end does not add an
  // empty one.
  write_bytes(log_path(), "one\r\ntwo\nthree\rfour\r\n");
  EXPECT_EQ(read_log(), (std::vector<std::string>{"one", "two", "three", "four"}));
  EXPECT_EQ(read_log(2), (std::vector<std::string>{"three", "four"}));
  // A byte that is not valid UTF-8 turns into U+FFFD instead of spoiling the line. Empty lines
  // count, and so does a last line without an end.
  write_bytes(log_path(), "caf\xE9\r\n\r\nend");
  EXPECT_EQ(read_log(), (std::vector<std::string>{"caf\uFFFD", "", "end"}));
}

TEST_F(LogTest, HeartbeatFreshnessAndBadFiles) {
  const double now = now_ts();
  struct Case {
    std::string bytes;
    bool running;
    std::optional<Heartbeat> record;
  };
  const auto at = [](double ts) { return heartbeat_json({ts, true, "manual_block", 1234}); };
  // A heartbeat is fresh at 44 seconds and stale at 45.5; one from the future counts as fresh. In
  // an object, a missing or mistyped member takes its default, and a time of 0 is stale. Here 1 is
  // not true, unlike the configuration's "yes". Text that is no JSON object gives no record at
  // all.
  const Case cases[] = {
      {at(now - 44), true, Heartbeat{now - 44, true, "manual_block", 1234}},
      {at(now - 45.5), false, Heartbeat{now - 45.5, true, "manual_block", 1234}},
      {at(now + 3600), true, Heartbeat{now + 3600, true, "manual_block", 1234}},
      {R"({"blocked": true})", false, Heartbeat{0, true, "", 0}},
      {R"({"ts": "soon", "blocked": 1, "reason": 5, "pid": 1.5})", false, Heartbeat{}},
      {"", false, std::nullopt},
      {"not json", false, std::nullopt},
      {"[1, 2]", false, std::nullopt},
  };
  for (const Case& c : cases) {
    write_bytes(heartbeat_path(), c.bytes);
    const auto [running, record] = heartbeat();
    EXPECT_EQ(running, c.running) << c.bytes;
    EXPECT_EQ(record, c.record) << c.bytes;
  }
  fs::remove(heartbeat_path());
  // A missing file gives the same answer as an unreadable one: not running, no record.
  EXPECT_EQ(heartbeat(), std::make_pair(false, std::optional<Heartbeat>()));
}

// One line in the members' order, the time always with a fraction, and whatever the reason
// holds reads back as written.
TEST(HeartbeatJson, OneLineInOrderThatReadsBack) {
  EXPECT_EQ(heartbeat_json({1762705200.5, true, "manual_block", 1234}),
            R"({"ts": 1762705200.5, "blocked": true, "reason": "manual_block", "pid": 1234})");
  // The whole second is the point here: it must still be written with ".0".
  EXPECT_EQ(heartbeat_json({1762705200, false, "off", 7}),
            R"({"ts": 1762705200.0, "blocked": false, "reason": "off", "pid": 7})");
  test::TempProgramData data;
  fs::create_directories(app_dir());
  // Takes the current time so that the record also counts as running; the quotes and the backslash
  // have to be escaped on writing and restored on reading.
  const Heartbeat odd{now_ts(), true, "a \"quoted\\ reason\"", 42};
  write_bytes(heartbeat_path(), heartbeat_json(odd));
  EXPECT_EQ(heartbeat(), std::make_pair(true, std::optional<Heartbeat>(odd)));
}

}  // namespace
}  // namespace pl
