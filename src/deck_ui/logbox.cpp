#include <windows.h>

#include <commctrl.h>
#include <oleacc.h>
#include <richedit.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/system_dll.h"
#include "deck_ui/controls.h"
#include "deck_ui/core/looks.h"
#include "deck_ui/draw.h"

namespace deck {

namespace {

constexpr UINT_PTR SUBCLASS_ID = 1;

// Loaded from the system folder only, once, for the life of the process.
void load_rich_edit() {
  static UniqueLibrary lib(base::system_dll("Msftedit.dll"));
}

// A window that only holds and clips its child.
const wchar_t* clip_class() {
  static const wchar_t* name = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"DeckClip";
    ::RegisterClassExW(&wc);
    return L"DeckClip";
  }();
  return name;
}

int margin_x() {
  return px(10);
}
int margin_y() {
  return px(8);
}

bool same_scroll(const SCROLLINFO& a, const SCROLLINFO& b) {
  return a.nMin == b.nMin && a.nMax == b.nMax && a.nPage == b.nPage && a.nPos == b.nPos;
}

// Zeros when the view has no scroll information.
SCROLLINFO scroll_info(HWND hwnd) {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  if (!::GetScrollInfo(hwnd, SB_VERT, &si)) si.nMin = si.nMax = si.nPage = si.nPos = 0;
  return si;
}

// How far the end of the text lies below the bottom of the view, in pixels; negative
// when it shows above it.
int end_below_view(HWND re) {
  RECT view{};
  ::SendMessageW(re, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&view));
  GETTEXTLENGTHEX len{GTL_NUMCHARS | GTL_PRECISE, 1200};
  const auto end = ::SendMessageW(re, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&len), 0);
  POINTL p{};  // where a line after the last one would start
  ::SendMessageW(re, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&p), end);
  return p.y - view.bottom;
}

// Scrolls so that the last line shows at the bottom of the view.
void show_end(HWND re) {
  POINT pos{};
  ::SendMessageW(re, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&pos));
  pos.y = std::max<LONG>(0, pos.y + end_below_view(re));
  ::SendMessageW(re, EM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&pos));
}

// Rich edit's form of a message: paragraphs end with a carriage return, the last one too.
std::u16string paragraphs(std::string_view msg) {
  std::u16string t;
  for (char16_t c : to_utf16(msg)) {
    if (c == u'\n' && !t.empty() && t.back() == u'\r') continue;
    t.push_back(c == u'\n' ? u'\r' : c);
  }
  if (t.empty() || t.back() != u'\r') t.push_back(u'\r');
  return t;
}

constexpr Tone TONES[] = {Tone::plain, Tone::ok, Tone::err, Tone::warn, Tone::dim, Tone::cmd};

// The text as an RTF document: each script in its face (as LogText::format picks them, the
// table in the order of Script), each tone in its colour, every character beyond ASCII as
// a \u escape.
std::string rtf_of(const std::vector<std::pair<std::u16string, Tone>>& pieces) {
  std::string rtf = "{\\rtf1\\ansi\\deff0\\uc0{\\fonttbl{\\f0\\fcharset1 ";
  rtf += MONO_FAMILY;
  rtf += ";}{\\f1\\fcharset136 ";
  rtf += UI_FAMILY;
  rtf += ";}{\\f2\\fcharset1 Segoe UI Symbol;}{\\f3\\fcharset1 ";
  rtf += EMOJI_FAMILY;
  rtf += ";}}{\\colortbl;";
  for (Tone tone : TONES) {
    const COLORREF c = colorref(tone_color(tone));
    rtf += "\\red" + std::to_string(GetRValue(c)) + "\\green" + std::to_string(GetGValue(c)) +
           "\\blue" + std::to_string(GetBValue(c)) + ";";
  }
  rtf += "}";
  for (const auto& [t, tone] : pieces) {
    const auto colour = std::find(std::begin(TONES), std::end(TONES), tone) - std::begin(TONES) + 1;
    for (const ScriptRun& run : script_runs(t)) {
      rtf += "\\f" + std::to_string(static_cast<int>(run.script)) + "\\cf" +
             std::to_string(colour) + " ";
      for (std::size_t i = run.begin; i < run.end; ++i) {
        const char16_t c = t[i];
        if (c == u'\r')
          rtf += "\\par\n";
        else if (c == u'\\' || c == u'{' || c == u'}')
          rtf += {'\\', static_cast<char>(c)};
        else if (c >= 0x20 && c < 0x7f)
          rtf += static_cast<char>(c);
        else if (c == u'\t')
          rtf += "\\tab ";
        else if (c > 0x7f)
          rtf += "\\u" + std::to_string(static_cast<std::int16_t>(c)) + " ";
      }
    }
  }
  // The reader takes the last paragraph's end for the document's own: one more keeps it.
  return rtf + "\\par}";
}

}  // namespace

// The text view: a read-only rich edit control. Its own scroll bar is pushed outside the
// host window, where it is clipped away; the kit's ScrollBar shows its state instead.
class LogText : public Widget {
 public:
  LogText(Container& parent, int lines, Font font)
      : Widget(&parent, LOG_BG), lines_(lines), font_(font) {
    load_rich_edit();
    // A Tab stop, so that what an action reported can be read by keyboard: Tab reaches the
    // text inside the clipping window.
    create(L"DeckLogText", WS_CLIPCHILDREN, WS_EX_CONTROLPARENT);
    // The margins belong to this window; the view sits inside them in a clipping window
    // that also hides the view's own scroll bar, which sticks out to its right.
    clip_.reset(::CreateWindowExW(WS_EX_CONTROLPARENT, clip_class(), L"",
                                  WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0, hwnd(),
                                  nullptr, ::GetModuleHandleW(nullptr), nullptr));
    rich_.reset(::CreateWindowExW(0, L"RICHEDIT50W", L"",
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE |
                                      ES_READONLY | ES_AUTOVSCROLL,
                                  0, 0, 0, 0, clip_.get(), nullptr, ::GetModuleHandleW(nullptr),
                                  nullptr));
    HWND re = rich_.get();
    ::SendMessageW(re, EM_SETBKGNDCOLOR, 0, colorref(LOG_BG));
    ::SendMessageW(re, WM_SETFONT, reinterpret_cast<WPARAM>(font_handle(font_)), FALSE);
    {
      // The view turns twips into pixels with the screen's density; the kit's fonts use the
      // point scaling, so the height is given in twips that come out at the same pixels.
      WindowDc dc(re);
      const int dpi = std::max(1, ::GetDeviceCaps(dc.get(), LOGPIXELSY));
      twips_ = font_pixels(font_) * 1440 / dpi;
    }
    CHARFORMAT2W cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_COLOR;
    cf.crTextColor = colorref(TEXT);
    ::SendMessageW(re, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&cf));
    ::SendMessageW(re, EM_SETTARGETDEVICE, 0, 0);  // wrap at the window's width
    ::SendMessageW(re, EM_SETUNDOLIMIT, 0, 0);     // a log has nothing to undo
    ::SetWindowSubclass(re, &LogText::rich_proc, SUBCLASS_ID, reinterpret_cast<DWORD_PTR>(this));
  }
  ~LogText() override {
    if (rich_) ::RemoveWindowSubclass(rich_.get(), &LogText::rich_proc, SUBCLASS_ID);
  }

  HWND rich() const { return rich_.get(); }

  // Said of the rich edit control: it reads as read-only text, also where the system's
  // own answer for it (Wine's) is a bare client area.
  HWND described() const override { return rich_.get(); }
  std::optional<AccessInfo> access() const override {
    if (!rich_) return std::nullopt;
    return AccessInfo{.role = ROLE_SYSTEM_TEXT,
                      .name = {},
                      .state = STATE_SYSTEM_READONLY | STATE_SYSTEM_FOCUSABLE,
                      .action = {},
                      .value = base::widen(window_text(rich_.get()))};
  }

  // The character format of a run: colour, and the face for its script at the size of the
  // box's font. Each script gets its face explicitly, so Chinese and symbols look the same
  // wherever the text view would otherwise pick a substitute of its own.
  CHARFORMAT2W format(Script script) const {
    CHARFORMAT2W cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_COLOR | CFM_FACE | CFM_SIZE | CFM_CHARSET;
    cf.yHeight = twips_;
    cf.bCharSet = script == Script::cjk ? CHINESEBIG5_CHARSET : DEFAULT_CHARSET;
    const std::wstring face = base::widen(script == Script::cjk      ? UI_FAMILY
                                          : script == Script::symbol ? "Segoe UI Symbol"
                                          : script == Script::emoji  ? EMOJI_FAMILY
                                                                     : MONO_FAMILY);
    ::lstrcpynW(cf.szFaceName, face.c_str(), LF_FACESIZE);
    return cf;
  }
  void on_scroll(std::function<void()> fn) { scrolled_ = std::move(fn); }
  // Whether the view shows the start of the text once it has a size, as for a text read
  // from its top, rather than its end, as for lines written.
  void keep_start(bool on) { keep_start_ = on; }

  // The text's colours as the palette names them, run by run, so that they can be shown
  // anew when the system's colours change.
  void note_run(LONG length, Color c) {
    if (!runs_.empty() && runs_.back().second == c)
      runs_.back().first += length;
    else
      runs_.emplace_back(length, c);
  }
  void forget_runs() { runs_.clear(); }

  void paint(Surface& s) override {
    Widget::paint(s);
    if (rich_ && ::GetFocus() == rich_.get()) s.border(std::max(1, px(2)), GOLD);
  }

  Size measure() override {
    const FontMetrics m = metrics(font_);
    return {80 * m.zero + 2 * margin_x(), lines_ * m.line + 2 * margin_y()};
  }

 protected:
  LRESULT on_message(UINT msg, WPARAM wp, LPARAM lp) override {
    switch (msg) {
      case WM_SIZE:
        place_rich();
        return 0;
      case WM_SYSCOLORCHANGE:
        recolour();
        return 0;
    }
    return Widget::on_message(msg, wp, lp);
  }

 private:
  void recolour() {
    HWND re = rich_.get();
    if (!re) return;
    ::SendMessageW(re, EM_SETBKGNDCOLOR, 0, colorref(LOG_BG));
    CHARRANGE kept{};
    ::SendMessageW(re, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&kept));
    LONG at = 0;
    for (const auto& [length, colour] : runs_) {
      CHARRANGE run{at, at + length};
      ::SendMessageW(re, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&run));
      CHARFORMAT2W cf{};
      cf.cbSize = sizeof cf;
      cf.dwMask = CFM_COLOR;
      cf.crTextColor = colorref(colour);
      ::SendMessageW(re, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
      at += length;
    }
    ::SendMessageW(re, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&kept));
  }

  void place_rich() {
    if (!rich_) return;
    // A view that showed its end, or nothing yet, shows the end at the new size; a text to
    // be read from its top shows its start at its first size.
    RECT old{};
    ::SendMessageW(rich_.get(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&old));
    const bool at_end = old.bottom <= old.top || end_below_view(rich_.get()) <= 0;
    RECT rc{};
    ::GetClientRect(hwnd(), &rc);
    const int w = std::max<int>(0, rc.right - 2 * margin_x());
    const int h = std::max<int>(0, rc.bottom - 2 * margin_y());
    ::SetWindowPos(clip_.get(), nullptr, margin_x(), margin_y(), w, h,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetWindowPos(rich_.get(), nullptr, 0, 0, w + ::GetSystemMetrics(SM_CXVSCROLL), h,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    if (keep_start_ && w > 0 && h > 0) {
      POINT top{0, 0};
      ::SendMessageW(rich_.get(), EM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&top));
      keep_start_ = false;
    } else if (at_end && !keep_start_) {
      show_end(rich_.get());
    }
  }

  static LRESULT CALLBACK rich_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                    DWORD_PTR ref) {
    auto* self = reinterpret_cast<LogText*>(ref);
    if (msg == WM_NCDESTROY) {
      ::RemoveWindowSubclass(hwnd, &LogText::rich_proc, SUBCLASS_ID);
      self->rich_.release();
      return ::DefSubclassProc(hwnd, msg, wp, lp);
    }
    if (msg == WM_GETOBJECT) {
      if (const LRESULT r = answer_get_object(hwnd, self->hwnd(), wp, lp)) return r;
    }
    // The arrow keys scroll the text; Tab and Enter stay the window's, so the focus moves on.
    if (msg == WM_GETDLGCODE) return DLGC_WANTARROWS;
    // The focus ring lies in the margins, which are the host's.
    if (msg == WM_SETFOCUS || msg == WM_KILLFOCUS) ::InvalidateRect(self->hwnd(), nullptr, FALSE);
    const LRESULT r = ::DefSubclassProc(hwnd, msg, wp, lp);
    // Tab may land on a box scrolled out of view: the box comes into view, scroll bar and all.
    if (msg == WM_SETFOCUS) reveal_in_view(::GetParent(self->hwnd()));
    // Whatever moved the text (typing keys, the wheel, new lines), the bar follows.
    const SCROLLINFO now = scroll_info(hwnd);
    if (!same_scroll(now, self->last_)) {
      self->last_ = now;
      if (self->scrolled_) self->scrolled_();
    }
    return r;
  }

  UniqueWindow clip_;
  UniqueWindow rich_;  // destroyed before its clipping window
  int lines_;
  Font font_;
  bool keep_start_ = false;
  LONG twips_ = 0;
  SCROLLINFO last_{};
  std::function<void()> scrolled_;
  std::vector<std::pair<LONG, Color>> runs_;  // length in characters, palette colour
};

LogBox::LogBox(Container& parent, int height, Font font)
    : Frame(parent, FrameStyle{.bg = BG}), lines_(height), font_(font) {
  make_view();
}

void LogBox::make_view() {
  if (text_) {
    destroy(*bar_);
    destroy(*text_);
  }
  text_ = &add<LogText>(lines_, font_);
  pack(*text_, {.side = Side::left, .fill = Fill::both, .expand = true});
  HWND re = text_->rich();
  bar_ = &add<ScrollBar>(
      Axis::vertical,
      ScrollBar::Source{
          .range =
              [re] {
                const SCROLLINFO si = scroll_info(re);
                return ScrollRange{si.nMin, si.nMax, static_cast<int>(si.nPage), si.nPos};
              },
          .scroll_to =
              [re](int pos) {
                POINT p{0, std::max(0, pos)};
                ::SendMessageW(re, EM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&p));
              },
          .wheel_target = re});
  text_->on_scroll([bar = bar_] { bar->redraw(); });
  pack(*bar_, {.side = Side::right, .fill = Fill::y});
}

HWND LogBox::txt() const {
  return text_->rich();
}

void LogBox::write(std::string_view msg, Tone tone) {
  HWND re = txt();
  if (!re) return;
  const std::u16string t = paragraphs(msg);
  text_->keep_start(false);

  ::SendMessageW(re, EM_SETREADONLY, FALSE, 0);
  CHARRANGE kept{};
  ::SendMessageW(re, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&kept));
  GETTEXTLENGTHEX len{GTL_NUMCHARS | GTL_PRECISE, 1200};
  const auto length = [&] {
    return static_cast<LONG>(
        ::SendMessageW(re, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&len), 0));
  };
  const Color colour = tone_color(tone);
  const LONG start = length();
  LONG end = start;
  for (const ScriptRun& run : script_runs(t)) {
    CHARRANGE at{end, end};
    ::SendMessageW(re, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&at));
    CHARFORMAT2W cf = text_->format(run.script);
    cf.crTextColor = colorref(colour);
    ::SendMessageW(re, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    const std::wstring piece(t.begin() + run.begin, t.begin() + run.end);
    ::SendMessageW(re, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(piece.c_str()));
    end = length();
  }
  text_->note_run(end - start, colour);
  // A selection the user made stays; otherwise the caret waits at the end.
  if (kept.cpMin != kept.cpMax) ::SendMessageW(re, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&kept));
  ::SendMessageW(re, EM_SETREADONLY, TRUE, 0);
  show_end(re);
  // What was just written is for the user to see; the focus stays where it is.
  if (::IsWindowVisible(hwnd())) reveal_in_view(hwnd());
}

void LogBox::set_text(const std::vector<Piece>& pieces) {
  if (!text_->rich()) return;
  make_view();
  HWND re = txt();
  text_->keep_start(true);
  std::vector<std::pair<std::u16string, Tone>> texts;
  for (const Piece& p : pieces) texts.emplace_back(paragraphs(p.text), p.tone);
  const std::string rtf = rtf_of(texts);
  struct Reader {
    std::string_view left;
  } reader{rtf};
  EDITSTREAM stream{};
  stream.dwCookie = reinterpret_cast<DWORD_PTR>(&reader);
  stream.pfnCallback = [](DWORD_PTR cookie, LPBYTE buf, LONG size, LONG* done) -> DWORD {
    auto& r = *reinterpret_cast<Reader*>(cookie);
    const std::size_t n = std::min<std::size_t>(r.left.size(), static_cast<std::size_t>(size));
    std::copy_n(r.left.data(), n, buf);
    r.left.remove_prefix(n);
    *done = static_cast<LONG>(n);
    return 0;
  };
  ::SendMessageW(re, EM_SETREADONLY, FALSE, 0);
  ::SendMessageW(re, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream));
  // The size as write() gives it, in twips the document's half points cannot say.
  CHARFORMAT2W cf{};
  cf.cbSize = sizeof cf;
  cf.dwMask = CFM_SIZE;
  cf.yHeight = text_->format(Script::mono).yHeight;
  ::SendMessageW(re, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&cf));
  ::SendMessageW(re, EM_SETREADONLY, TRUE, 0);
  for (const auto& [t, tone] : texts)
    text_->note_run(static_cast<LONG>(t.size()), tone_color(tone));
  CHARRANGE start{0, 0};
  ::SendMessageW(re, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&start));
}

void LogBox::clear() {
  HWND re = txt();
  if (!re) return;
  ::SendMessageW(re, EM_SETREADONLY, FALSE, 0);
  ::SetWindowTextW(re, L"");
  ::SendMessageW(re, EM_SETREADONLY, TRUE, 0);
  text_->forget_runs();
}

std::string LogBox::text() const {
  HWND re = txt();
  if (!re) return {};
  GETTEXTLENGTHEX len{GTL_NUMCHARS | GTL_PRECISE, 1200};
  const auto n = ::SendMessageW(re, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&len), 0);
  std::wstring buf(static_cast<std::size_t>(n) + 1, L'\0');
  GETTEXTEX get{static_cast<DWORD>(buf.size() * sizeof(wchar_t)), GT_DEFAULT, 1200, nullptr,
                nullptr};
  buf.resize(static_cast<std::size_t>(::SendMessageW(
      re, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get), reinterpret_cast<LPARAM>(buf.data()))));
  std::replace(buf.begin(), buf.end(), L'\r', L'\n');
  return base::narrow(buf);
}

}  // namespace deck
