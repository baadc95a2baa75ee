#include "pelarin/core/extra_today.h"

#include "pl_core/local_time.h"
#include "pl_core/policy/decision.h"

namespace pelarin {

namespace {

std::int64_t today(const pl::Config& cfg, double now) {
  return pl::wall_minute(pl::local_time(now, pl::zone_of(cfg))).date;
}

std::optional<pl::Extra>& extra_of(pl::Config& cfg, const std::optional<std::string>& sid) {
  return sid ? cfg.accounts.rules.at(*sid).extra : cfg.extra;
}

}  // namespace

ExtraToday extra_today(const pl::Config& cfg, const std::optional<std::string>& chosen,
                       double now) {
  ExtraToday t{.name = "一般時段"};
  const auto it = chosen ? cfg.accounts.rules.find(*chosen) : cfg.accounts.rules.end();
  if (it != cfg.accounts.rules.end()) {
    const pl::AccountRules& rules = it->second;
    t.name = rules.name;
    if (rules.kind == pl::AccountKind::free) {
      t.refusal = rules.name + " 不限制，不用多給";
      return t;
    }
    if (rules.kind == pl::AccountKind::unreadable || !cfg.accounts.unread.empty()) {
      t.refusal = "讀不到 " + rules.name + " 的設定，不能多給";
      return t;
    }
    t.sid = it->first;
  }
  const pl::Config rules = pl::rules_of(cfg, t.sid);
  t.limit = pl::today_use(rules, now, {}).limit;
  if (rules.extra && rules.extra->date == today(cfg, now)) t.given = rules.extra->minutes;
  if (!t.limit)
    t.refusal = "今天沒有設定每天最多，不用多給";
  else if (extra_room(t) <= 0)
    t.refusal = "今天最多已經是一整天，不用多給";
  return t;
}

int extra_room(const ExtraToday& today) {
  return pl::MINUTES_A_DAY - today.limit.value_or(pl::MINUTES_A_DAY);
}

void give_extra(pl::Config& cfg, const std::optional<std::string>& sid, double now, int minutes) {
  std::optional<pl::Extra>& extra = extra_of(cfg, sid);
  const std::int64_t date = today(cfg, now);
  const int before = extra && extra->date == date ? extra->minutes : 0;
  extra = pl::Extra{date, before + minutes};
}

}  // namespace pelarin
