#include "pelarin/core/week_chart.h"

#include "pl_core/local_time.h"
#include "pl_core/policy/day_text.h"
#include "pl_core/text_codec.h"

namespace pelarin {

namespace {

constexpr const char* SHORT_DAYS[] = {"一", "二", "三", "四", "五", "六", "日"};

}  // namespace

WeekChart week_chart(const pl::Config& cfg, const pl::Usage& use, double now) {
  const pl::WallMinute wall = pl::wall_minute(pl::local_time(now, pl::zone_of(cfg)));
  const std::int64_t today = wall.date;
  WeekChart chart;
  std::vector<std::string> spoken;
  for (std::int64_t date = today - 6; date <= today; ++date) {
    const int day = pl::weekday_of(date);
    const int used = int(use.on(date) / 60);
    const bool is_today = date == today;
    const std::optional<int> limit =
        is_today ? pl::limit_on(cfg.daily_minutes, cfg.extra, wall) : use.limit_on(date);
    chart.bars.push_back({is_today ? std::string("今天") : SHORT_DAYS[day], double(used),
                          limit ? std::optional<double>(*limit) : std::nullopt,
                          pl::minutes_text(used)});
    const std::string over = limit && used > *limit ? "（超過上限）" : "";
    spoken.push_back(pl::WEEKDAYS[size_t(day)] + (is_today ? "（今天）" : "") + " " +
                     pl::minutes_text(used) +
                     (limit ? "，最多 " + pl::minutes_text(*limit) + over : ""));
  }
  chart.spoken = "這一週：" + pl::join(spoken, "；");
  if (use.seconds.empty()) chart.empty_text = "還沒有紀錄";
  return chart;
}

}  // namespace pelarin
