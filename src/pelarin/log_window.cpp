#include "pelarin/log_window.h"

#include <utility>
#include <vector>

#include "deck_ui/placement.h"
#include "deck_ui/screen.h"
#include "pl_core/enforcement/event_log.h"

namespace pelarin {

using deck::px;

namespace {

constexpr int WINDOW_W = 760, WINDOW_H = 560;

struct Words {
  const char* title;
  const char* hint;
  const char* none;
};

Words words(LogShown shown) {
  if (shown == LogShown::notices)
    return {"要注意的紀錄",
            "事件紀錄裡要注意的事（⚠），最新的在最上面；連續重複的合成一行。"
            "Ctrl+A 全選，Ctrl+C 複製。",
            "（沒有）"};
  return {"斷網紀錄",
          "最新的在最上面；連續重複的紀錄合成一行，寫出第一次和最後一次的時間與次數。"
          "Ctrl+A 全選，Ctrl+C 複製。",
          "（還沒有紀錄）"};
}

}  // namespace

LogWindow::LogWindow(LogShown shown) : deck::Window(words(shown).title), shown_(shown) {
  const deck::ScaleScope scaled(screen());
  set_program_icon();
  build();
  deck::center_window(*this, WINDOW_W, WINDOW_H);
  // On a screen of another density the content is made anew at its sizes, the log with it.
  on_rescale([this] {
    const deck::ScaleScope scaled(screen());
    const bool focused = ::GetFocus() == text_->txt();
    clear();
    build();
    fill();
    if (focused) ::SetFocus(text_->txt());
  });
}

void LogWindow::build() {
  deck::Frame& body = add<deck::Frame>(deck::FrameStyle{.bg = deck::BG});
  pack(body, {.fill = deck::Fill::both, .expand = true, .padx = px(14), .pady = px(12)});
  body.pack(
      body.add<deck::Label>(words(shown_).hint, deck::LabelStyle{.fg = deck::TEXT_DIM,
                                                                 .font = deck::ui_font(9),
                                                                 .wraplength = px(WINDOW_W - 40),
                                                                 .anchor = deck::Anchor::w}),
      {.side = deck::Side::top, .fill = deck::Fill::x, .pady = {0, px(8)}});
  // Made before the button, so that Tab reaches the text first; placed after it, so that
  // the text takes the height the button leaves.
  text_ = &body.add<deck::LogBox>(12, deck::mono_font(10));
  deck::Frame& row = body.add<deck::Frame>(deck::FrameStyle{.bg = deck::BG});
  row.pack(row.add<deck::Btn>(
               "關閉", [this] { ::PostMessageW(hwnd(), WM_CLOSE, 0, 0); },
               deck::BtnStyle{
                   .kind = deck::ButtonKind::ghost, .width = 96, .height = 34, .font_size = 10}),
           {.side = deck::Side::right});
  body.pack(row, {.side = deck::Side::bottom, .fill = deck::Fill::x, .pady = {px(10), 0}});
  body.pack(*text_, {.side = deck::Side::top, .fill = deck::Fill::both, .expand = true});
  set_min_size(px(420), px(300));
}

void LogWindow::fill() {
  const deck::ScaleScope scaled(screen());
  const std::vector<LogViewLine> lines = log_view(pl::read_whole_log(), shown_);
  if (lines.empty()) {
    text_->set_text({{words(shown_).none, deck::Tone::dim}});
    return;
  }
  // One piece for each stretch of lines in one colour.
  std::vector<deck::LogBox::Piece> pieces;
  for (const LogViewLine& l : lines) {
    const deck::Tone tone = l.notice ? deck::Tone::warn : deck::Tone::plain;
    if (pieces.empty() || pieces.back().tone != tone) pieces.push_back({{}, tone});
    pieces.back().text += l.text + "\n";
  }
  text_->set_text(pieces);
}

void LogWindow::present() {
  fill();      // the newest line first, where the view starts
  relayout();  // the new text view in its place before it takes the focus
  if (!::IsWindowVisible(hwnd())) show();
  if (::IsIconic(hwnd())) ::ShowWindow(hwnd(), SW_RESTORE);
  ::SetForegroundWindow(hwnd());
  ::SetFocus(text_->txt());
}

LRESULT LogWindow::on_message(UINT msg, WPARAM wp, LPARAM lp) {
  // Esc, which the kit's navigation turns into IDCANCEL, closes the window as in a dialog.
  if (msg == WM_COMMAND && LOWORD(wp) == IDCANCEL) {
    ::PostMessageW(hwnd(), WM_CLOSE, 0, 0);
    return 0;
  }
  return deck::Window::on_message(msg, wp, lp);
}

}  // namespace pelarin
