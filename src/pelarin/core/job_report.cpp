#include "pelarin/core/job_report.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "pl_core/text_codec.h"

namespace pelarin {

namespace {

constexpr std::string_view IDEOGRAPHIC_SPACE = "\u3000";
constexpr std::array<std::string_view, 2> FAILURE_MARKS = {"✘ ", "⚠ "};
// Lines marked ⚠ for the parent's attention that report a step done, not one that failed.
constexpr std::array<std::string_view, 2> DONE_NOTICES = {"資料夾原本不是這個程式建的",
                                                          "刪掉資料夾裡不是這個程式放的東西"};

// A step's failed line, by how it begins, and what it leaves behind in the parent's words.
struct Leftover {
  std::string_view step, left;
};
constexpr Leftover REMOVAL_LEFTOVERS[] = {
    {"移除背景守護", "背景守護還在"},
    {"解除斷網", "防火牆規則還在"},
    {"移除安全模式守護", "安全模式用的背景守護還在"},
    {"安全模式守護停不下來", "安全模式用的背景守護停不下來"},
    {"改時區的權限沒有還原", "改時區的權限還沒還給孩子的帳號"},
    {"有些設定檔刪不掉", "有些設定檔還在"},
    {"背景守護還在，所以資料夾", "資料夾和背景守護程式先留著"},
};
constexpr Leftover ENABLING_LEFTOVERS[] = {
    {"孩子的帳號可能還能改時區", "孩子的帳號可能還能改時區"},
    {"安全模式守護沒有設好", "安全模式開機時不會斷網"},
    {"安全模式守護停不下來", "安全模式用的背景守護停不下來"},
};

template <size_t N>
std::vector<std::string> leftovers(const std::vector<std::string>& failed,
                                   const Leftover (&table)[N]) {
  std::vector<std::string> out;
  for (const std::string& line : failed) {
    std::string said = line.substr(0, line.find("："));  // a step of no known kind says itself
    for (const Leftover& l : table)
      if (line.starts_with(l.step)) said = std::string(l.left);
    out.push_back(std::move(said));
  }
  return out;
}

}  // namespace

pl::LogSink StepFailures::watch(pl::LogSink log) {
  return [log = std::move(log), failed = failed_](const std::string& msg, pl::Tag tag) {
    std::string_view text = msg;
    if (text.starts_with(IDEOGRAPHIC_SPACE)) {
      text.remove_prefix(IDEOGRAPHIC_SPACE.size());
      for (std::string_view mark : FAILURE_MARKS) {
        if (!text.starts_with(mark)) continue;
        const std::string_view said = text.substr(mark.size());
        if (std::none_of(DONE_NOTICES.begin(), DONE_NOTICES.end(),
                         [&](std::string_view done) { return said.starts_with(done); }))
          failed->emplace_back(said);
      }
    }
    log(msg, tag);
  };
}

std::string removal_shortfall(const std::vector<std::string>& failed) {
  if (failed.empty()) return {};
  const std::vector<std::string> left = leftovers(failed, REMOVAL_LEFTOVERS);
  // Files that are held go only after a restart; everything else goes on a second try.
  const bool only_files = left == std::vector<std::string>{"有些設定檔還在"};
  return "⚠ 沒有完全移除：" + pl::join(left, "、") +
         (only_files ? "，重開機後再按一次「完全移除」" : "，請再按一次「完全移除」");
}

std::string enabling_shortfall(const std::vector<std::string>& failed) {
  if (failed.empty()) return {};
  return "⚠ 還有一步沒做好：" + pl::join(leftovers(failed, ENABLING_LEFTOVERS), "、") +
         "（先按「暫停管理」再啟用就會再試一次）";
}

}  // namespace pelarin
