// The week editor's account row on a hidden window, with the simulated runner, scripted
// dialogs and the computer's accounts as the test lists them.
#include <windows.h>

#include <oleacc.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/unique.h"
#include "deck_ui/dialogs.h"
#include "deck_ui/events.h"
#include "pelarin/main_window.h"
#include "pelarin/panel_probe.h"
#include "pl_core/enforcement/event_log.h"
#include "pl_core/enforcement/memory_seams.h"
#include "pl_core/paths.h"
#include "pl_core/policy/day_text.h"
#include "support/temp_program_data.h"
#include "win/keys.h"

namespace pelarin {
namespace {

const std::string PARENT = "S-1-5-21-0-0-0-1000", KID = "S-1-5-21-0-0-0-1001",
                  OLD = "S-1-5-21-0-0-0-1002";

std::vector<pl::os::LocalAccount> two_accounts() {
  return {{PARENT, "parent", "爸爸", true}, {KID, "kid", "小安", false}};
}

StatusSnapshot listing(std::optional<std::vector<pl::os::LocalAccount>> accounts) {
  StatusSnapshot s;
  s.accounts = std::move(accounts);
  return s;
}

struct PanelAccounts : ::testing::Test {
  pl::test::TempProgramData data;
  deck::Dialogs dialogs_before = deck::dialogs();
  pl::FakeRun fake;
  pl::MemorySeams memory;
  deck::Window root;
  std::vector<std::string> asked;  // title + "|" + text of every question and box
  bool answer = true;
  std::optional<bool> three_way;

  void SetUp() override {
    deck::set_zoom(1.0);
    root.withdraw();
    auto& d = deck::dialogs();
    d.show_info = d.show_warning = d.show_error =
        [this](HWND, const std::string& t, const std::string& m) { asked.push_back(t + "|" + m); };
    d.ask_yes_no = [this](HWND, const std::string& t, const std::string& m, deck::Ask) {
      asked.push_back(t + "|" + m);
      return answer;
    };
    d.ask_yes_no_cancel = [this](HWND, const std::string& t, const std::string& m) {
      asked.push_back(t + "|" + m);
      return three_way;
    };
  }
  void TearDown() override {
    deck::dialogs() = dialogs_before;
    deck::set_zoom(1.0);
    if (root.alive()) root.destroy_window();
  }
  static void wait(PLApp& app) {
    const PanelProbe panel(app);
    for (int i = 0; i < 400 && panel.busy(); ++i) {
      deck::process_events();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    deck::process_events();
    ASSERT_FALSE(panel.busy());
  }
  // A click on the account row's button of that text.
  static void click(PanelProbe& panel, const std::string& text) {
    deck::Btn* b = panel.account_button(text);
    ASSERT_TRUE(b) << text;
    ::SendMessageW(b->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  }
  static std::vector<std::string> row_texts(const PanelProbe& panel) {
    std::vector<std::string> texts;
    for (const auto& [key, b] : panel.account_buttons())
      texts.push_back(b->pressed() ? "[" + b->text() + "]" : b->text());
    return texts;
  }
  static std::string saved_bytes() { return pl::test::read_bytes(pl::cfg_path()); }
  static nlohmann::ordered_json saved_json() {
    return nlohmann::ordered_json::parse(saved_bytes());
  }
  static std::vector<std::string> members(const nlohmann::ordered_json& j) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : j.items()) keys.push_back(key);
    return keys;
  }
};

// Without a list of the computer's accounts the week editor is today's: no row, nothing
// said; with one, the row names the general week and every account, the first chosen.
TEST_F(PanelAccounts, TheRowComesOnlyWithAListOfTheAccountsAndTheReadingBringsIt) {
  std::atomic<bool> listable{false};
  memory.accounts = two_accounts();
  pl::Seams seams = memory.seams();
  seams.accounts.list = [&, listed = seams.accounts.list] {
    if (!listable) throw pl::os::SystemError("NetUserEnum", 5);
    return listed();
  };
  PLApp app(root, std::ref(fake), false, seams);
  PanelProbe panel(app);
  const std::string before = panel.output().text();
  const auto read = [&] {
    const std::optional<StatusSnapshot> was = panel.st();
    app.refresh();
    for (int i = 0; i < 500 && panel.st() == was; ++i) {
      deck::process_events();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  read();
  ASSERT_TRUE(panel.st());
  EXPECT_EQ(panel.st()->accounts, std::nullopt);
  EXPECT_TRUE(panel.account_buttons().empty());
  EXPECT_EQ(panel.days().size(), 7u);
  EXPECT_EQ(panel.output().text(), before) << "an unreadable list says nothing";

  listable = true;
  read();
  EXPECT_EQ(panel.st()->accounts, two_accounts());
  EXPECT_EQ(row_texts(panel), (std::vector<std::string>{"[一般時段]", "爸爸", "小安"}));
  EXPECT_EQ(panel.days().size(), 7u);
  // A later reading that cannot list them keeps the row as it was.
  listable = false;
  read();
  EXPECT_EQ(panel.st()->accounts, std::nullopt);
  EXPECT_EQ(row_texts(panel), (std::vector<std::string>{"[一般時段]", "爸爸", "小安"}));
}

// The whole way of a week of its own: chosen, started from the general week, typed, saved
// under the account's SID with its name, the general week left as it was.
TEST_F(PanelAccounts, AnAccountsOwnWeekIsStartedTypedAndSavedUnderItsSidAlone) {
  PLApp app(root, std::ref(fake), false, memory.seams());
  PanelProbe panel(app);
  panel.show(listing(two_accounts()));
  const pl::Config general = panel.cfg();

  click(panel, "小安");
  EXPECT_EQ(panel.chosen(), KID);
  EXPECT_EQ(row_texts(panel),
            (std::vector<std::string>{"一般時段", "爸爸", "[小安]", "[照一般時段]", "自己的時段",
                                      "不限制（家長）"}));
  ASSERT_TRUE(panel.rules_line());
  EXPECT_EQ(panel.rules_line()->text(),
            "小安 照一般時段上網：時段和每天最多都跟「一般時段」一樣。");
  EXPECT_TRUE(panel.days().empty());
  EXPECT_FALSE(panel.buttons().count(PanelButton::save));
  EXPECT_FALSE(std::filesystem::exists(pl::cfg_path())) << "choosing alone saves nothing";

  click(panel, "自己的時段");
  EXPECT_TRUE(asked.empty()) << "a week of its own starting as the general one asks nothing";
  wait(app);
  ASSERT_EQ(pl::load_cfg().accounts.rules.count(KID), 1u);
  EXPECT_EQ(pl::load_cfg().accounts.rules.at(KID).week, general.week);
  EXPECT_EQ(panel.rules_line(), nullptr);
  ASSERT_EQ(panel.days().size(), 7u);
  EXPECT_EQ(panel.days()[0]->text(), pl::day_text(general.week[0]));
  EXPECT_NE(panel.output().text().find("✅ 小安 改用自己的時段"), std::string::npos);

  panel.days()[0]->set_text("17-19");
  panel.day_limits()[0]->set_text("1 小時");
  app.save_week();
  wait(app);
  const pl::Config after = pl::load_cfg();
  const pl::AccountRules& own = after.accounts.rules.at(KID);
  EXPECT_EQ(own.name, "小安");
  EXPECT_EQ(own.kind, pl::AccountKind::own);
  EXPECT_EQ(own.week[0], (pl::DaySlots{{1020, 1140}}));
  EXPECT_EQ(own.daily_minutes[0], 60);
  EXPECT_EQ(after.week, general.week);
  EXPECT_EQ(after.daily_minutes, general.daily_minutes);
  const nlohmann::ordered_json record = saved_json()["accounts"][KID];
  EXPECT_EQ(members(record), (std::vector<std::string>{"name", "week", "daily_minutes"}));
  EXPECT_EQ(record["name"], "小安");
  EXPECT_NE(panel.output().text().find("✅ 小安 的時段已儲存。（還沒啟用管理）"), std::string::npos);
  EXPECT_EQ(pl::read_log().back().substr(20), "（設定畫面）小安 的時段已儲存。（還沒啟用管理）");

  // The general week shows again as it was, and the account's comes back when chosen.
  click(panel, "一般時段");
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(panel.days()[0]->text(), pl::day_text(general.week[0]));
  click(panel, "小安");
  EXPECT_EQ(panel.days()[0]->text(), "17-19");
  EXPECT_EQ(panel.day_limits()[0]->text(), "1 小時");
}

// No limits and back: a question first, nothing without a yes, a line in place of the
// table, and a file without `accounts` once no account has a record.
TEST_F(PanelAccounts, NoLimitsAsksFirstAndTheGeneralWeekLeavesNoRecord) {
  pl::save_cfg(pl::default_cfg());
  const std::string untouched = saved_bytes();
  PLApp app(root, std::ref(fake), false, memory.seams());
  PanelProbe panel(app);
  panel.show(listing(two_accounts()));
  click(panel, "爸爸");
  answer = false;
  click(panel, "不限制（家長）");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].substr(0, asked[0].find('\n')),
            "不限制（家長）|爸爸 會隨時都能上網，用的時間也不算。");
  EXPECT_FALSE(panel.busy());
  EXPECT_EQ(saved_bytes(), untouched);

  answer = true;
  click(panel, "不限制（家長）");
  wait(app);
  EXPECT_EQ(pl::load_cfg().accounts.rules.at(PARENT).kind, pl::AccountKind::free);
  EXPECT_EQ(saved_json()["accounts"][PARENT],
            nlohmann::ordered_json::parse(R"({"name": "爸爸", "free": true})"));
  ASSERT_TRUE(panel.rules_line());
  EXPECT_EQ(panel.rules_line()->text(), "爸爸 不限制：隨時都能上網，用的時間也不算。");
  EXPECT_TRUE(panel.days().empty());
  EXPECT_EQ(row_texts(panel).back(), "[不限制（家長）]");
  EXPECT_EQ(pl::read_log().back().substr(20), "（設定畫面）爸爸 改成不限制（家長）：隨時都能上網");

  asked.clear();
  click(panel, "照一般時段");
  EXPECT_TRUE(asked.empty()) << "leaving no limits loses nothing: no question";
  wait(app);
  EXPECT_EQ(saved_bytes(), untouched) << "no record left: the file is as it was";
}

// What was typed for one account is never shown as another's, nor lost unasked: choosing
// another account asks as closing does, for the account chosen.
TEST_F(PanelAccounts, UnsavedTypingIsAskedAboutBeforeAnotherChoiceAndBeforeClosing) {
  pl::Config cfg = pl::default_cfg();
  cfg.accounts.rules[KID] = {.name = "小安", .kind = pl::AccountKind::own, .week = cfg.week};
  pl::save_cfg(cfg);
  const std::string question = "儲存時段|時段還沒儲存，要先儲存嗎？";
  PLApp app(root, std::ref(fake), false, memory.seams());
  PanelProbe panel(app);
  panel.show(listing(two_accounts()));
  click(panel, "小安");
  panel.days()[0]->set_text("8-9");

  three_way = std::nullopt;  // Cancel: stays, typing and all
  click(panel, "一般時段");
  EXPECT_EQ(asked, std::vector<std::string>{question});
  EXPECT_EQ(panel.chosen(), KID);
  EXPECT_EQ(panel.days()[0]->text(), "8-9");

  three_way = false;  // No: the typing goes, the general week shows
  click(panel, "一般時段");
  EXPECT_EQ(panel.chosen(), std::nullopt);
  EXPECT_EQ(panel.days()[0]->text(), "16-21");
  EXPECT_EQ(pl::load_cfg().accounts.rules.at(KID).week, cfg.week);

  // A zoom step keeps the choice and the typing; closing then asks, and Yes saves them for
  // the account.
  click(panel, "小安");
  panel.days()[0]->set_text("8-9");
  panel.zoom(deck::ZOOM_STEP);
  EXPECT_EQ(panel.chosen(), KID);
  EXPECT_EQ(panel.days()[0]->text(), "8-9");
  EXPECT_TRUE(panel.account_button("小安")->pressed());
  asked.clear();
  three_way = true;
  ::SendMessageW(root.hwnd(), WM_CLOSE, 0, 0);
  EXPECT_EQ(asked, std::vector<std::string>{question});
  wait(app);
  EXPECT_FALSE(root.alive());
  EXPECT_EQ(pl::load_cfg().accounts.rules.at(KID).week[0], (pl::DaySlots{{480, 540}}));
  EXPECT_EQ(pl::load_cfg().week, cfg.week);
}

// An account gone from the computer is no choice: a dimmed line and a button that forgets
// its record after the parent's yes.
TEST_F(PanelAccounts, AnAccountNoLongerThereIsForgottenOnlyAfterTheParentsWord) {
  pl::Config cfg = pl::default_cfg();
  cfg.accounts.rules[OLD] = {.name = "小明", .kind = pl::AccountKind::free};
  pl::save_cfg(cfg);
  PLApp app(root, std::ref(fake), false, memory.seams());
  PanelProbe panel(app);
  panel.show(listing(two_accounts()));
  EXPECT_EQ(row_texts(panel),
            (std::vector<std::string>{"[一般時段]", "爸爸", "小安", "刪除 小明 的設定"}));
  answer = false;
  click(panel, "刪除 小明 的設定");
  EXPECT_EQ(asked, std::vector<std::string>{
                       "刪除帳號的設定|這台電腦已經沒有 小明 這個帳號。要刪除它的設定嗎？"});
  EXPECT_EQ(pl::load_cfg().accounts.rules.count(OLD), 1u);
  answer = true;
  click(panel, "刪除 小明 的設定");
  wait(app);
  EXPECT_TRUE(pl::load_cfg().accounts.empty());
  EXPECT_EQ(row_texts(panel), (std::vector<std::string>{"[一般時段]", "爸爸", "小安"}));
  EXPECT_EQ(pl::read_log().back().substr(20), "（設定畫面）已刪除 小明 的設定");
}

// A reading that comes while a box of a handler is open (the loop goes on under it) leaves
// the table alone, whose field the handler focuses after the box; the next one makes the row.
TEST_F(PanelAccounts, AReadingDuringABoxWaitsForTheHandlerBeforeTheRowIsMade) {
  PLApp app(root, std::ref(fake), false, memory.seams());
  PanelProbe panel(app);
  deck::dialogs().show_warning = [&](HWND, const std::string& t, const std::string&) {
    asked.push_back(t);
    panel.show(listing(two_accounts()));
  };
  panel.days()[2]->set_text("25-26");
  deck::Entry* wednesday = panel.days()[2];
  ::SendMessageW(panel.button(PanelButton::save).hwnd(), WM_LBUTTONDOWN, MK_LBUTTON,
                 MAKELPARAM(5, 5));
  EXPECT_EQ(asked, std::vector<std::string>{"時段格式不對"});
  EXPECT_TRUE(panel.account_buttons().empty());
  EXPECT_EQ(panel.days()[2], wednesday);
  EXPECT_TRUE(panel.days()[2]->refused());
  panel.show(listing(two_accounts()));
  EXPECT_EQ(row_texts(panel), (std::vector<std::string>{"[一般時段]", "爸爸", "小安"}));
  EXPECT_EQ(panel.days()[2]->text(), "25-26") << "what was typed stays";
  EXPECT_TRUE(panel.days()[2]->refused());
}

// By keyboard as every button: Tab reaches the row after the actions and before the days,
// Space chooses and the focus stays on the choice made anew; a screen reader hears which
// one is chosen; a job disables the row like every other button.
TEST_F(PanelAccounts, TheRowWorksByKeyboardAndTellsScreenReadersWhichIsChosen) {
  pl::Config enabled = pl::default_cfg();
  enabled.enabled = true;
  pl::save_cfg(enabled);
  // The job's commands wait until the test lets them go.
  std::atomic<bool> go{false};
  const pl::CommandRunner held = [&](const std::vector<std::string>& args, int timeout) {
    while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return fake(args, timeout);
  };
  PLApp app(root, held, false, memory.seams());
  const base::ScopeExit release([&] { go = true; });  // before the window joins its job
  PanelProbe panel(app);
  panel.show(listing(two_accounts()));
  root.show();
  ::SetForegroundWindow(root.hwnd());
  deck::process_events();
  ::SetFocus(panel.button(PanelButton::extra).hwnd());
  const std::vector<std::string> expected{"一般時段", "爸爸", "小安"};
  for (const std::string& text : expected) {
    deck::press(VK_TAB);
    EXPECT_EQ(::GetFocus(), panel.account_button(text)->hwnd()) << text;
  }
  deck::press(VK_SPACE);
  EXPECT_EQ(panel.chosen(), KID);
  EXPECT_EQ(::GetFocus(), panel.account_button("小安")->hwnd()) << "the focus stays on the choice";
  deck::press(VK_TAB);
  EXPECT_EQ(::GetFocus(), panel.account_button("照一般時段")->hwnd());

  IAccessible* acc = nullptr;
  ASSERT_EQ(::AccessibleObjectFromWindow(panel.account_button("小安")->hwnd(), OBJID_CLIENT,
                                         IID_IAccessible, reinterpret_cast<void**>(&acc)),
            S_OK);
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  VARIANT state{};
  ASSERT_EQ(acc->get_accState(self, &state), S_OK);
  EXPECT_TRUE(state.lVal & STATE_SYSTEM_PRESSED);
  acc->Release();
  ASSERT_EQ(::AccessibleObjectFromWindow(panel.account_button("爸爸")->hwnd(), OBJID_CLIENT,
                                         IID_IAccessible, reinterpret_cast<void**>(&acc)),
            S_OK);
  ASSERT_EQ(acc->get_accState(self, &state), S_OK);
  EXPECT_FALSE(state.lVal & STATE_SYSTEM_PRESSED);
  acc->Release();

  deck::press(VK_TAB);
  deck::press(VK_SPACE);  // 自己的時段: a job
  ASSERT_TRUE(panel.busy());
  for (const auto& [key, b] : panel.account_buttons()) EXPECT_FALSE(b->enabled()) << b->text();
  go = true;
  wait(app);
  for (const auto& [key, b] : panel.account_buttons()) EXPECT_TRUE(b->enabled()) << b->text();
  EXPECT_EQ(::GetFocus(), panel.account_button("自己的時段")->hwnd());
}

}  // namespace
}  // namespace pelarin
