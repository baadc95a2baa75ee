// The computer's accounts and who is signed in, through the real calls. Wine has one
// account, the Unix user's (S-1-5-21-0-0-0-1000, an administrator, without a full name),
// and answers it for the console session, session 1, while its enumeration lists none.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/utf.h"
#include "on_wine.h"
#include "pl_core/os/accounts_win32.h"
#include "pl_core/os/os.h"

namespace pl {
namespace {

std::wstring computer_name() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  EXPECT_TRUE(::GetComputerNameW(name, &size));
  return std::wstring(name, size);
}

std::uint32_t rid_of(const std::string& sid) {
  return std::uint32_t(std::stoul(sid.substr(sid.rfind('-') + 1)));
}

TEST(LocalAccountsWin, PeoplesAccountsWithTheirSidAndNoBuiltInOne) {
  const std::vector<os::LocalAccount> accounts = os::local_accounts();
  for (const os::LocalAccount& a : accounts) {
    EXPECT_EQ(a.sid.rfind("S-1-5-21-", 0), 0u) << a.sid;
    EXPECT_GE(rid_of(a.sid), 1000u) << a.user;  // 500, 501, 503, 504 are the built-in ones
    EXPECT_FALSE(a.name.empty()) << a.user;
    EXPECT_EQ(a.admin, os::in_administrators(a.sid)) << a.user;
  }
  const std::string self = os::own_account_sid();
  if (test::on_wine()) {
    const std::string user = os::account_name();
    EXPECT_EQ(self, "S-1-5-21-0-0-0-1000");
    EXPECT_EQ(accounts, (std::vector<os::LocalAccount>{{self, user, user, true}}));
  } else if (self.starts_with("S-1-5-21-")) {
    EXPECT_EQ(std::ranges::count(accounts, self, &os::LocalAccount::sid), 1) << self;
  }
}

// The panel's way, not being SYSTEM: the account by its domain and name.
TEST(LocalAccountsWin, AUserIsFoundByNameAndAGroupIsNoUser) {
  EXPECT_THROW(os::user_sid(L"BUILTIN\\Administrators"), os::SystemError);
  const std::string self = os::own_account_sid();
  if (!std::ranges::count(os::local_accounts(), self, &os::LocalAccount::sid))
    GTEST_SKIP() << "the tests run as an account of a domain";
  const std::wstring name = computer_name() + L"\\" + base::widen(os::account_name());
  EXPECT_EQ(os::user_sid(name), self);
}

TEST(SignedInWin, EverySessionWithAUserByItsSid) {
  const std::optional<std::vector<os::SessionUser>> users = os::signed_in_users();
  ASSERT_TRUE(users.has_value());
  for (const os::SessionUser& u : *users) {
    EXPECT_EQ(u.sid.rfind("S-1-5-", 0), 0u) << u.sid;
    EXPECT_FALSE(u.name.empty()) << u.sid;
  }
  if (!test::on_wine()) return;
  // Wine's console, whose state it does not tell: counted as at its screen.
  const std::string user = os::account_name();
  EXPECT_EQ(*users, (std::vector<os::SessionUser>{{1, os::own_account_sid(), user, true}}));
  // The same name the account list gives.
  EXPECT_EQ(os::local_accounts().front().name, users->front().name);
}

TEST(SignedInWin, ASessionThatIsNotThereIsNotSignedOut) {
  try {
    os::sign_out(0xFFFFFF00);
    ADD_FAILURE() << "signed out a session that does not exist";
  } catch (const os::SystemError& e) {
    EXPECT_EQ(e.call(), "WTSLogoffSession");
    EXPECT_NE(e.code(), 0u);
  }
}

}  // namespace
}  // namespace pl
