/*
 * Turns the configuration's account records into the choices the parent sees, and a picked kind or
 * week back into configuration. kind_of is the one reading of a record's state, and
 * account_choices builds its entries on it. with_kind, with_week and forgotten work on a copy and
 * return it, so nothing changes until the caller stores the result. An AccountChoice is a
 * snapshot: after such a change its kind is out of date until the choices are built again. The
 * text functions only pick wording from that snapshot.
 */
#include "pelarin/core/account_choice.h"

#include <algorithm>
#include <tuple>

#include "pl_core/text_codec.h"

namespace pelarin {

RulesKind kind_of(const pl::Config& cfg, const std::string& sid) {
  // This comes before the lookup, so while the accounts member is unread every account counts as
  // unreadable, never as one that follows the general week.
  if (!cfg.accounts.unread.empty()) return RulesKind::unreadable;
  const pl::AccountRules* rules = cfg.accounts.find(sid);
  if (!rules) return RulesKind::general;
  switch (rules->kind) {
    case pl::AccountKind::own:
      return RulesKind::own;
    case pl::AccountKind::free:
      return RulesKind::free;
    case pl::AccountKind::unreadable:
      break;
  }
  return RulesKind::unreadable;
}

std::vector<AccountChoice> account_choices(
    const pl::Config& cfg, const std::optional<std::vector<pl::os::LocalAccount>>& listed) {
  std::vector<AccountChoice> choices;
  if (!listed) return choices;
  for (const pl::os::LocalAccount& a : *listed)
    choices.push_back({a.sid, a.name, kind_of(cfg, a.sid), false});
  std::vector<AccountChoice> gone;
  for (const auto& [sid, rules] : cfg.accounts.rules) {
    // Matched by SID, so an account renamed on the computer still finds its record and is not
    // listed as gone.
    const bool there = std::any_of(listed->begin(), listed->end(),
                                   [&](const pl::os::LocalAccount& a) { return a.sid == sid; });
    // A record without a name is known by its SID.
    if (!there)
      gone.push_back({sid, rules.name.empty() ? sid : rules.name, kind_of(cfg, sid), true});
  }
  // The SID breaks ties, so two gone accounts with the same name keep a fixed order.
  std::sort(gone.begin(), gone.end(), [](const AccountChoice& a, const AccountChoice& b) {
    return std::tie(a.name, a.sid) < std::tie(b.name, b.sid);
  });
  choices.insert(choices.end(), gone.begin(), gone.end());
  return choices;
}

std::optional<AccountChoice> chosen_in(const std::vector<AccountChoice>& choices,
                                       const std::optional<std::string>& sid) {
  if (!sid) return std::nullopt;
  for (const AccountChoice& c : choices)
    if (!c.gone && c.sid == *sid) return c;
  return std::nullopt;
}

pl::Config with_kind(pl::Config cfg, const AccountChoice& account, RulesKind kind) {
  // The parent's word replaces what could not be read: there is nothing else to keep.
  if (!cfg.accounts.unread.empty()) cfg.accounts = {};
  // Taken after the reset above, so the lookup runs on the records that remain. After a reset
  // there are none, and choosing the general week then leaves the list empty.
  auto& rules = cfg.accounts.rules;
  const auto it = rules.find(account.sid);
  switch (kind) {
    case RulesKind::general:
      if (it != rules.end()) rules.erase(it);
      break;
    case RulesKind::own:
      // Only the name is refreshed here: the week, the limits and today's extra minutes of an own
      // record survive. Any other record is replaced by a copy of the general week and limits,
      // without the general extra minutes.
      if (it != rules.end() && it->second.kind == pl::AccountKind::own)
        it->second.name = account.name;
      else
        rules[account.sid] = {.name = account.name,
                              .kind = pl::AccountKind::own,
                              .week = cfg.week,
                              .daily_minutes = cfg.daily_minutes};
      break;
    case RulesKind::free:
      // The whole record is replaced, so a week of its own is dropped. Going from own to free and
      // back to own starts again from the general week.
      rules[account.sid] = {.name = account.name, .kind = pl::AccountKind::free};
      break;
    case RulesKind::unreadable:
      break;  // never the parent's choice
  }
  return cfg;
}

pl::Config with_week(pl::Config cfg, const std::optional<AccountChoice>& account,
                     const pl::Week& week, const pl::DailyLimits& limits) {
  if (!account) {
    cfg.week = week;
    cfg.daily_minutes = limits;
    return cfg;
  }
  // This ensures an own record exists before the lookup below, which would otherwise create an
  // empty one of no chosen kind. The copied general week is then overwritten, while an existing
  // record keeps its extra minutes.
  cfg = with_kind(std::move(cfg), *account, RulesKind::own);
  pl::AccountRules& rules = cfg.accounts.rules[account->sid];
  rules.week = week;
  rules.daily_minutes = limits;
  return cfg;
}

pl::Config forgotten(pl::Config cfg, const std::string& sid) {
  cfg.accounts.rules.erase(sid);
  return cfg;
}

bool shows_week(const std::optional<AccountChoice>& chosen) {
  return !chosen || chosen->kind == RulesKind::own;
}

std::string kind_line(const AccountChoice& account) {
  switch (account.kind) {
    case RulesKind::general:
      return account.name + " 照一般時段上網：時段和每天最多都跟「一般時段」一樣。";
    case RulesKind::free:
      return account.name + " 不限制：隨時都能上網，用的時間也不算。";
    case RulesKind::unreadable:
      return "讀不懂 " + account.name + " 的設定，他登入時照最嚴的時段：請重新選一種。";
    case RulesKind::own:
      // No line is needed: shows_week is true for this kind, and the table stands there instead.
      break;
  }
  return {};
}

std::string kind_done(const AccountChoice& account, RulesKind kind) {
  switch (kind) {
    case RulesKind::general:
      return "✅ " + account.name + " 改照一般時段";
    case RulesKind::own:
      return "✅ " + account.name + " 改用自己的時段（先跟一般時段一樣，改好請按「儲存時段」）";
    case RulesKind::free:
      return "✅ " + account.name + " 改成不限制（家長）：隨時都能上網";
    case RulesKind::unreadable:
      break;
  }
  return {};
}

std::optional<KindQuestion> kind_question(const AccountChoice& account, RulesKind kind) {
  if (kind == RulesKind::free && account.kind != RulesKind::free)
    return KindQuestion{"不限制（家長）",
                        pl::join({account.name + " 會隨時都能上網，用的時間也不算。", "",
                                  "⚠️ 這個帳號要有孩子不知道的 Windows "
                                  "密碼：知道密碼的人用它上網都不受限制。",
                                  "", "要把 " + account.name + " 設成不限制嗎？"},
                                 "\n")};
  if (kind == RulesKind::general && account.kind == RulesKind::own)
    return KindQuestion{
        "照一般時段",
        pl::join({account.name + " 自己的時段和每天最多會刪掉，改照一般時段。", "", "要改嗎？"},
                 "\n")};
  // The changes that throw away no week and lift no limit pass without a question, such as general
  // to own or free to general.
  return std::nullopt;
}

std::string gone_line(const AccountChoice& account) {
  return account.name + "：這台電腦已經沒有這個帳號了";
}

std::string forget_text(const AccountChoice& account) {
  return "刪除 " + account.name + " 的設定";
}

std::string forget_question(const AccountChoice& account) {
  return "這台電腦已經沒有 " + account.name + " 這個帳號。要刪除它的設定嗎？";
}

std::string forgotten_done(const AccountChoice& account) {
  return "✅ 已刪除 " + account.name + " 的設定";
}

std::string week_saved(const std::optional<AccountChoice>& chosen) {
  return chosen ? "✅ " + chosen->name + " 的時段已儲存。" : "✅ 時段已儲存。";
}

}  // namespace pelarin
