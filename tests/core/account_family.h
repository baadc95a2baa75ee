// The family the account tests share, on Monday 9 November 2026 with the default general
// week (16:00 to 21:00 on weekdays): the parent free of limits; the elder child 08:00 to 22:00
// every day with an hour a day; the younger one 17:00 to 19:00; a guest whose record cannot be
// read; and the grandparents, who have no record and follow the general week.
#pragma once

#include <cstdint>
#include <string>

#include "pl_core/local_time.h"
#include "pl_core/policy/config.h"
#include "pl_core/policy/decision.h"

namespace pl::test {

inline const std::string PARENT = "S-1-5-21-0-0-0-1000", CHILD = "S-1-5-21-0-0-0-1001",
                         SMALL = "S-1-5-21-0-0-0-1002", PLAIN = "S-1-5-21-0-0-0-1003",
                         BROKEN = "S-1-5-21-0-0-0-1004", GRANDPA = "S-1-5-21-0-0-0-1005";
inline const SignedIn P{PARENT, "媽媽"}, C{CHILD, "大寶"}, S{SMALL, "小寶"}, G{PLAIN, "阿公"},
    B{BROKEN, "客人"};

inline std::int64_t date_of(double ts) {
  return wall_minute(local_time(ts)).date;
}

inline Config family() {
  Config cfg = default_cfg();
  cfg.enabled = true;
  cfg.accounts.rules[PARENT] = {.name = "媽媽", .kind = AccountKind::free};
  AccountRules child{.name = "大寶"};
  child.week.fill({{480, 1320}});
  child.daily_minutes.fill(60);
  cfg.accounts.rules[CHILD] = child;
  AccountRules small{.name = "小寶"};
  small.week.fill({{1020, 1140}});
  cfg.accounts.rules[SMALL] = small;
  cfg.accounts.rules[BROKEN] = {
      .name = "客人", .kind = AccountKind::unreadable, .unread = "{\"week\": 3}"};
  return cfg;
}

}  // namespace pl::test
