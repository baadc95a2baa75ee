#include <windows.h>

#include <oleacc.h>

#include <algorithm>
#include <vector>

#include "deck_ui/controls.h"
#include "deck_ui/draw.h"

namespace deck {

namespace {

// Pixels between the text and the label's edge.
constexpr int INSET = 1;

struct TextBlock {
  std::vector<std::wstring_view> lines;
  std::vector<int> widths;
  Size size;
};

TextBlock lay_out(std::wstring_view text, const Font& font, int wraplength) {
  const std::u16string_view t(reinterpret_cast<const char16_t*>(text.data()), text.size());
  const auto width_of = [&](std::u16string_view piece) {
    return text_width(font, {reinterpret_cast<const wchar_t*>(piece.data()), piece.size()});
  };
  TextBlock b;
  for (const LineSpan& l : wrap_lines(t, wraplength, width_of)) {
    b.lines.push_back(text.substr(l.begin, l.end - l.begin));
    b.widths.push_back(text_width(font, b.lines.back()));
    b.size.w = std::max(b.size.w, b.widths.back());
  }
  b.size.h = static_cast<int>(b.lines.size()) * metrics(font).line;
  return b;
}

}  // namespace

Label::Label(Container& parent, std::string text, LabelStyle style)
    : Widget(&parent, style.bg), text_(std::move(text)), wide_(base::widen(text_)), style_(style) {
  create(L"DeckLabel", 0, 0, nullptr, wide_);
}

void Label::set_text(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  wide_ = base::widen(text_);
  if (hwnd()) ::SetWindowTextW(hwnd(), wide_.c_str());
  redraw();
  request_layout();
}

void Label::set_fg(Color fg) {
  if (fg == style_.fg) return;
  style_.fg = fg;
  redraw();
}

std::optional<AccessInfo> Label::access() const {
  return AccessInfo{
      .role = ROLE_SYSTEM_STATICTEXT, .name = wide_, .state = STATE_SYSTEM_READONLY, .action = {}};
}

Size Label::measure() {
  const TextBlock b = lay_out(wide_, style_.font, style_.wraplength);
  const int w = style_.width > 0 ? style_.width * metrics(style_.font).zero : b.size.w;
  return {w + 2 * INSET, b.size.h + 2 * INSET};
}

void Label::paint(Surface& s) {
  Widget::paint(s);
  const Size size = s.size();
  const TextBlock b = lay_out(wide_, style_.font, style_.wraplength);
  const Rect at =
      anchored({INSET, INSET, size.w - 2 * INSET, size.h - 2 * INSET}, b.size, style_.anchor);
  const int x0 = at.x;
  int y = at.y;
  const int line = metrics(style_.font).line;

  for (std::size_t i = 0; i < b.lines.size(); ++i, y += line) {
    const int spare = b.size.w - b.widths[i];
    const int x = x0 + (style_.justify == Justify::left     ? 0
                        : style_.justify == Justify::center ? spare / 2
                                                            : spare);
    draw_text(s.dc(), style_.font, b.lines[i], x, y, style_.fg);
  }
}

Frame& section(Container& parent, const std::string& title) {
  const ScaleScope scaled(parent.screen());
  Frame& s = parent.add<Frame>(FrameStyle{.bg = BG});
  Label& heading = s.add<Label>(title, LabelStyle{.fg = GOLD, .bg = BG, .font = ui_font(11, true)});
  s.pack(heading, {.side = Side::left});
  // The rule: one unscaled pixel high, a little below the middle of the title.
  Frame& rule = s.add<Frame>(FrameStyle{.bg = LINE, .height = 1});
  s.pack(rule, {.side = Side::left,
                .fill = Fill::x,
                .expand = true,
                .padx = {px(12), 0},
                .pady = {px(9), 0}});
  return s;
}

}  // namespace deck
