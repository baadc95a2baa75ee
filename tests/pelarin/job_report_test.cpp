#include "pelarin/core/job_report.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace pelarin {
namespace {

// Every line reaches the output box; only a step's ✘ or ⚠ line counts as a failure.
TEST(StepFailures, PassesEveryLineOnAndNotesTheFailedSteps) {
  std::vector<std::pair<std::string, pl::Tag>> shown;
  StepFailures failures;
  const pl::LogSink log =
      failures.watch([&](const std::string& m, pl::Tag t) { shown.emplace_back(m, t); });
  const std::vector<std::pair<std::string, pl::Tag>> lines = {
      {"▶ 完全移除", pl::Tag::cmd},
      {"\u3000✔ 移除背景守護", pl::Tag::dim},
      {"\u3000✘ 解除斷網", pl::Tag::err},
      {"\u3000⚠ 有些設定檔刪不掉（不影響上網），重開機後再按一次「完全移除」", pl::Tag::warn},
      {"⚠ not a step's line", pl::Tag::warn},
      // Done, for the parent to notice: no failure.
      {"\u3000⚠ 資料夾原本不是這個程式建的，已經換成新的", pl::Tag::warn},
      {"\u3000⚠ 刪掉資料夾裡不是這個程式放的東西：dwmapi.dll", pl::Tag::warn},
  };
  for (const auto& [m, t] : lines) log(m, t);
  EXPECT_EQ(shown, lines);
  EXPECT_EQ(failures.lines(),
            (std::vector<std::string>{
                "解除斷網", "有些設定檔刪不掉（不影響上網），重開機後再按一次「完全移除」"}));
}

TEST(Shortfall, SaysWhatIsLeftAndWhatToDo) {
  // An empty expectation for failed steps: that job has no such step.
  struct Case {
    std::vector<std::string> failed;
    std::string removal, enabling;
  };
  const Case cases[] = {
      {{}, "", ""},
      {{"解除斷網"}, "⚠ 沒有完全移除：防火牆規則還在，請再按一次「完全移除」", ""},
      {{"移除背景守護：拒絕存取。", "解除斷網"},
       "⚠ 沒有完全移除：背景守護還在、防火牆規則還在，請再按一次「完全移除」",
       ""},
      {{"移除背景守護：拒絕存取。", "背景守護還在，所以資料夾和背景守護程式先留著（孩子改不了）"},
       "⚠ 沒有完全移除：背景守護還在、資料夾和背景守護程式先留著，請再按一次「完全移除」",
       ""},
      {{"有些設定檔刪不掉（不影響上網），重開機後再按一次「完全移除」"},
       "⚠ 沒有完全移除：有些設定檔還在，重開機後再按一次「完全移除」",
       ""},
      {{"孩子的帳號可能還能改時區：拒絕存取。", "安全模式守護沒有設好：拒絕存取。"},
       "",
       "⚠ 還有一步沒做好：孩子的帳號可能還能改時區、安全模式開機時不會斷網"
       "（先按「暫停管理」再啟用就會再試一次）"},
      // A step of a kind not known here names itself, up to its reason.
      {{"新的一步：壞了"},
       "⚠ 沒有完全移除：新的一步，請再按一次「完全移除」",
       "⚠ 還有一步沒做好：新的一步（先按「暫停管理」再啟用就會再試一次）"},
  };
  for (const Case& c : cases) {
    if (!c.removal.empty() || c.failed.empty()) {
      EXPECT_EQ(removal_shortfall(c.failed), c.removal);
    }
    if (!c.enabling.empty() || c.failed.empty()) {
      EXPECT_EQ(enabling_shortfall(c.failed), c.enabling);
    }
  }
}

}  // namespace
}  // namespace pelarin
