/*
 * Works out whose daily limit can take extra minutes today, and records them. Call extra_today
 * first: give_extra checks neither the refusal nor extra_room, and needs the sid that came back.
 * Pass both the same `now`, or a midnight in between would book the minutes to another day.
 */
#include "pelarin/core/extra_today.h"

#include "pelarin/core/account_choice.h"
#include "pl_core/local_time.h"
#include "pl_core/policy/decision.h"

namespace pelarin {

namespace {

std::int64_t today(const pl::Config& cfg, double now) {
  return pl::wall_minute(pl::local_time(now, pl::zone_of(cfg))).date;
}

// `at` needs an existing record; extra_today sets a sid only for the own kind, which has one.
std::optional<pl::Extra>& extra_of(pl::Config& cfg, const std::optional<std::string>& sid) {
  return sid ? cfg.accounts.rules.at(*sid).extra : cfg.extra;
}

}  // namespace

ExtraToday extra_today(const pl::Config& cfg, const std::optional<std::string>& chosen,
                       double now) {
  ExtraToday t{.name = "一般時段"};
  // An account that follows the general week gives to it.
  const RulesKind kind = chosen ? kind_of(cfg, *chosen) : RulesKind::general;
  if (kind != RulesKind::general) {
    const pl::AccountRules* rules = cfg.accounts.find(*chosen);
    t.name = rules ? rules->name : *chosen;
  }
  if (kind == RulesKind::free) {
    t.refusal = t.name + " 不限制，不用多給";
    return t;
  }
  if (kind == RulesKind::unreadable) {
    t.refusal = "讀不到 " + t.name + " 的設定，不能多給";
    return t;
  }
  if (kind == RulesKind::own) t.sid = chosen;
  const pl::Config rules = pl::rules_of(cfg, t.sid);
  t.limit = pl::today_use(rules, now, {}).limit;
  // Minutes given on another date count as none.
  if (rules.extra && rules.extra->date == today(cfg, now)) t.given = rules.extra->minutes;
  if (!t.limit)
    t.refusal = "今天沒有設定每天最多，不用多給";
  else if (extra_room(t) <= 0)
    t.refusal = "今天最多已經是一整天，不用多給";
  return t;
}

int extra_room(const ExtraToday& today) {
  // A limit of 120 leaves 1440 - 120 = 1320; no limit leaves 0.
  return pl::MINUTES_A_DAY - today.limit.value_or(pl::MINUTES_A_DAY);
}

void give_extra(pl::Config& cfg, const std::optional<std::string>& sid, double now, int minutes) {
  std::optional<pl::Extra>& extra = extra_of(cfg, sid);
  const std::int64_t date = today(cfg, now);
  // Gifts on one day add up, 30 then 15 making 45; a new day starts from 0.
  const int before = extra && extra->date == date ? extra->minutes : 0;
  extra = pl::Extra{date, before + minutes};
}

}  // namespace pelarin
