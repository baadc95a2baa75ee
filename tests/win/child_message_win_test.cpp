// The guard's messages to the signed-in users, through the real call. Wine shows
// none and refuses without an error code; Windows shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/local_clock.h"
#include "on_wine.h"
#include "pl_core/app_name.h"
#include "pl_core/enforcement/event_log.h"
#include "pl_core/enforcement/fake_run.h"
#include "pl_core/enforcement/guard.h"
#include "pl_core/enforcement/memory_seams.h"
#include "pl_core/os/os.h"
#include "support/temp_program_data.h"

namespace pl {
namespace {

// A refusal must say why in words, never the text of "no error".
void expect_sensible(const os::Delivery& d) {
  if (d.delivered) return;
  EXPECT_FALSE(d.failure.empty());
  EXPECT_NE(d.failure.find("WTSSendMessageW"), std::string::npos) << d.failure;
  const std::string no_error = os::error_description(0);
  if (!no_error.empty()) {
    EXPECT_EQ(d.failure.find(no_error), std::string::npos) << d.failure;
  }
}

// Each screen's text is chosen by its user's SID, as the sessions' reading tells it: under
// Wine the console's, the running account.
TEST(ChildMessageWin, EachScreenIsToldByItsOwnUserAndTheCallReturnsAtOnce) {
  std::vector<std::string> asked;
  const os::TextFor text = [&](std::string_view sid) {
    asked.emplace_back(sid);
    return "再 1 分鐘（21:00）就要斷網了。";
  };
  expect_sensible(os::message_signed_in_users(APP_NAME, text, 1));
  const std::optional<std::vector<os::SessionUser>> users = os::signed_in_users();
  ASSERT_TRUE(users.has_value());
  for (const std::string& sid : asked) {
    if (!sid.empty()) EXPECT_EQ(std::ranges::count(*users, sid, &os::SessionUser::sid), 1) << sid;
  }
  if (test::on_wine()) EXPECT_EQ(asked, std::vector<std::string>{os::own_account_sid()});
}

TEST(ChildMessageWin, TheGuardWithTheRealCallLogsEachWarningOnceAndNoError) {
  test::TempProgramData data;
  Config cfg = default_cfg();
  cfg.enabled = true;
  save_cfg(cfg);
  FakeRun fake;
  const double start = test::local_ts(2026, 11, 9, 20, 50);  // Monday; the slot ends at 21:00
  StopSignal stop;
  Seams seams = memory_seams();
  seams.clock = [start, n = 0]() mutable { return start + double(TICK) * n++; };
  seams.tell = system_seams().tell;
  EXPECT_EQ(enforce_loop(&stop, 64, std::ref(fake), seams), 0);

  std::vector<std::string> warnings;
  for (const std::string& line : read_log(1000)) {
    const std::string msg = line.substr(20);
    EXPECT_NE(msg.rfind("出錯：", 0), 0u) << msg;
    if (msg.rfind("提醒孩子：", 0) == 0) warnings.push_back(msg);
  }
  ASSERT_EQ(warnings.size(), 2u);
  const std::string heads[] = {"提醒孩子：5 分鐘後斷網", "提醒孩子：1 分鐘後斷網"};
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string& w = warnings[i];
    ASSERT_EQ(w.rfind(heads[i], 0), 0u) << w;
    if (w == heads[i]) continue;  // delivered
    const std::string open = "（沒有送到：", close = "）";
    ASSERT_EQ(w.compare(heads[i].size(), open.size(), open), 0) << w;
    ASSERT_TRUE(w.ends_with(close)) << w;
    const std::size_t from = heads[i].size() + open.size();
    expect_sensible({false, w.substr(from, w.size() - from - close.size())});
  }
  EXPECT_TRUE(fake.rule);
}

}  // namespace
}  // namespace pl
