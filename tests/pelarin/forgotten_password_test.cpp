#include "pelarin/core/forgotten_password.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pl_core/enforcement/event_log.h"
#include "pl_core/enforcement/guard.h"
#include "pl_core/paths.h"
#include "pl_core/policy/config.h"
#include "pl_core/policy/notices.h"
#include "support/temp_program_data.h"

namespace pelarin {
namespace {

using pl::os::SignIn;

// One computer's accounts as the system answers for them: a name, its Windows password, and
// whether the Administrators group holds it.
struct Account {
  std::string name, password;
  bool admin;
};

// Windows' answers for those accounts: a wrong password and an unknown name read alike, and
// an account without a password may sign in at the computer's own screen only.
pl::Accounts system_of(const std::vector<Account>& accounts, std::vector<std::string>& asked) {
  const auto find = [accounts](std::string_view name) -> std::optional<Account> {
    for (const Account& a : accounts)
      if (a.name == name) return a;
    return std::nullopt;
  };
  return {
      .sign_in = [find](std::string_view name, std::string_view password) -> pl::os::SignInAnswer {
        const std::optional<Account> a = find(name);
        if (!a || a->password != password) return {SignIn::refused, {}};
        if (a->password.empty()) return {SignIn::restricted, "帳戶限制 (LogonUserW, 1327)"};
        return {SignIn::accepted, {}};
      },
      .in_administrators = [find, &asked](std::string_view name) -> std::optional<bool> {
        asked.emplace_back(name);
        const std::optional<Account> a = find(name);
        if (!a) return std::nullopt;
        return a->admin;
      },
  };
}

TEST(AdministratorRefusal, OnlyAnAdministratorWhomWindowsLetsSignInMayReset) {
  const std::vector<Account> accounts = {
      {"爸爸", "parent-pw", true}, {"child", "kid-pw", false}, {"Administrator", "", true}};
  struct Case {
    std::string name, password;
    std::optional<std::string> refusal;
    bool groups_read;
  };
  const std::vector<Case> cases = {
      {"爸爸", "parent-pw", std::nullopt, true},                    // right administrator
      {"爸爸", "parent-pW", "帳號名稱或 Windows 密碼不對", false},  // wrong password
      {"child", "kid-pw", "這個帳號不是這台電腦的系統管理員，不能用來重設", true},  // not one
      {"Administrator", "", "這個系統管理員帳號沒有密碼，不能用來重設：請先替它設一個 Windows 密碼",
       true},
      {"nobody", "x", "帳號名稱或 Windows 密碼不對", false},  // unknown account
      {"", "parent-pw", "請輸入帳號名稱", false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> asked;
    EXPECT_EQ(administrator_refusal(c.name, c.password, system_of(accounts, asked)), c.refusal)
        << c.name << " / " << c.password;
    EXPECT_EQ(asked, c.groups_read ? std::vector<std::string>{c.name} : std::vector<std::string>{})
        << c.name;
  }
}

TEST(AdministratorRefusal, SaysWhyWindowsRefusedAnyOtherWay) {
  const pl::Accounts disabled{
      .sign_in = [](std::string_view, std::string_view) -> pl::os::SignInAnswer {
        return {SignIn::failed, "帳戶目前已停用。 (LogonUserW, 1331)"};
      },
      .in_administrators = [](std::string_view) -> std::optional<bool> { return true; },
  };
  EXPECT_EQ(administrator_refusal("爸爸", "parent-pw", disabled),
            "Windows 不讓這個帳號登入：帳戶目前已停用。 (LogonUserW, 1331)");
  // A sign-in that went through for an account whose groups cannot be read: no reset.
  const pl::Accounts unread{
      .sign_in = [](std::string_view, std::string_view) -> pl::os::SignInAnswer {
        return {SignIn::accepted, {}};
      },
      .in_administrators = [](std::string_view) -> std::optional<bool> { return std::nullopt; },
  };
  EXPECT_EQ(administrator_refusal("爸爸", "parent-pw", unread),
            "讀不到這個帳號屬於哪些群組，沒有重設");
}

TEST(TriesLeft, CountsDownFromTheSecondTry) {
  EXPECT_EQ(tries_left_text(0), "");
  EXPECT_EQ(tries_left_text(1), "還可以再試 2 次");
  EXPECT_EQ(tries_left_text(2), "還可以再試 1 次");
}

// The settings lose their password and nothing else, and the log's notice is one that the
// panel lists under 要注意.
TEST(ClearForgottenPassword, SavesTheSettingsWithoutThePasswordAndLogsTheNotice) {
  pl::test::TempProgramData data;
  std::filesystem::create_directories(pl::app_dir());
  pl::Config cfg = pl::default_cfg();
  cfg.enabled = true;
  cfg.week[2] = {{600, 660}};
  pl::save_cfg(cfg);
  const std::string without = pl::test::read_bytes(pl::cfg_path());
  cfg.pw = pl::hash_pw("forgotten");
  pl::save_cfg(cfg);
  clear_forgotten_password();
  EXPECT_EQ(pl::test::read_bytes(pl::cfg_path()), without);
  const std::vector<pl::Notice> notices = pl::recent_notices(pl::read_log(), pl::now_ts());
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].text, "管理密碼被重設（忘記密碼）");
}

}  // namespace
}  // namespace pelarin
