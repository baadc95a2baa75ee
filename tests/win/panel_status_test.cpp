// The status side of the panel with accounts, on a hidden window with the simulated runner,
// the computer's accounts and sessions in memory, and scripted dialogs: the offer to sign
// out an account left signed in, and the minutes given for today.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "deck_ui/dialogs.h"
#include "deck_ui/draw.h"
#include "deck_ui/events.h"
#include "deck_ui/widget.h"
#include "pelarin/main_window.h"
#include "pelarin/panel_probe.h"
#include "pl_core/enforcement/event_log.h"
#include "pl_core/enforcement/memory_seams.h"
#include "pl_core/local_time.h"
#include "support/temp_program_data.h"
#include "win/child_windows.h"

namespace pelarin {
namespace {
namespace panel_status {

using namespace std::chrono_literals;

const std::string PARENT = "S-1-5-21-0-0-0-1000", CHILD = "S-1-5-21-0-0-0-1001";

struct PanelStatusTest : ::testing::Test {
  pl::test::TempProgramData data;
  deck::Dialogs saved = deck::dialogs();
  pl::FakeRun fake;
  pl::MemorySeams memory;
  deck::Window root;
  std::vector<std::string> shown;  // title + "|" + text of every box and question
  bool answer = false;             // to every Yes/No question
  std::optional<int> minutes;      // to every number dialog
  std::vector<deck::Ask> asked;    // the kind of every Yes/No question

  void SetUp() override {
    deck::set_zoom(1.0);
    root.withdraw();
    auto& d = deck::dialogs();
    d.show_info = d.show_warning = d.show_error =
        [this](HWND, const std::string& t, const std::string& m) { shown.push_back(t + "|" + m); };
    d.ask_yes_no = [this](HWND, const std::string& t, const std::string& m, deck::Ask kind) {
      shown.push_back(t + "|" + m);
      asked.push_back(kind);
      return answer;
    };
    d.ask_integer = [this](HWND, const std::string& t, const std::string& p, int initial, int least,
                           int most, const deck::NumberForms&) {
      shown.push_back(t + "|" + p + "|" + std::to_string(initial) + " " + std::to_string(least) +
                      "-" + std::to_string(most));
      return minutes;
    };
  }
  void TearDown() override {
    deck::dialogs() = saved;
    if (root.alive()) root.destroy_window();
  }

  static void pump_until(const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i) {
      deck::process_events();
      std::this_thread::sleep_for(10ms);
    }
    deck::process_events();
  }
  // A reading of the simulated system, delivered to the window.
  void read(PLApp& app, const pl::Seams& seams) {
    PanelProbe(app).show(read_status(std::ref(fake), seams, {}));
  }
  static void wait(PLApp& app) {
    const PanelProbe panel(app);
    pump_until([&] { return !panel.busy(); });
    ASSERT_FALSE(panel.busy());
  }
  std::vector<std::string> labels() const {
    std::vector<std::string> texts;
    for (HWND h : deck::children_of_class(root.hwnd(), L"DeckLabel"))
      texts.push_back(deck::window_text(h));
    return texts;
  }
  bool shows(const std::string& text) const {
    const std::vector<std::string> all = labels();
    return std::find(all.begin(), all.end(), text) != all.end();
  }
};

std::int64_t today(const pl::Config& cfg) {
  return pl::wall_minute(pl::local_time(pl::now_ts(), pl::zone_of(cfg))).date;
}

// The parent free, the child without a single slot: the child's rules shut the internet
// whenever it is signed in.
pl::Config family() {
  pl::Config cfg = pl::default_cfg();
  cfg.enabled = true;
  cfg.accounts.rules[PARENT] = {.name = "媽媽", .kind = pl::AccountKind::free};
  cfg.accounts.rules[CHILD] = {.name = "大寶"};
  return cfg;
}

TEST_F(PanelStatusTest, AChildLeftSignedInIsSignedOutOnlyAfterTheParentSaysYes) {
  pl::save_cfg(family());
  memory.sessions = std::vector<pl::os::SessionUser>{
      {.session = 1, .sid = PARENT, .name = "媽媽", .at_screen = true},
      {.session = 2, .sid = CHILD, .name = "大寶", .at_screen = false}};
  const pl::Seams seams = memory.seams();
  PLApp app(root, std::ref(fake), false, seams);
  PanelProbe panel(app);
  read(app, seams);
  EXPECT_TRUE(shows("大寶 還登入著（切換使用者）：要上網請先登出他"));
  EXPECT_TRUE(shows("媽媽（不限制；大寶 也登入著，照他的時段）"));
  EXPECT_EQ(panel.verdict().text(), "🔴 大寶 現在是不能上網的時段");
  ASSERT_TRUE(panel.buttons().contains(PanelButton::sign_out));
  deck::Btn& out = panel.button(PanelButton::sign_out);
  EXPECT_EQ(out.text(), "登出 大寶");

  answer = false;
  ::SendMessageW(out.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0],
            "登出 大寶|大寶 還登入著（切換使用者），這台電腦照他的時段現在不能上網。\n\n"
            "登出會關掉 大寶 開著的程式，沒儲存的東西會不見。\n\n要登出 大寶 嗎？");
  EXPECT_EQ(asked, std::vector{deck::Ask::warning});  // No is the default
  EXPECT_FALSE(panel.busy());
  EXPECT_TRUE(memory.signed_out.empty()) << "No signs nobody out";

  answer = true;
  app.sign_out_away();
  wait(app);
  EXPECT_EQ(memory.signed_out, std::vector<std::uint32_t>{2});
  EXPECT_NE(panel.output().text().find("▶ 登出 大寶\n✅ 已登出 大寶"), std::string::npos)
      << panel.output().text();
  read(app, seams);
  EXPECT_FALSE(panel.buttons().contains(PanelButton::sign_out));
  EXPECT_FALSE(shows("大寶 還登入著（切換使用者）：要上網請先登出他"));
  EXPECT_EQ(panel.verdict().text(),
            "🟢 現在是不限制的帳號在用，可以上網（登出後照時段管理）");
}

TEST_F(PanelStatusTest, ASignOutThatFailsSaysSoAndKeepsTheOffer) {
  pl::save_cfg(family());
  memory.sessions = std::vector<pl::os::SessionUser>{
      {.session = 1, .sid = PARENT, .name = "媽媽", .at_screen = true},
      {.session = 2, .sid = CHILD, .name = "大寶", .at_screen = false}};
  pl::Seams seams = memory.seams();
  seams.accounts.sign_out = [](std::uint32_t) { throw pl::Error("拒絕存取。"); };
  PLApp app(root, std::ref(fake), false, seams);
  PanelProbe panel(app);
  read(app, seams);
  answer = true;
  app.sign_out_away();
  wait(app);
  EXPECT_NE(panel.output().text().find("✘ 沒有完成：拒絕存取。"), std::string::npos)
      << panel.output().text();
  read(app, seams);
  EXPECT_TRUE(panel.buttons().contains(PanelButton::sign_out));
  EXPECT_TRUE(memory.signed_out.empty());
}

TEST_F(PanelStatusTest, TheOverridesSayTheyHoldForEveryAccountOnlyWhileAccountsAreInUse) {
  {
    pl::save_cfg(family());
    PLApp app(root, std::ref(fake), false, memory.seams());
    EXPECT_TRUE(shows("對這台電腦的所有帳號"));
    EXPECT_FALSE(PanelProbe(app).buttons().contains(PanelButton::sign_out));
  }
  root.destroy_window();
  pl::Config plain = pl::default_cfg();
  plain.enabled = true;
  pl::save_cfg(plain);
  deck::Window again;
  PLApp app(again, std::ref(fake), false, memory.seams());
  const std::vector<HWND> all = deck::children_of_class(again.hwnd(), L"DeckLabel");
  EXPECT_TRUE(std::none_of(all.begin(), all.end(),
                           [](HWND h) { return deck::window_text(h) == "對這台電腦的所有帳號"; }));
  again.destroy_window();
}

TEST_F(PanelStatusTest, MinutesGivenForTodayAreAddedSavedLoggedAndShown) {
  pl::Config cfg = pl::default_cfg();
  cfg.enabled = true;
  cfg.daily_minutes.fill(90);
  pl::save_cfg(cfg);
  const pl::Seams seams = memory.seams();
  PLApp app(root, std::ref(fake), false, seams);
  PanelProbe panel(app);
  read(app, seams);

  minutes = std::nullopt;  // cancelled: nothing changes
  app.give_extra_today();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(
      shown[0],
      "今天多給|今天最多 1 小時 30 分。\n要多給多久？（分鐘，最多 1350，只算今天）|30 1-1350");
  EXPECT_FALSE(panel.busy());
  EXPECT_EQ(pl::load_cfg().extra, std::nullopt);

  minutes = 30;
  app.give_extra_today();
  wait(app);
  EXPECT_EQ(pl::load_cfg().extra, (pl::Extra{today(cfg), 30}));
  minutes = 20;
  app.give_extra_today();  // what was given today grows
  wait(app);
  EXPECT_EQ(
      shown.back(),
      "今天多給|今天最多 2 小時（已多給 30 分）。\n要多給多久？（分鐘，最多 1320，只算今天）|30 "
      "1-1320");
  EXPECT_EQ(pl::load_cfg().extra, (pl::Extra{today(cfg), 50}));
  const std::string out = panel.output().text();
  EXPECT_NE(out.find("✅ 今天多給 30 分，今天最多 2 小時\n"), std::string::npos) << out;
  EXPECT_NE(out.find("✅ 今天多給 20 分，今天最多 2 小時 20 分"), std::string::npos) << out;
  const std::vector<std::string> log = pl::read_log();
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("（設定畫面）今天多給 20 分，今天最多 2 小時 20 分"), std::string::npos)
      << log.back();
  read(app, seams);
  EXPECT_TRUE(shows("已用 0 分／最多 2 小時 20 分（今天多給 50 分）"));
  EXPECT_EQ(panel.week().bars().back().limit, 140);
}

TEST_F(PanelStatusTest, TodayWithoutALimitOrManagementOffGivesNothing) {
  pl::Config cfg = pl::default_cfg();
  cfg.enabled = true;
  pl::save_cfg(cfg);
  {
    PLApp app(root, std::ref(fake), false, memory.seams());
    minutes = 30;
    app.give_extra_today();
    EXPECT_EQ(shown, std::vector<std::string>{"今天多給|今天沒有設定每天最多，不用多給"});
    EXPECT_FALSE(PanelProbe(app).busy());
  }
  root.destroy_window();
  cfg.enabled = false;
  cfg.daily_minutes.fill(90);
  pl::save_cfg(cfg);
  shown.clear();
  deck::Window again;
  PLApp app(again, std::ref(fake), false, memory.seams());
  app.give_extra_today();
  EXPECT_EQ(shown, std::vector<std::string>{"今天多給|請先按「啟用上網時間管理」。"});
  EXPECT_EQ(pl::load_cfg().extra, std::nullopt);
  again.destroy_window();
}

}  // namespace panel_status
}  // namespace
}  // namespace pelarin
