/*
 * Keeps the count of internet use and moves it to and from its JSON text. count_use adds each
 * tick's time to the rules that its callback names, then drops old days and notes the limits in
 * force, raising dirty when something changed. usage_due reads that flag, and save_usage writes
 * the whole record in one go. Nothing here clears dirty or sets saved, held or rules: the caller
 * does, and held and rules must still describe the time since the last step when count_use runs.
 */
#include "pl_core/policy/usage.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <utility>

#include <nlohmann/json.hpp>

#include "pl_core/file_io.h"
#include "pl_core/local_time.h"
#include "pl_core/os/os.h"
#include "pl_core/paths.h"
#include "pl_core/policy/config.h"

namespace pl {

namespace fs = std::filesystem;

namespace {

// {"2026-12-15": {"used": 3600, "limit": 120}, ...}
void append_days(std::string& out, const Usage& use) {
  out.append("{");
  // The length just past the brace tells the first day from later ones, which need a comma before
  // them.
  const std::size_t start = out.size();
  for (const auto& [date, seconds] : use.seconds) {
    if (out.size() > start) out.append(", ");
    out.append("\"").append(date_text(date)).append("\": {\"used\": ");
    // Only the text is rounded: 59.6 seconds are written as 60, while the count in memory keeps
    // its fraction.
    out.append(std::to_string(std::llround(seconds)));
    if (const std::optional<int> limit = use.limit_on(date))
      out.append(", \"limit\": ").append(std::to_string(*limit));
    out.append("}");
  }
  out.append("}");
}

}  // namespace

std::string usage_json(const RuleUse& use) {
  std::string out = "{\"v\": 2, \"days\": ";
  append_days(out, use.general);
  bool first = true;
  for (const auto& [sid, days] : use.accounts) {
    // Accounts without a day are skipped, so the flag, not the position in the map, decides who
    // opens the "accounts" object and whether it is closed below.
    if (days.seconds.empty()) continue;
    out.append(std::exchange(first, false) ? ", \"accounts\": {" : ", ");
    out.append(nlohmann::json(sid).dump()).append(": {\"days\": ");
    append_days(out, days);
    out.append("}");
  }
  if (!first) out.append("}");
  return out + "}";
}

namespace {

// A negative or non-finite figure is refused, since it would spoil every later sum for that date.
std::optional<double> read_seconds(const nlohmann::json& j) {
  if (!j.is_number()) return std::nullopt;
  const double seconds = j.get<double>();
  if (!std::isfinite(seconds) || seconds < 0) return std::nullopt;
  return seconds;
}

// 0 and MINUTES_A_DAY are both accepted. The range check comes before the narrowing to int, and
// 90.5 is refused rather than cut to 90.
std::optional<int> read_limit(const nlohmann::json& j) {
  if (!j.is_number_integer()) return std::nullopt;
  const std::int64_t minutes = j.get<std::int64_t>();
  if (minutes < 0 || minutes > MINUTES_A_DAY) return std::nullopt;
  return int(minutes);
}

// The first form: a date and its seconds, nothing else.
Usage first_form(const nlohmann::json& j) {
  Usage use;
  for (const auto& [key, value] : j.items()) {
    const std::optional<std::int64_t> date = read_date(key);
    const std::optional<double> seconds = read_seconds(value);
    if (date && seconds) use.seconds[*date] = *seconds;
  }
  return use;
}

// A bad limit costs only the limit: the day's seconds are stored first and stay.
Usage second_form(const nlohmann::json& days) {
  Usage use;
  for (const auto& [key, day] : days.items()) {
    const std::optional<std::int64_t> date = read_date(key);
    if (!date || !day.is_object() || !day.contains("used")) continue;
    const std::optional<double> seconds = read_seconds(day.at("used"));
    if (!seconds) continue;
    use.seconds[*date] = *seconds;
    if (day.contains("limit"))
      if (const std::optional<int> limit = read_limit(day.at("limit"))) use.limits[*date] = *limit;
  }
  return use;
}

// {"S-1-5-21-...": {"days": {...}}}: an account's days in the second form; an account whose
// record is not that, or holds no day, has no use on record.
std::map<std::string, Usage> accounts_form(const nlohmann::json& accounts) {
  std::map<std::string, Usage> found;
  if (!accounts.is_object()) return found;
  for (const auto& [sid, record] : accounts.items()) {
    // These checks come before at(), which throws on a missing key.
    if (!record.is_object() || !record.contains("days") || !record.at("days").is_object()) continue;
    Usage use = second_form(record.at("days"));
    if (!use.seconds.empty()) found.emplace(sid, std::move(use));
  }
  return found;
}

}  // namespace

std::optional<RuleUse> parse_usage(std::string_view text) {
  // With exceptions off, broken text gives a discarded value, which is no object and so ends as
  // nullopt.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return std::nullopt;
  // No date is "v": the first form never has it.
  if (!j.contains("v")) return RuleUse{first_form(j)};
  const nlohmann::json& v = j.at("v");
  // The type is tested before the number is read. Any version from 2 up passes as long as "days"
  // is an object.
  if (!v.is_number_integer() || v.get<std::int64_t>() < 2 || !j.contains("days") ||
      !j.at("days").is_object())
    return std::nullopt;
  return RuleUse{second_form(j.at("days")), j.contains("accounts")
                                                ? accounts_form(j.at("accounts"))
                                                : std::map<std::string, Usage>{}};
}

// A missing file is a fresh start and not damage; a failed read or text that does not parse is
// damage. Both give empty use, so only the flag tells them apart.
UsageRead read_usage() {
  std::optional<std::string> text;
  try {
    text = read_file(usage_path());
  } catch (const os::SystemError&) {
    return {{}, true};
  }
  if (!text) return {};
  std::optional<RuleUse> use = parse_usage(*text);
  if (!use) return {{}, true};
  return {std::move(*use), false};
}

void save_usage(const RuleUse& use) {
  write_guard_file(usage_path(), usage_json(use));
}

namespace {

// A date with use on record takes the limit in force on it; true when that is new.
bool note_limit(Usage& use, std::int64_t date, const DailyLimits& limits,
                const std::optional<Extra>& extra) {
  // A limit is kept only beside recorded seconds, because usage_json walks the seconds and would
  // never write a lone limit.
  if (!use.seconds.contains(date)) return false;
  const std::optional<int> limit = limit_on(limits, extra, {weekday_of(date), 0, date});
  // An unchanged limit returns false, so a quiet tick does not mark the meter dirty.
  if (use.limit_on(date) == limit) return false;
  if (limit)
    use.limits[date] = *limit;
  else
    use.limits.erase(date);
  return true;
}

// The general week and every account's own.
Counted every_limiting_rule(const Config& cfg) {
  Counted all{.general = true};
  for (const auto& [sid, rules] : cfg.accounts.rules)
    if (rules.kind == AccountKind::own) all.accounts.insert(sid);
  return all;
}

// When both dates are the same the step is added once; otherwise each date gets the full step, not
// a share.
void add_step(Usage& use, std::int64_t today, std::int64_t other, double step) {
  use.seconds[today] += step;
  if (other != today) use.seconds[other] += step;
}

void drop_before(Usage& use, std::int64_t oldest) {
  // With oldest at day 20 and 14 days kept, day 6 and earlier go, leaving days 7 to 20.
  const auto old = [&](const auto& day) { return day.first <= oldest - USAGE_KEEP_DAYS; };
  std::erase_if(use.seconds, old);
  std::erase_if(use.limits, old);
}

}  // namespace

// No list at all counts for every limiting rule, while an empty list counts for none. Accounts are
// a set, so two sessions of one account count once.
Counted counted_for(const Config& cfg, const std::optional<std::vector<os::SessionUser>>& who) {
  if (!who) return every_limiting_rule(cfg);
  Counted counted;
  for (const os::SessionUser& s : *who) {
    // Skipped before the record is looked at, so an unreadable record of somebody away from the
    // screen changes nothing.
    if (!s.at_screen) continue;
    const AccountRules* rules = cfg.accounts.find(s.sid);
    // Unread records may concern this session, so whatever was gathered so far is replaced by the
    // full set.
    if (!cfg.accounts.unread.empty() || (rules && rules->kind == AccountKind::unreadable))
      return every_limiting_rule(cfg);
    if (!rules)
      counted.general = true;
    else if (rules->kind == AccountKind::own)
      counted.accounts.insert(s.sid);
  }
  return counted;
}

void count_use(UsageMeter& m, double mono, double now, const std::function<Counted()>& whose,
               const os::TimeZone& zone, std::optional<double> network) {
  // The clock mark moves even when the step returns early, so time spent with management off is
  // not charged later.
  const std::optional<double> last = std::exchange(m.last, mono);
  // While management is off no limit is in force, and nothing counts.
  if (!last || !m.held || *m.held == Reason::off) return;
  const std::int64_t today = wall_minute(local_time(now, zone)).date;
  const std::int64_t other = network ? wall_minute(local_time(*network, zone)).date : today;
  // From 100 to 110 adds 10 seconds, from 100 to 500 adds 20, and a clock that went back adds 0.
  const double step =
      m.held == Reason::schedule_allow ? std::min(std::max(mono - *last, 0.0), USAGE_MAX_STEP) : 0;
  const Counted counted = step > 0 ? whose() : Counted{};
  if (counted.general) add_step(m.use.general, today, other, step);
  for (const std::string& sid : counted.accounts) add_step(m.use.accounts[sid], today, other, step);
  if (counted.general || !counted.accounts.empty()) {
    // A clock set far forward must not take the true day's use away with the old days.
    const std::int64_t oldest = std::min(today, other);
    drop_before(m.use.general, oldest);
    for (auto& [sid, use] : m.use.accounts) drop_before(use, oldest);
    // An account whose last day has aged out leaves the map, as it would on a reload.
    std::erase_if(m.use.accounts,
                  [](const auto& account) { return account.second.seconds.empty(); });
    m.dirty = true;
  }
  // Also once the day's time is used up: a limit changed after that is the day's limit.
  for (const std::int64_t date : {today, other}) {
    if (note_limit(m.use.general, date, m.rules.daily_minutes, m.rules.extra)) m.dirty = true;
    // An account without own rules now is passed over, so its noted limits stay.
    for (auto& [sid, use] : m.use.accounts)
      if (const AccountRules* own = own_rules(m.rules, sid))
        if (note_limit(use, date, own->daily_minutes, own->extra)) m.dirty = true;
  }
}

// With nothing saved yet, the first dirty step is due at once. After a save at 100 the next is due
// from 160, or sooner when the decision changes.
bool usage_due(const UsageMeter& m, double mono, bool decision_changed) {
  return m.dirty && (decision_changed || !m.saved || mono - *m.saved >= USAGE_SAVE_EVERY);
}

}  // namespace pl
