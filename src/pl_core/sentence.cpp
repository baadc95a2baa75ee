#include "pl_core/sentence.h"

#include <cstdio>

#include "pl_core/day_text.h"
#include "pl_core/decision.h"
#include "pl_core/local_time.h"

namespace pl {

namespace {

constexpr int SCAN_MINUTES = 8 * 24 * 60;

std::int64_t local_day_number(const std::tm& t) {
  return days_from_civil(t.tm_year + 1900LL, t.tm_mon + 1, t.tm_mday);
}

std::string clock_text(const std::tm& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d", t.tm_hour, t.tm_min);
  return buf;
}

}  // namespace

std::optional<std::int64_t> next_change(const Config& cfg, double now) {
  const bool current = decide(cfg, now).block;
  const std::int64_t whole = clamp_seconds(now);
  const std::int64_t start = (whole / 60 + 1) * 60;  // whole is positive
  LocalMinutes clock;
  for (int i = 0; i < SCAN_MINUTES; ++i) {
    const std::int64_t t = start + std::int64_t(i) * 60;
    if (decide_with(cfg, double(t), [&] { return clock.at(t); }).block != current) return t;
  }
  return std::nullopt;
}

std::string when_text(double ts, double now) {
  const std::tm when = local_time(ts);
  const std::int64_t days = local_day_number(when) - local_day_number(local_time(now));
  if (days == 0) return "今天 " + clock_text(when);
  if (days == 1) return "明天 " + clock_text(when);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d/%d（%s）", when.tm_mon + 1, when.tm_mday,
                WEEKDAYS[std::size_t((when.tm_wday + 6) % 7)].c_str());
  return buf + clock_text(when);
}

Verdict verdict(const Config& cfg, double now) {
  const Decision d = decide(cfg, now);
  if (d.reason == Reason::off) return {"管理沒有啟用：這台電腦隨時都能上網。", "off"};

  if (d.reason == Reason::manual_block) {
    const double until = cfg.override->until;
    return {"🔴 手動斷網中" + (until != 0 ? "，" + when_text(until, now) + " 恢復照時段"
                                         : std::string("，要按「恢復照時段」才會再通")),
            "block"};
  }

  const std::optional<std::int64_t> next = next_change(cfg, now);
  const std::string tail =
      next ? "（" + when_text(double(*next), now) + " " + (d.block ? "恢復上網" : "開始斷網") + "）"
           : "";
  switch (d.reason) {
    case Reason::temp_allow: {
      const double until = cfg.override->until;
      return {"🟢 暫時開放中，" + when_text(until, now) + " 結束" +
                  (next && double(*next) > until ? tail : ""),
              "allow"};
    }
    case Reason::schedule_block:
      return {"🔴 現在是不能上網的時段" + tail, "block"};
    default:
      return {"🟢 現在可以上網" + tail, "allow"};
  }
}

}  // namespace pl
