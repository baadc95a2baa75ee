#include "pl_core/policy/decision.h"

namespace pl {

namespace {

// Each reason's code (the heartbeat's, the configuration's words for it) and its words in
// the event log's state line.
struct ReasonTexts {
  Reason reason;
  std::string_view code, words;
};
constexpr ReasonTexts REASONS[] = {
    {Reason::off, "off", "管理停用"},
    {Reason::manual_block, "manual_block", "手動斷網"},
    {Reason::temp_allow, "temp_allow", "暫時開放"},
    {Reason::schedule_allow, "schedule_allow", "時段內"},
    {Reason::schedule_block, "schedule_block", "時段外"},
    {Reason::allowance_used, "allowance_used", "今天的時間用完"},
};

const ReasonTexts& texts_of(Reason r) {
  for (const ReasonTexts& t : REASONS)
    if (t.reason == r) return t;
  return REASONS[0];
}

}  // namespace

std::string_view reason_code(Reason r) {
  return texts_of(r).code;
}

std::string_view reason_words(Reason r) {
  return texts_of(r).words;
}

bool in_slots(const Config& cfg, const std::tm& local) {
  return in_day(cfg, wall_minute(local));
}

Decision decide(const Config& cfg, double now) {
  return decide(cfg, now, Usage{});
}

Decision decide(const Config& cfg, double now, const Usage& use) {
  return decide_with(
      cfg, now, [&] { return wall_minute(local_time(now, zone_of(cfg))); },
      [&](std::int64_t date) { return use.on(date); });
}

TodayUse today_use(const Config& cfg, double now, const Usage& use) {
  const WallMinute w = wall_minute(local_time(now, zone_of(cfg)));
  const bool weekday = w.day >= 0 && w.day < 7;
  return {weekday ? cfg.daily_minutes[std::size_t(w.day)] : std::nullopt, use.on(w.date)};
}

}  // namespace pl
