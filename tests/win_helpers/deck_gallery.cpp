// The UI kit's widgets in one window, laid out like the control panel, for looking at them
// (tools/gallery.sh takes a screenshot) and for timing a button's redraw.
//   deck_gallery                 the window, until it is closed
//   deck_gallery --seconds N     closes itself after N seconds
//   deck_gallery --dialog        also opens the whole-number input over it
//   deck_gallery --bench         prints the time of one full redraw of a button, then ends
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "deck_ui/controls.h"
#include "deck_ui/dialogs.h"
#include "deck_ui/draw.h"
#include "deck_ui/events.h"
#include "deck_ui/placement.h"
#include "deck_ui/screen.h"

namespace {

using namespace deck;

struct Gallery {
  Window win{"deck gallery — 上網時間管理 (便攜版)"};
  Btn* sample = nullptr;
  LogBox* log = nullptr;

  Gallery() {
    init_scaling(win.hwnd());
    center_window(win, 820, 940);
    win.set_min_size(px(720), px(600));
    build();
  }

  Label& label(Container& parent, const std::string& text, LabelStyle style) {
    return parent.add<Label>(text, style);
  }

  void build() {
    Frame& body = win.add<Frame>();
    win.pack(body, {.fill = Fill::both, .expand = true, .padx = px(18), .pady = px(14)});

    body.pack(label(body, "上網時間管理（這台電腦）", {.fg = GOLD, .font = ui_font(17, true)}),
              {.side = Side::top, .anchor = Anchor::w});
    body.pack(label(body, "照時段自動斷網、自動恢復；只擋網際網路，家裡的印表機、NAS 照常能用",
                    {.fg = TEXT_DIM, .font = ui_font(10)}),
              {.side = Side::top, .pady = {px(2), 0}, .anchor = Anchor::w});

    Frame& footer = body.add<Frame>();
    body.pack(footer, {.side = Side::bottom, .fill = Fill::x, .pady = {px(8), 0}});
    footer.pack(label(footer, "🛡️ 系統管理員\u3000帳號：parent",
                      {.fg = GREEN, .font = ui_font(9)}),
                {.side = Side::left});
    const BtnStyle zoom{.kind = deck::ButtonKind::ghost, .width = 40, .height = 30};
    footer.pack(footer.add<Btn>(
                    "A+", [] {}, zoom),
                {.side = Side::right, .padx = px(2)});
    footer.pack(footer.add<Btn>(
                    "A-", [] {}, zoom),
                {.side = Side::right, .padx = px(2)});

    log = &body.add<LogBox>(4);
    body.pack(*log,
              {.side = Side::bottom, .fill = Fill::both, .expand = true, .pady = {px(10), 0}});

    body.pack(
        label(body,
              "⚠ 直接刪掉這個程式，不會解除上網限制。要解除請按上面的「暫停管理」或「完全移除」。",
              {.fg = WARN, .font = ui_font(10), .wraplength = px(760), .anchor = Anchor::w}),
        {.side = Side::bottom, .fill = Fill::x, .pady = {px(4), 0}, .anchor = Anchor::w});

    Frame& tools = body.add<Frame>();
    body.pack(tools, {.side = Side::bottom, .anchor = Anchor::w});
    const BtnStyle tool{.kind = deck::ButtonKind::ghost, .width = 238, .height = 36};
    BtnStyle danger_tool = tool;
    danger_tool.kind = deck::ButtonKind::danger;
    tools.grid(tools.add<Btn>(
                   "設定管理密碼", [] {}, tool),
               {.column = 0, .padx = px(3), .pady = px(3), .sticky = {.w = true}});
    Btn& disabled = tools.add<Btn>(
        "看斷網紀錄", [] {}, tool);
    disabled.set_enabled(false);
    tools.grid(disabled, {.column = 1, .padx = px(3), .pady = px(3), .sticky = {.w = true}});
    tools.grid(tools.add<Btn>(
                   "完全移除", [] {}, danger_tool),
               {.column = 2, .padx = px(3), .pady = px(3), .sticky = {.w = true}});

    body.pack(section(body, "工具"),
              {.side = Side::bottom, .fill = Fill::x, .pady = {px(10), px(4)}});

    Frame& week = body.add<Frame>();
    body.pack(week, {.side = Side::bottom, .fill = Fill::x});
    const char* days[] = {"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"};
    for (int i = 0; i < 7; ++i) {
      week.grid(
          label(week, days[i],
                {.fg = i < 5 ? TEXT : GOLD, .font = ui_font(11), .width = 6, .anchor = Anchor::w}),
          {.row = i, .column = 0, .pady = px(2), .sticky = {.w = true}});
      week.grid(week.add<Entry>(i < 5 ? "16-21" : "9-21", 34),
                {.row = i, .column = 1, .pady = px(2), .ipady = px(3), .sticky = {.w = true}});
    }
    Frame& side = week.add<Frame>();
    week.grid(side, {.row = 0,
                     .column = 2,
                     .rowspan = 7,
                     .padx = {px(14), 0},
                     .sticky = {.n = true, .w = true}});
    const BtnStyle side_btn{.width = 210, .height = 36};
    BtnStyle side_ghost = side_btn;
    side_ghost.kind = deck::ButtonKind::ghost;
    side.pack(side.add<Btn>(
                  "儲存時段", [] {}, side_btn),
              {.side = Side::top, .pady = px(3), .anchor = Anchor::w});
    side.pack(side.add<Btn>(
                  "平日都跟星期一一樣", [] {}, side_ghost),
              {.side = Side::top, .pady = px(3), .anchor = Anchor::w});
    side.pack(side.add<Btn>(
                  "星期日跟星期六一樣", [] {}, side_ghost),
              {.side = Side::top, .pady = px(3), .anchor = Anchor::w});
    side.pack(label(side, "格式：8-12, 13:30-21\n空白＝整天不能上網\n「全天」＝整天都可以",
                    {.fg = TEXT_DIM, .font = ui_font(9)}),
              {.side = Side::top, .pady = {px(6), 0}, .anchor = Anchor::w});

    body.pack(section(body, "每週可以上網的時段"),
              {.side = Side::bottom, .fill = Fill::x, .pady = {px(12), px(4)}});

    Frame& actions = body.add<Frame>();
    body.pack(actions, {.side = Side::bottom, .pady = {px(8), 0}, .anchor = Anchor::w});
    const BtnStyle big{.width = 178, .height = 40, .font_size = 11};
    BtnStyle big_danger = big, big_ghost = big;
    big_danger.kind = deck::ButtonKind::danger;
    big_ghost.kind = deck::ButtonKind::ghost;
    sample = &actions.add<Btn>(
        "暫停管理", [this] { log->write("✅ 已暫停", deck::Tone::ok); }, big);
    sample->set_glow(GOLD_HI);
    actions.grid(*sample, {.column = 0, .padx = px(3), .sticky = {.w = true}});
    actions.grid(actions.add<Btn>(
                     "立即斷網", [] {}, big_danger),
                 {.column = 1, .padx = px(3), .sticky = {.w = true}});
    actions.grid(actions.add<Btn>(
                     "暫時開放上網", [] {}, big_ghost),
                 {.column = 2, .padx = px(3), .sticky = {.w = true}});
    actions.grid(actions.add<Btn>(
                     "恢復照時段", [] {}, big_ghost),
                 {.column = 3, .padx = px(3), .sticky = {.w = true}});

    body.pack(section(body, "目前狀態"),
              {.side = Side::top, .fill = Fill::x, .pady = {px(10), px(4)}});
    Frame& card = body.add<Frame>(FrameStyle{.bg = CARD});
    body.pack(card, {.side = Side::top, .fill = Fill::x, .pady = {0, px(6)}});
    card.pack(label(card, "照時段：現在可以上網，21:00 斷網。",
                    {.fg = GREEN, .font = ui_font(13, true), .wraplength = px(740)}),
              {.padx = px(14), .pady = px(10), .anchor = Anchor::w});

    Frame& rows = body.add<Frame>();
    body.pack(rows, {.side = Side::top, .fill = Fill::x});
    struct Row {
      DotState state;
      const char* symbol;
      Color color;
      const char* title;
      const char* detail;
    };
    const Row status[] = {
        {DotState::up, "✔", GREEN, "背景守護", "執行中（開機自動執行，每 10 秒照時段檢查一次）"},
        {DotState::busy, "⚠", WARN, "管控環境",
         "這台的系統防護被關掉或被別的防毒軟體接管，斷網可能沒效。（代碼 FW-P）"},
        {DotState::down, "…", WARN, "網路狀態", "幾秒內會跟上"},
        {DotState::unknown, "－", TEXT_FAINT, "管理密碼", "沒有設定"},
    };
    for (const Row& r : status) {
      Frame& row = rows.add<Frame>();
      rows.pack(row, {.side = Side::top, .fill = Fill::x, .pady = 1});
      Dot& dot = row.add<Dot>();
      dot.set(r.state);
      row.pack(dot, {.side = Side::left, .padx = {0, px(4)}});
      row.pack(label(row, r.symbol, {.fg = r.color, .font = ui_font(12, true), .width = 2}),
               {.side = Side::left});
      row.pack(label(row, r.title, {.font = ui_font(11), .width = 13, .anchor = Anchor::w}),
               {.side = Side::left});
      row.pack(label(row, r.detail,
                     {.fg = r.symbol == std::string_view("⚠") ? WARN : TEXT_DIM,
                      .font = ui_font(10),
                      .wraplength = px(560),
                      .anchor = Anchor::w}),
               {.side = Side::left, .fill = Fill::x, .expand = true});
    }

    log->write("背景守護是舊版本，自動換成這一版 …", deck::Tone::cmd);
    log->write("\u3000✔ 已建立背景守護", deck::Tone::ok);
    log->write("\u3000⚠ 管控環境需要注意", deck::Tone::warn);
    log->write("\u3000✘ 沒有完成：加入斷網規則失敗：拒絕存取。", deck::Tone::err);
    for (int i = 0; i < 8; ++i)
      log->write("2026-11-09 17:0" + std::to_string(i) + ":00 手動斷網 → 斷網", deck::Tone::dim);
    log->write("plain text without a tag");
  }
};

// Mean time of one full redraw of the button: invalidate, paint into the off-screen
// buffer, copy to the window.
void bench(Btn& b) {
  LARGE_INTEGER freq, t0, t1;
  ::QueryPerformanceFrequency(&freq);
  constexpr int ROUNDS = 2000;
  for (int i = 0; i < 50; ++i)
    ::RedrawWindow(b.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  ::QueryPerformanceCounter(&t0);
  for (int i = 0; i < ROUNDS; ++i)
    ::RedrawWindow(b.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  ::QueryPerformanceCounter(&t1);
  const double us = double(t1.QuadPart - t0.QuadPart) * 1e6 / double(freq.QuadPart) / ROUNDS;
  std::printf("button %dx%d px: %.1f us per full redraw (%d rounds, %s anti-aliasing)\n",
              b.width_px(), b.height_px(), us, ROUNDS,
              gdiplus_antialiases() ? "GDI+" : "supersampled");
}

}  // namespace

int main(int argc, char** argv) {
  ::SetProcessDPIAware();
  int seconds = 0;
  bool dialog = false, timing = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--seconds" && i + 1 < argc) seconds = std::atoi(argv[++i]);
    if (a == "--dialog") dialog = true;
    if (a == "--bench") timing = true;
  }
  Gallery g;
  g.win.show();
  process_events();
  if (timing) {
    bench(*g.sample);
    return 0;
  }
  if (seconds > 0) after(seconds * 1000, [&] { g.win.destroy_window(); });
  if (dialog) {
    after(300, [&] {
      const auto n = dialogs().ask_integer(
          g.win.hwnd(), "立即斷網", "要斷網幾分鐘？（0＝直到按「恢復照時段」）", 0, 0, 10080, {});
      g.log->write(n ? "answer " + std::to_string(*n) : "cancelled", deck::Tone::dim);
    });
  }
  run_until_closed(g.win);
  return 0;
}
