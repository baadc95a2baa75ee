// The week editor's account row: whose rules the parent sets, what each account goes by,
// and how a choice of the parent's changes the configuration.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pl_core/os/os.h"
#include "pl_core/policy/config.h"

namespace pelarin {

// What an account goes by: the general week (it has no record), a week of its own, no
// limits at all, or a record that cannot be read.
enum class RulesKind { general, own, free, unreadable };

RulesKind kind_of(const pl::Config& cfg, const std::string& sid);

struct AccountChoice {
  std::string sid;
  std::string name;  // as shown at sign-in; for an account no longer there, as last seen
  RulesKind kind = RulesKind::general;
  bool gone = false;  // it has a record but is no longer on the computer
  bool operator==(const AccountChoice&) const = default;
};

// The computer's accounts in the list's order, then those with a record that are no longer
// listed, by name. Nothing while the list is unknown: the panel then shows no row.
std::vector<AccountChoice> account_choices(
    const pl::Config& cfg, const std::optional<std::vector<pl::os::LocalAccount>>& listed);

// The chosen account among the choices; none for the general week, and for an account that
// is no longer on the computer, which cannot be chosen.
std::optional<AccountChoice> chosen_in(const std::vector<AccountChoice>& choices,
                                       const std::optional<std::string>& sid);

// The configuration with the account set to go by `kind`, under the name it has now: the
// general week takes its record away, a week of its own starts as the general one (one it
// has already stays). A member that could not be read at all gives way to this record.
pl::Config with_kind(pl::Config cfg, const AccountChoice& account, RulesKind kind);
// The configuration with a week and limits saved for the account (none: the general ones),
// its record named as the account is now.
pl::Config with_week(pl::Config cfg, const std::optional<AccountChoice>& account,
                     const pl::Week& week, const pl::DailyLimits& limits);
pl::Config forgotten(pl::Config cfg, const std::string& sid);

// Whether the editor shows a week table for the choice: for the general week, and for an
// account with a week of its own.
bool shows_week(const std::optional<AccountChoice>& chosen);
// The line in place of the table for an account without a week of its own.
std::string kind_line(const AccountChoice& account);
// The output box's line once the account goes by `kind`.
std::string kind_done(const AccountChoice& account, RulesKind kind);
// The question before the account goes by `kind`, where the change needs one: to no limits,
// or away from a week of its own, which goes with it. None: no question.
struct KindQuestion {
  std::string title, text;
  bool operator==(const KindQuestion&) const = default;
};
std::optional<KindQuestion> kind_question(const AccountChoice& account, RulesKind kind);
// The dimmed line of an account that is no longer on the computer, and its button.
std::string gone_line(const AccountChoice& account);
std::string forget_text(const AccountChoice& account);
std::string forget_question(const AccountChoice& account);
std::string forgotten_done(const AccountChoice& account);
// The output box's line after a save of the week shown; the general week's is today's.
std::string week_saved(const std::optional<AccountChoice>& chosen);

}  // namespace pelarin
