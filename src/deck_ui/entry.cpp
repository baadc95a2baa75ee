#include <windows.h>

#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>

#include "deck_ui/controls.h"
#include "deck_ui/draw.h"

namespace deck {

namespace {

constexpr UINT_PTR SUBCLASS_ID = 1;

// Room between the entry's edge and its text.
int pad_x() {
  return px(4);
}
int pad_y() {
  return px(2);
}

Font entry_font() {
  return ui_font(10);
}

}  // namespace

Entry::Entry(Container& parent, std::string value, int width, EntryStyle style)
    : Widget(&parent, CARD_HI), chars_(width) {
  create(L"DeckEntry", WS_CLIPCHILDREN, WS_EX_CONTROLPARENT);
  const DWORD es = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | ES_LEFT |
                   (style.masked ? ES_PASSWORD : 0);
  edit_.reset(::CreateWindowExW(0, L"EDIT", base::widen(value).c_str(), es, 0, 0, 0, 0, hwnd(),
                                nullptr, ::GetModuleHandleW(nullptr), nullptr));
  ::SendMessageW(edit_.get(), WM_SETFONT, reinterpret_cast<WPARAM>(font_handle(entry_font())),
                 FALSE);
  ::SendMessageW(edit_.get(), EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
  if (style.masked) ::SendMessageW(edit_.get(), EM_SETPASSWORDCHAR, L'*', 0);
  ::SetWindowSubclass(edit_.get(), &Entry::edit_proc, SUBCLASS_ID,
                      reinterpret_cast<DWORD_PTR>(this));
}

Entry::~Entry() {
  if (edit_) ::RemoveWindowSubclass(edit_.get(), &Entry::edit_proc, SUBCLASS_ID);
}

std::string Entry::raw_text() const {
  return edit_ ? window_text(edit_.get()) : std::string();
}

std::string Entry::text() const {
  return std::string(base::trim_white_space(raw_text()));
}

void Entry::set_text(const std::string& v) {
  if (edit_) ::SetWindowTextW(edit_.get(), base::widen(v).c_str());
}

void Entry::focus() {
  if (edit_) ::SetFocus(edit_.get());
}

void Entry::set_enabled(bool enabled) {
  ::EnableWindow(edit(), enabled);
  ::InvalidateRect(hwnd(), nullptr, TRUE);
}

bool Entry::enabled() const {
  return ::IsWindowEnabled(edit());
}

void Entry::set_refused(bool refused) {
  if (refused_ == refused) return;
  refused_ = refused;
  redraw();
}

Size Entry::measure() {
  const FontMetrics m = metrics(entry_font());
  return {chars_ * m.zero + 2 * pad_x(), m.line + 2 * pad_y()};
}

void Entry::place_edit() {
  if (!edit_) return;
  RECT rc{};
  ::GetClientRect(hwnd(), &rc);
  const int line = metrics(entry_font()).line;
  const int h = std::min<int>(line, rc.bottom);
  ::SetWindowPos(edit_.get(), nullptr, pad_x(), (rc.bottom - h) / 2,
                 std::max<int>(0, rc.right - 2 * pad_x()), h, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The edit control draws its own caret, black or white; this one is GOLD on CARD_HI. A
// caret made from a bitmap is shown by XOR with what is under it, so the bitmap holds the
// XOR of the two colours.
void Entry::gold_caret() {
  if (high_contrast()) return;  // the system's caret is made for the system's colours
  const int w = std::max(1, px(2));
  const int h = metrics(entry_font()).line;
  WindowDc screen(nullptr);
  UniqueMemoryDc dc(::CreateCompatibleDC(screen.get()));
  UniqueBitmap bmp(::CreateCompatibleBitmap(screen.get(), w, h));
  {
    Selected sel(dc.get(), bmp.get());
    const Color x{static_cast<std::uint8_t>(GOLD.r ^ CARD_HI.r),
                  static_cast<std::uint8_t>(GOLD.g ^ CARD_HI.g),
                  static_cast<std::uint8_t>(GOLD.b ^ CARD_HI.b)};
    UniqueBrush fill(::CreateSolidBrush(colorref(x)));
    const RECT rc{0, 0, w, h};
    ::FillRect(dc.get(), &rc, fill.get());
  }
  if (::CreateCaret(edit_.get(), bmp.get(), 0, 0)) {
    caret_ = std::move(bmp);  // must live as long as the caret
    ::ShowCaret(edit_.get());
  }
}

LRESULT CALLBACK Entry::edit_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                  DWORD_PTR ref) {
  auto* self = reinterpret_cast<Entry*>(ref);
  const ScaleScope scaled(self->screen());  // the caret's width
  switch (msg) {
    case WM_SETFOCUS: {
      const LRESULT r = ::DefSubclassProc(hwnd, msg, wp, lp);
      self->gold_caret();
      reveal_in_view(hwnd);
      ::InvalidateRect(self->hwnd(), nullptr, FALSE);  // the focus ring
      return r;
    }
    case WM_KILLFOCUS:
      ::InvalidateRect(self->hwnd(), nullptr, FALSE);
      break;
    case WM_GETDLGCODE: {
      // Without this the dialog manager turns Enter into the window's default command.
      const auto* m = reinterpret_cast<const MSG*>(lp);
      if (self->on_enter_ && m && m->message == WM_KEYDOWN && m->wParam == VK_RETURN)
        return ::DefSubclassProc(hwnd, msg, wp, lp) | DLGC_WANTMESSAGE;
      break;
    }
    case WM_KEYDOWN:
      if (wp == VK_RETURN && self->on_enter_) {
        // A held key repeats; the entry acts once. The entry may go while it acts.
        if (!(lp & (1 << 30))) std::function<void()>(self->on_enter_)();
        return 0;
      }
      break;
    case WM_CHAR:
      if ((wp == L'\r' || wp == L'\n') && self->on_enter_) return 0;  // Enter's own, no beep
      break;
    case WM_MOUSEWHEEL:
      // One line has nothing to scroll up and down: the view around the entry scrolls.
      return ::DefWindowProcW(hwnd, msg, wp, lp);
    case WM_NCDESTROY:
      ::RemoveWindowSubclass(hwnd, &Entry::edit_proc, SUBCLASS_ID);
      self->edit_.release();
      break;
    case WM_GETOBJECT:
      if (const LRESULT r = answer_get_object(hwnd, self->hwnd(), wp, lp)) return r;
      break;
  }
  return ::DefSubclassProc(hwnd, msg, wp, lp);
}

// Said of the edit control: named by the label before the entry, as the system names an
// edit control after the static text before it.
std::optional<AccessInfo> Entry::access() const {
  if (!edit_) return std::nullopt;
  const auto* label = dynamic_cast<const Label*>(Widget::from(::GetWindow(hwnd(), GW_HWNDPREV)));
  const bool masked = ::GetWindowLongPtrW(edit_.get(), GWL_STYLE) & ES_PASSWORD;
  return AccessInfo{.role = ROLE_SYSTEM_TEXT,
                    .name = label ? base::widen(label->text()) : std::wstring(),
                    .state = masked ? STATE_SYSTEM_PROTECTED : 0,
                    .action = {},
                    .value = masked ? std::nullopt : std::optional(base::widen(raw_text()))};
}

LRESULT Entry::on_message(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SIZE:
      place_edit();
      return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {  // read-only and disabled edits ask with the second
      HDC dc = reinterpret_cast<HDC>(wp);
      ::SetTextColor(dc, colorref(::IsWindowEnabled(edit_.get()) ? TEXT : TEXT_DIM));
      ::SetBkColor(dc, colorref(CARD_HI));
      return reinterpret_cast<LRESULT>(brush(CARD_HI));
    }
    case WM_COMMAND:
      if (HIWORD(wp) == EN_CHANGE) set_refused(false);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_SETFOCUS:
      focus();  // a click on the margin goes to the text
      return 0;
  }
  return Widget::on_message(msg, wp, lp);
}

void Entry::paint(Surface& s) {
  Widget::paint(s);
  // A refused entry keeps its red border with the focus too; otherwise the focus wears the
  // gold ring that buttons wear.
  const bool focused = edit_ && ::GetFocus() == edit_.get();
  if (!refused_ && !focused) return;
  // The border lies in the room around the text, which the edit control never covers.
  s.border(std::max(1, pad_y()), refused_ ? ERR : GOLD);
}

}  // namespace deck
