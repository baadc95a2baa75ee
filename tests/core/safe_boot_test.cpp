/*
 * Checks which services are added to the list that safe mode with networking starts, and how they
 * are taken off again. Listing writes the names it added to a record file, and unlisting reads
 * that file to decide what to remove, so the record is the only link between the two calls. Most
 * tests run on simulated service entries and a record in a temporary directory. The last one feeds
 * made-up service states to the check that warns when the protection is not running.
 */
#include "pl_core/enforcement/safe_boot.h"
#include "pl_core/enforcement/event_log.h"
#include "pl_core/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "pl_core/enforcement/memory_seams.h"
#include "support/temp_program_data.h"

namespace pl {
namespace {

struct SafeBoot : ::testing::Test {
  test::TempProgramData data;
  MemorySeams memory;
  std::vector<std::string> lines;
  void SetUp() override { std::filesystem::create_directories(app_dir()); }
  // The returned function holds a pointer to the fixture and so must not outlive the test.
  LogSink sink() {
    return [this](const std::string& m, Tag) { lines.push_back(m); };
  }
  std::string record() { return test::read_bytes(safe_boot_record_path()); }
};

// Safe mode with networking starts what Network lists by name or by group: only what is
// listed neither way is added, and removal takes away exactly that.
TEST_F(SafeBoot, OnlyWhatIsListedNeitherWayIsAddedAndLaterRemoved) {
  // MpsSvc is covered through its group and mpsdrv by its own name, although its group is not
  // listed. BFE is covered neither way, so it is the only one added and recorded.
  memory.groups = {{"MpsSvc", "NetworkProvider"}, {"mpsdrv", "Extended Base"}};
  memory.entries = {"Network NetworkProvider", "Network mpsdrv"};
  const std::set<std::string> before = memory.entries;

  list_protection(memory.seams().services);

  EXPECT_EQ(memory.entries,
            (std::set<std::string>{"Network BFE", "Network NetworkProvider", "Network mpsdrv"}));
  EXPECT_EQ(record(), R"({"added":["BFE"]})");

  unlist_protection(sink(), memory.seams().services);
  EXPECT_EQ(memory.entries, before);
  EXPECT_TRUE(lines.empty());
}

// An update finds its own entries listed and adds nothing, but the record still names them.
TEST_F(SafeBoot, AnUpdateKeepsWhatTheRecordNames) {
  list_protection(memory.seams().services);
  ASSERT_EQ(record(), R"({"added":["BFE","MpsSvc","mpsdrv"]})");
  // Clears the calls of the first run, so that the check below sees only the second. If that run
  // recorded just its own additions, the record would end up empty and removal would leave all
  // three entries behind.
  memory.calls.clear();

  list_protection(memory.seams().services);

  EXPECT_TRUE(memory.calls.empty());
  EXPECT_EQ(record(), R"({"added":["BFE","MpsSvc","mpsdrv"]})");
  unlist_protection(sink(), memory.seams().services);
  EXPECT_TRUE(memory.entries.empty());
}

TEST_F(SafeBoot, ARecordThatCannotBeReadTouchesNone) {
  memory.entries = {"Network BFE", "Network MpsSvc", "Network mpsdrv"};
  // Broken JSON, a string where a list belongs, and a list where an object belongs. Without a
  // readable record nobody can tell which entries were there before, so all three stay and one
  // line reports it.
  for (const std::string bytes : {"{", R"({"added":"BFE"})", "[]"}) {
    SCOPED_TRACE(bytes);
    test::write_bytes(safe_boot_record_path(), bytes);
    lines.clear();

    unlist_protection(sink(), memory.seams().services);

    EXPECT_EQ(memory.entries.size(), 3u);
    EXPECT_EQ(lines, std::vector<std::string>{
                         "\u3000⚠ 看不懂安全模式要啟動哪些系統防護的紀錄：那些設定都沒有動"});
  }
}

// Only the protection's own names count: a record can make removal take away nothing else.
TEST_F(SafeBoot, ARecordNamesOnlyTheProtection) {
  memory.entries = {"Network Tcpip", "Network BFE"};
  test::write_bytes(safe_boot_record_path(), R"({"added":["Tcpip","BFE"]})");

  unlist_protection(sink(), memory.seams().services);

  EXPECT_EQ(memory.entries, std::set<std::string>{"Network Tcpip"});
}

TEST_F(SafeBoot, ANoticeWhenTheProtectionDoesNotRunInSafeMode) {
  struct Case {
    std::string state;  // the state line of "sc query MpsSvc"
    bool notice;
  };
  for (const Case& c :
       {Case{"4  RUNNING", false}, Case{"1  STOPPED", true}, Case{"2  START_PENDING", true}}) {
    SCOPED_TRACE(c.state);
    std::error_code ec;
    // Starts each case with no log, so the count below covers only that case's notices.
    std::filesystem::remove(log_path(), ec);
    int asked = 0;
    const CommandRunner run = [&](const std::vector<std::string>& args, int) {
      EXPECT_EQ(args, (std::vector<std::string>{"sc", "query", "MpsSvc"}));
      ++asked;
      return CmdResult{0, "SERVICE_NAME: MpsSvc\n        STATE              : " + c.state};
    };
    StopSignal stop;

    check_protection_runs(run, stop, 0.01);

    // RUNNING settles it at the first query. Any other state tried here, START_PENDING included,
    // is asked about three times before the notice is written.
    EXPECT_EQ(asked, c.notice ? 3 : 1);
    const std::vector<std::string> log = read_log();
    ASSERT_EQ(log.size(), c.notice ? 1u : 0u);
    if (c.notice) {
      // Skips the 19 characters of the time stamp and the space after it.
      EXPECT_EQ(log[0].substr(20), "⚠ 安全模式開機，可是系統防護沒有在執行：這次開機擋不住上網");
    }
  }
}

}  // namespace
}  // namespace pl
