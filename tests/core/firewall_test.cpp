#include "pl_core/enforcement/firewall.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "pl_core/enforcement/fake_run.h"

#ifndef _WIN32
#include <signal.h>
#include <unistd.h>

#include <fstream>

#include "support/temp_program_data.h"
#endif

namespace pl {
namespace {

using Args = std::vector<std::string>;

const std::string NAME_ITEM = "name=LumdraPelarin-Block-Out";
// Whole argument lists, compared for equality, so item order matters as much as spelling. The verb
// sits at index 3, which Scripted and the ApplyNow table both rely on.
const Args QUERY = {"netsh", "advfirewall", "firewall", "show", "rule", NAME_ITEM};
const Args DELETE = {"netsh", "advfirewall", "firewall", "delete", "rule", NAME_ITEM};
const Args ENABLE = {"netsh",   "advfirewall", "firewall",   "set",         "rule",
                     NAME_ITEM, "new",         "enable=yes", "action=block"};

// The manual block wins over the schedule, so the expected decision does not depend on the hour at
// which the test runs.
Config blocking_cfg() {
  Config cfg = default_cfg();
  cfg.enabled = true;
  cfg.override = Override{"block", 0};
  return cfg;
}

Config allowing_cfg() {
  Config cfg = default_cfg();
  cfg.enabled = false;
  return cfg;
}

// FakeRun with some answers replaced, keyed by the command's verb ("show", "add", ...).
struct Scripted {
  // Also records the scripted calls, so one list holds the order of all commands, whoever answered
  // them.
  FakeRun fake;
  std::map<std::string, CmdResult> answers;
  CmdResult operator()(const Args& args, int timeout) {
    // A shorter command has no item 3 to look up and goes straight to the fake.
    if (args.size() > 3)
      if (auto it = answers.find(args[3]); it != answers.end()) {
        // A scripted answer leaves fake.rule as it was: a refused delete keeps the rule, and a
        // refused add creates none.
        fake.calls.push_back(args);
        return it->second;
      }
    return fake(args, timeout);
  }
};

TEST(RuleAdd, DeletesThenAddsTheRuleWithTheBuiltInRanges) {
  FakeRun fake;
  const auto [ok, text] = rule_add(default_cfg(), std::ref(fake));
  EXPECT_TRUE(ok);
  EXPECT_EQ(text, "Ok.");
  EXPECT_TRUE(fake.rule);
  ASSERT_EQ(fake.calls.size(), 2u);
  EXPECT_EQ(fake.calls[0], DELETE);
  const Args& add = fake.calls[1];
  // Fatal on purpose: items 10 and 11 are indexed below.
  ASSERT_EQ(add.size(), 12u);
  const Args head = {"netsh",   "advfirewall", "firewall",     "add",        "rule",
                     NAME_ITEM, "dir=out",     "action=block", "enable=yes", "profile=any"};
  EXPECT_EQ(Args(add.begin(), add.begin() + 10), head);
  EXPECT_EQ(add[11],
            "description=Lumdra-上網時間管理：不在可上網時段時封鎖連到網際網路（區網照通）");

  // The ranges are the public address space with holes. For IPv4 the holes include 10/8, 127/8,
  // 169.254/16, 172.16/12, 192.168/16 and everything from 224 up; for IPv6 they include ::1,
  // fc00::/7, fe80::/10 and ff00::/8. Closing a hole would cut off local traffic along with the
  // internet.
  const std::string& ip = add[10];
  EXPECT_EQ(ip.size(), 301u);
  EXPECT_EQ(ip,
            "remoteip=1.0.0.0-9.255.255.255,11.0.0.0-126.255.255.255,128.0.0.0-169.253.255.255,"
            "169.255.0.0-172.15.255.255,172.32.0.0-192.167.255.255,192.169.0.0-223.255.255.255,"
            "::2-fbff:ffff:ffff:ffff:ffff:ffff:ffff:ffff,"
            "fe00::-fe7f:ffff:ffff:ffff:ffff:ffff:ffff:ffff,"
            "fec0::-feff:ffff:ffff:ffff:ffff:ffff:ffff:ffff");
  for (const char* lan : {"=10.", ",10.", "127.", "172.16", "172.31", "192.168"})
    EXPECT_EQ(ip.find(lan), std::string::npos) << lan;
}

TEST(RuleAdd, TakesTestRangesOnlyWhenThereAreAny) {
  Config cfg = default_cfg();
  cfg.test_ranges = std::vector<std::string>{"203.0.113.0-203.0.113.255"};
  EXPECT_EQ(block_ranges(cfg), cfg.test_ranges);
  FakeRun fake;
  rule_add(cfg, std::ref(fake));
  EXPECT_EQ(fake.calls.at(1).at(10), "remoteip=203.0.113.0-203.0.113.255");

  // A list that is present but empty counts as no list, so the built-in ranges apply, IPv4 before
  // IPv6.
  cfg.test_ranges = std::vector<std::string>{};
  std::vector<std::string> built_in = NET_V4;
  built_in.insert(built_in.end(), NET_V6.begin(), NET_V6.end());
  EXPECT_EQ(block_ranges(cfg), built_in);
}

TEST(RuleAdd, SucceedsByTheAddAlone) {
  Scripted run;
  run.answers["delete"] = {1, "No rules match"};
  EXPECT_EQ(rule_add(default_cfg(), std::ref(run)), std::make_pair(true, std::string("Ok.")));
  run.answers["add"] = {1, "The requested operation requires elevation."};
  run.answers["delete"] = {0, ""};
  EXPECT_EQ(rule_add(default_cfg(), std::ref(run)),
            std::make_pair(false, std::string("The requested operation requires elevation.")));
  // Two commands for each rule_add: a failed delete does not stop the add, and a refused add is
  // not repeated.
  EXPECT_EQ(run.fake.calls.size(), 4u);
}

// The delete fails when nothing matches, so a query decides: rule gone means success, still with
// the delete's own text.
TEST(RuleDel, AMissingRuleCountsAsRemoved) {
  FakeRun fake;
  EXPECT_EQ(rule_del(std::ref(fake)), std::make_pair(true, std::string("No rules match")));
  EXPECT_EQ(fake.calls, (std::vector<Args>{DELETE, QUERY}));

  fake.calls.clear();
  fake.rule = true;
  EXPECT_EQ(rule_del(std::ref(fake)), std::make_pair(true, std::string()));
  EXPECT_EQ(fake.calls, std::vector<Args>{DELETE});  // no query after a delete that worked
}

// The refusal is scripted but the query reaches the fake, whose flag is still set. That turns the
// same failed delete into a real failure.
TEST(RuleDel, FailsWhenTheRuleIsStillThere) {
  Scripted run;
  run.fake.rule = true;
  run.answers["delete"] = {1, "拒絕存取。"};
  EXPECT_EQ(rule_del(std::ref(run)), std::make_pair(false, std::string("拒絕存取。")));
  EXPECT_EQ(run.fake.calls, (std::vector<Args>{DELETE, QUERY}));
}

TEST(RuleQueries, ExistsAndEnableReadTheExitCode) {
  FakeRun fake;
  EXPECT_FALSE(rule_exists(std::ref(fake)));
  EXPECT_FALSE(rule_enable(std::ref(fake)));
  fake.rule = true;
  EXPECT_TRUE(rule_exists(std::ref(fake)));
  EXPECT_TRUE(rule_enable(std::ref(fake)));
  EXPECT_EQ(fake.calls, (std::vector<Args>{QUERY, ENABLE, QUERY, ENABLE}));

  // A tool that cannot be started reports -1, which must read as "no" rather than as a rule that
  // exists.
  const CommandRunner unstartable = [](const Args&, int) { return CmdResult{-1, "無法執行"}; };
  EXPECT_FALSE(rule_exists(unstartable));
  EXPECT_FALSE(rule_enable(unstartable));
}

// The query that decides whether a rule that would not re-enable is written afresh: only an
// answer from netsh says that the rule is not there.
TEST(RuleQueries, PresenceKnowsNothingWhenTheQueryCouldNotRun) {
  const std::pair<CmdResult, Presence> cases[] = {
      {{0, "Rule Name: LumdraPelarin-Block-Out"}, {true, "Rule Name: LumdraPelarin-Block-Out"}},
      {{1, "No rules match the specified criteria."},
       {false, "No rules match the specified criteria."}},
      {{5, "拒絕存取。"}, {false, "拒絕存取。"}},
      {{-1, "netsh 超過 60 秒沒有結束，已強制結束"},
       {std::nullopt, "netsh 超過 60 秒沒有結束，已強制結束"}},
  };
  for (const auto& [answer, presence] : cases) {
    std::vector<Args> calls;
    const CommandRunner run = [&](const Args& args, int) {
      calls.push_back(args);
      return answer;
    };
    EXPECT_EQ(rule_presence(run), presence) << answer.text;
    EXPECT_EQ(rule_exists(run), presence.present.value_or(false)) << answer.text;
    EXPECT_EQ(calls, (std::vector<Args>{QUERY, QUERY})) << answer.text;
  }
}

TEST(ApplyNow, MakesTheRuleAgreeWithTheDecision) {
  struct Case {
    const char* name;
    Config cfg;
    bool rule;
    // What the caller believes about the rule. Without a belief apply_now spends a "show" to find
    // out; with one it skips that query.
    std::optional<bool> have;
    // First whether the decision is to block, then whether the rule had to be changed. A delete
    // that finds nothing still counts as a change, as the last case shows.
    std::pair<bool, bool> result;
    std::vector<std::string> verbs;  // the commands run, by their fourth item
  };
  const Case cases[] = {
      {"block, no rule, no belief",
       blocking_cfg(),
       false,
       std::nullopt,
       {true, true},
       {"show", "delete", "add"}},
      {"block, rule, no belief", blocking_cfg(), true, std::nullopt, {true, false}, {"show"}},
      {"block, believed present", blocking_cfg(), true, true, {true, false}, {}},
      {"block, believed absent", blocking_cfg(), true, false, {true, true}, {"delete", "add"}},
      {"allow, rule, no belief",
       allowing_cfg(),
       true,
       std::nullopt,
       {false, true},
       {"show", "delete"}},
      {"allow, no rule, believed absent", allowing_cfg(), false, false, {false, false}, {}},
      {"allow, believed present, none there",
       allowing_cfg(),
       false,
       true,
       {false, true},
       {"delete", "show"}},
  };
  for (const Case& c : cases) {
    FakeRun fake;
    fake.rule = c.rule;
    EXPECT_EQ(apply_now(c.cfg, std::ref(fake), c.have), c.result) << c.name;
    EXPECT_EQ(fake.rule, c.result.first) << c.name;
    std::vector<std::string> verbs;
    for (const Args& call : fake.calls) verbs.push_back(call.at(3));
    EXPECT_EQ(verbs, c.verbs) << c.name;
  }
}

TEST(ApplyNow, RaisesWhenTheRuleCannotBeChanged) {
  Scripted run;
  run.answers["add"] = {1, "Access is denied."};
  try {
    apply_now(blocking_cfg(), std::ref(run), false);
    // Reached only when nothing was thrown; FAIL also leaves the test, so the second half would
    // not run.
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "加入斷網規則失敗：Access is denied.");
  }
  run.fake.rule = true;
  // The scripted delete leaves the flag set, so the query after it still finds the rule and the
  // removal is an error.
  run.answers["delete"] = {1, "Access is denied."};
  try {
    apply_now(allowing_cfg(), std::ref(run), true);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "移除斷網規則失敗：Access is denied.");
  }
  EXPECT_TRUE(run.fake.rule);
}

TEST(FirewallState, ServiceRunsOnlyWithStateFour) {
  const std::pair<CmdResult, bool> cases[] = {
      {{0,
        "SERVICE_NAME: MpsSvc\r\n        TYPE               : 20  WIN32_SHARE_PROCESS\r\n"
        "        STATE              : 4  RUNNING\r\n"},
       true},
      {{0,
        "SERVICE_NAME: MpsSvc\n        類型               : 20  WIN32_SHARE_PROCESS\n"
        "        狀態               : 4  RUNNING\n"},
       true},
      {{0, "SERVICE_NAME: MpsSvc\n        STATE              : 1  STOPPED\n"}, false},
      {{0, "STATE : 44  X"}, false},
      {{0, "STATE :4\tRUNNING"}, true},
      {{0, "STATE : 4"}, false},
      {{1060, "[SC] EnumQueryServicesStatus:OpenService FAILED 1060: : 4 x"}, false},
      {{-1, "sc 超過 15 秒沒有結束，已強制結束"}, false},
  };
  for (const auto& [query, running] : cases)
    EXPECT_EQ(service_running(query), running) << query.text;
}

#ifndef _WIN32
TEST(FirewallState, ProfilesWithoutARegistryCountAsOn) {
  const std::vector<std::pair<std::string, bool>> on = {
      {"網域", true}, {"私人", true}, {"公用", true}};
  EXPECT_EQ(firewall_state().profiles, on);
}

// The POSIX stand-in of the runner, with the tools every system has.
TEST(RunCmd, JoinsStdoutThenStderrTrimmed) {
  // Standard error is written first yet comes second in the result, so the order is by stream and
  // not by time. Trimming takes the two leading spaces and the final line end.
  EXPECT_EQ(run_cmd({"sh", "-c", "printf 'err\\n' >&2; printf '  out\\n'; exit 3"}),
            (CmdResult{3, "out\nerr"}));
  EXPECT_EQ(run_cmd({"printf", "%s", "一 二\n\n"}), (CmdResult{0, "一 二"}));
  // Octal 351 is the byte E9, which is not valid UTF-8 in front of a "t" or a line end, so the
  // output is read one byte per character.
  EXPECT_EQ(run_cmd({"printf", "\\351t\\351\\n"}), (CmdResult{0, "été"}));  // Latin-1
}

TEST(RunCmd, AMissingToolGivesMinusOneAndAMessage) {
  const CmdResult r = run_cmd({"pl-no-such-tool", "x"});
  EXPECT_EQ(r.rc, -1);
  EXPECT_NE(r.text.find("pl-no-such-tool"), std::string::npos) << r.text;
  // An empty list has no program to start and must give the same -1.
  EXPECT_EQ(run_cmd({}).rc, -1);
}

TEST(RunCmd, LargeOutputOnBothPipesDoesNotStall) {
  // Standard error fills first: a runner that read only standard output would hang here.
  const CmdResult r = run_cmd(
      {"sh", "-c",
       "head -c 3000000 /dev/zero | tr '\\0' e >&2; head -c 2000000 /dev/zero | tr '\\0' o"},
      60);
  ASSERT_EQ(r.rc, 0);
  ASSERT_EQ(r.text.size(), 5000000u);
  // The first 2,000,000 characters are all "o" and the remaining 3,000,000 all "e", so neither
  // stream was cut short or mixed into the other.
  EXPECT_EQ(r.text.find_first_not_of('o'), 2000000u);
  EXPECT_EQ(r.text.find_first_not_of('e', 2000000), std::string::npos);
}

// Running, as opposed to gone or a zombie that nobody has reaped yet.
bool alive(pid_t pid) {
  // The line starts with the process number, the name in brackets and the state. Splitting at
  // blanks finds the state only for names without a blank, as with sh and sleep here. A process
  // that is gone has no file, so the read fails and gives false.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string skip, state;
  return stat >> skip >> skip >> state && state != "Z";
}

TEST(RunCmd, ATimeOutKillsTheToolAndWhatItStarted) {
  test::TempProgramData data;
  const std::string pid_file = (data.root() / "pids").string();
  // $$ is the shell and $! the background sleep. The wait keeps the shell running past the limit
  // of one second.
  const CmdResult r = run_cmd({"sh", "-c", "sleep 30 & echo $$ $! > '" + pid_file + "'; wait"}, 1);
  EXPECT_EQ(r, (CmdResult{-1, "sh 超過 1 秒沒有結束，已強制結束"}));
  std::ifstream in(pid_file);
  pid_t shell = 0, sleeper = 0;
  ASSERT_TRUE(in >> shell >> sleeper);
  // Checked without any delay: the tool itself must be dead by the time run_cmd returns.
  EXPECT_FALSE(alive(shell));
  // The kill reaches the tool's whole group; the sleep only needs a moment to go.
  for (int i = 0; i < 200 && alive(sleeper); ++i) ::usleep(10000);
  EXPECT_FALSE(alive(sleeper));
}
#endif

}  // namespace
}  // namespace pl
