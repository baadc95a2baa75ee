#include "deck_ui/widget.h"
#include "deck_ui/messages.h"

#include <dwmapi.h>

#include <algorithm>
#include <set>
#include <system_error>

#include "deck_ui/contrast.h"
#include "deck_ui/draw.h"
#include "deck_ui/kept_exception.h"
#include "deck_ui/screen.h"

namespace deck {

namespace {

void register_class(const wchar_t* name, WNDPROC proc) {
  static std::set<std::wstring> done;
  if (!done.insert(name).second) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = proc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = name;
  ::RegisterClassExW(&wc);
}

// Dark title bar where Windows offers one (Windows 10 20H1 and later use attribute 20,
// earlier builds 19); elsewhere the call fails and the light one stays.
void use_dark_title_bar(HWND hwnd) {
  const BOOL on = TRUE;
  if (FAILED(::DwmSetWindowAttribute(hwnd, 20, &on, sizeof on)))
    ::DwmSetWindowAttribute(hwnd, 19, &on, sizeof on);
}

BOOL CALLBACK first_icon_group(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR out) {
  auto* result = reinterpret_cast<std::wstring*>(out);
  // A resource name is either a small integer or a string.
  *result = IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name))
                                 : std::wstring(name);
  return FALSE;
}

}  // namespace

// ----- Widget -----

Widget::Widget(Container* parent, std::optional<Color> bg)
    : screen_(parent ? parent->screen_ : nullptr), parent_(parent), bg_(bg) {}

Widget::~Widget() {
  destroy_hwnd();
}

void Widget::destroy_hwnd() {
  if (!hwnd_) return;
  ::SetWindowLongPtrW(hwnd_.get(), GWLP_USERDATA, 0);
  hwnd_.reset();
  placed_.reset();
}

void Widget::create(const wchar_t* cls, DWORD style, DWORD ex_style, HWND owner,
                    const std::wstring& text) {
  ensure_gdiplus();
  register_class(cls, &Widget::proc);
  HWND parent = owner;
  if (parent_) {
    parent = parent_->hwnd();
    style |= WS_CHILD | WS_CLIPSIBLINGS;
  }
  HWND hwnd = ::CreateWindowExW(ex_style, cls, text.c_str(), style, 0, 0, 0, 0, parent, nullptr,
                                ::GetModuleHandleW(nullptr), this);
  if (!hwnd) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                            "CreateWindowExW");
  }
}

LRESULT CALLBACK Widget::proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Widget* w = nullptr;
  if (msg == WM_NCCREATE) {
    w = static_cast<Widget*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w));
    w->hwnd_.reset(hwnd);
  } else {
    w = from(hwnd);
  }
  if (!w) return ::DefWindowProcW(hwnd, msg, wp, lp);
  if (msg == WM_NCDESTROY) {
    // Windows destroys child windows along with their parent: the handle is no longer ours.
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    w->hwnd_.release();
    w->placed_.reset();
    return ::DefWindowProcW(hwnd, msg, wp, lp);
  }
  // Tab may land on a widget scrolled out of view: it comes into view first. The focus a
  // window gives back stayed where it was: whatever the user scrolled to stays in view.
  if (msg == WM_SETFOCUS && !(w->window() && w->window()->giving_focus_back()))
    reveal_in_view(hwnd);
  const ScaleScope scaled(w->screen());
  try {
    return w->on_message(msg, wp, lp);
  } catch (...) {
    detail::keep_exception(std::current_exception());
    return ::DefWindowProcW(hwnd, msg, wp, lp);
  }
}

Widget* Widget::from(HWND hwnd) {
  const auto kit = reinterpret_cast<LONG_PTR>(&Widget::proc);
  if (!hwnd || ::GetWindowLongPtrW(hwnd, GWLP_WNDPROC) != kit) return nullptr;
  return reinterpret_cast<Widget*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

LRESULT Widget::on_message(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_GETOBJECT:
      if (described() == hwnd() && access()) return answer_get_object(hwnd(), hwnd(), wp, lp);
      break;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers every pixel
    case WM_PAINT: {
      const Painting p(hwnd());
      RECT rc{};
      ::GetClientRect(hwnd(), &rc);
      Surface s({rc.right, rc.bottom});
      paint(s);
      s.copy_to(p.dc(), p.area());
      return 0;
    }
    case WM_PRINTCLIENT: {
      RECT rc{};
      ::GetClientRect(hwnd(), &rc);
      Surface s({rc.right, rc.bottom});
      paint(s);
      s.copy_to(reinterpret_cast<HDC>(wp), rc);
      return 0;
    }
    case WM_SETCURSOR:
      if (LOWORD(lp) == HTCLIENT) {
        ::SetCursor(cursor());
        return TRUE;
      }
      break;
  }
  return ::DefWindowProcW(hwnd(), msg, wp, lp);
}

void Widget::paint(Surface& s) {
  const RECT rc{0, 0, s.size().w, s.size().h};
  ::FillRect(s.dc(), &rc, brush(bg()));
}

HCURSOR Widget::cursor() const {
  return ::LoadCursorW(nullptr, IDC_ARROW);
}

Color Widget::bg() const {
  if (bg_) return *bg_;
  return parent_ ? parent_->bg() : BG;
}

void Widget::arrange(const Rect& r) {
  if (!hwnd_) return;
  if (r.w <= 0 || r.h <= 0) {
    if (placed_) ::ShowWindow(hwnd_.get(), SW_HIDE);
    placed_.reset();
    return;
  }
  if (placed_ == r) return;
  ::SetWindowPos(hwnd_.get(), nullptr, r.x, r.y, r.w, r.h,
                 SWP_NOZORDER | SWP_NOACTIVATE | (placed_ ? 0 : SWP_SHOWWINDOW));
  placed_ = r;
}

void Widget::request_layout() {
  layout_requested();
}

void Widget::tab_last() {
  if (hwnd_)
    ::SetWindowPos(hwnd_.get(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

Window* Widget::window() {
  Widget* top = this;
  while (top->parent_) top = top->parent_;
  return dynamic_cast<Window*>(top);
}

void Widget::layout_requested() {
  if (parent_) parent_->layout_requested();
}

void Widget::redraw() {
  if (hwnd_) ::InvalidateRect(hwnd_.get(), nullptr, FALSE);
}

// ----- Container -----

Container::Container(Container* parent, std::optional<Color> bg) : Widget(parent, bg) {}

void Container::pack(Widget& child, const PackOpts& opt) {
  layout_.pack(child, opt);
  request_layout();
}

void Container::grid(Widget& child, const GridOpts& opt) {
  layout_.grid(child, opt);
  request_layout();
}

void Container::column_weight(int column, int weight) {
  layout_.column_weight(column, weight);
  request_layout();
}

void Container::row_weight(int row, int weight) {
  layout_.row_weight(row, weight);
  request_layout();
}

void Container::destroy(Widget& child) {
  layout_.forget(child);
  const auto it = std::find_if(children_.begin(), children_.end(),
                               [&](const auto& c) { return c.get() == &child; });
  if (it != children_.end()) children_.erase(it);
  request_layout();
}

void Container::clear() {
  layout_.clear();
  children_.clear();
  request_layout();
}

// ----- Frame -----

Frame::Frame(Container& parent, FrameStyle style)
    : Container(&parent, style.bg), own_{style.width, style.height} {
  create(L"DeckFrame", WS_CLIPCHILDREN, WS_EX_CONTROLPARENT);
}

Size Frame::measure() {
  return layout_.empty() ? own_ : layout_.measure();
}

void Frame::arrange(const Rect& r) {
  Widget::arrange(r);
  if (r.w > 0 && r.h > 0) layout_.arrange({0, 0, r.w, r.h});
}

// ----- Window -----

Window::Window(const std::string& title, WindowStyle style) : Container(nullptr, BG) {
  screen_ = &own_screen_;
  list_screen(own_screen_);
  const DWORD ws = style.dialog ? WS_POPUP | WS_CAPTION | WS_SYSMENU : WS_OVERLAPPEDWINDOW;
  const DWORD ex = WS_EX_CONTROLPARENT | (style.dialog ? WS_EX_DLGMODALFRAME : 0) |
                   (style.taskbar ? WS_EX_APPWINDOW : 0);
  create(L"DeckWindow", ws | WS_CLIPCHILDREN, ex, style.owner, base::widen(title));
  use_dark_title_bar(hwnd());
  init_scaling(hwnd());
}

Window::~Window() {
  // The content goes while the screen it was sized for is still there.
  destroy_window();
  unlist_screen(own_screen_);
}

void Window::show() {
  if (!alive()) return;
  // Placed first: the activation gives the focus to the first control, which must be there.
  if (layout_pending_) relayout();
  // Drawn, children and all, before it can be seen (cloaked where the desktop composes
  // windows): it appears once, whole, never with controls still being drawn.
  const BOOL cloak = TRUE, uncloak = FALSE;
  const bool cloaked =
      SUCCEEDED(::DwmSetWindowAttribute(hwnd(), DWMWA_CLOAK, &cloak, sizeof cloak));
  ::ShowWindow(hwnd(), SW_SHOW);
  ::UpdateWindow(hwnd());
  if (cloaked) ::DwmSetWindowAttribute(hwnd(), DWMWA_CLOAK, &uncloak, sizeof uncloak);
}

void Window::withdraw() {
  if (alive()) ::ShowWindow(hwnd(), SW_HIDE);
}

void Window::set_title(const std::string& title) {
  if (alive()) ::SetWindowTextW(hwnd(), base::widen(title).c_str());
}

std::string Window::title() const {
  return alive() ? window_text(hwnd()) : std::string();
}

void Window::set_min_size(int w, int h) {
  min_size_ = {w, h};
}

bool Window::set_program_icon() {
  if (!alive()) return false;
  HMODULE exe = ::GetModuleHandleW(nullptr);
  std::wstring name;
  ::EnumResourceNamesW(exe, RT_GROUP_ICON, first_icon_group, reinterpret_cast<LONG_PTR>(&name));
  if (name.empty()) return false;
  const auto load = [&](int cx, int cy) {
    return static_cast<HICON>(::LoadImageW(exe, name.c_str(), IMAGE_ICON, ::GetSystemMetrics(cx),
                                           ::GetSystemMetrics(cy), LR_SHARED));
  };
  HICON big = load(SM_CXICON, SM_CYICON);
  HICON small = load(SM_CXSMICON, SM_CYSMICON);
  if (!big && !small) return false;
  ::SendMessageW(hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  ::SendMessageW(hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  return true;
}

void Window::destroy_window() {
  clear();
  destroy_hwnd();
}

void Window::place(int x, int y, int w, int h) {
  if (!alive()) return;
  const Size outer = outer_size(hwnd(), {w, h});
  ::SetWindowPos(hwnd(), nullptr, x, y, outer.w, outer.h, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Window::restore_focus() {
  HWND to = nullptr;
  if (focus_ && ::IsChild(hwnd(), focus_) && ::IsWindowVisible(focus_))
    to = ::IsWindowEnabled(focus_) ? focus_ : hwnd();
  else
    to = ::GetNextDlgTabItem(hwnd(), nullptr, FALSE);
  ::SetFocus(to ? to : hwnd());
}

void Window::give_focus_back(HWND control) {
  if (control != focus_ || ::GetFocus() != hwnd()) return;
  giving_back_ = true;  // window procedures keep what they throw: SetFocus returns
  ::SetFocus(control);
  giving_back_ = false;
}

Size Window::measure() {
  const ScaleScope scaled(own_screen_);
  return layout_.measure();
}

void Window::relayout() {
  layout_pending_ = false;
  if (!alive()) return;
  const ScaleScope scaled(own_screen_);
  RECT rc{};
  ::GetClientRect(hwnd(), &rc);
  layout_.measure();
  layout_.arrange({0, 0, rc.right, rc.bottom});
}

void Window::follow_screen(int dpi, const RECT& suggested) {
  const double before = own_screen_.base;
  {
    const ScaleScope scaled(own_screen_);
    scale_from_dpi(dpi);
  }
  // The least size keeps its design size; the handler may set one made for the new screen.
  const double ratio = own_screen_.base / before;
  min_size_ = {round_half_even(min_size_.w * ratio), round_half_even(min_size_.h * ratio)};
  {
    // Windows' rectangle is taken as it is: a least size made for the old screen must not
    // hold the window to it.
    const Size least = std::exchange(min_size_, {});
    ::SetWindowPos(hwnd(), nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                   suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    min_size_ = least;
  }
  if (on_rescale_) on_rescale_();
  relayout();  // whole at the new sizes when the message returns
}

void Window::layout_requested() {
  if (layout_pending_ || !alive()) return;
  layout_pending_ = true;
  ::PostMessageW(hwnd(), RELAYOUT, 0, 0);
}

LRESULT Window::on_message(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SIZE:
      relayout();
      return 0;
    case RELAYOUT:
      if (layout_pending_) relayout();
      return 0;
    case WM_GETMINMAXINFO: {
      if (min_size_.w <= 0 && min_size_.h <= 0) break;
      const Size least = outer_size(hwnd(), min_size_);
      reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = {least.w, least.h};
      return 0;
    }
    case WM_SETFOCUS:  // from a control: the window holds the focus for it
      if (const auto from = reinterpret_cast<HWND>(wp); from && ::IsChild(hwnd(), from))
        focus_ = from;
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wp) == WA_INACTIVE) {
        HWND f = ::GetFocus();
        if (f && ::IsChild(hwnd(), f)) focus_ = f;
      } else if (!HIWORD(wp)) {  // not while minimised
        restore_focus();
        return 0;
      }
      break;
    case WM_DPICHANGED:
      follow_screen(HIWORD(wp), *reinterpret_cast<const RECT*>(lp));
      return 0;
    case WM_SETTINGCHANGE:
      if (wp != SPI_SETHIGHCONTRAST) break;
      [[fallthrough]];
    case WM_SYSCOLORCHANGE:
      follow_system_colours(hwnd());
      return 0;
    case WM_CLOSE:
      if (on_close_)
        on_close_();
      else
        destroy_window();
      return 0;
  }
  return Widget::on_message(msg, wp, lp);
}

// ----- DrawingPaused -----

// Turning drawing back on marks a window visible: only a shown window is paused.
DrawingPaused::DrawingPaused(const Widget& w)
    : hwnd_(w.hwnd() && ::IsWindowVisible(w.hwnd()) ? w.hwnd() : nullptr) {
  if (hwnd_) ::SendMessageW(hwnd_, WM_SETREDRAW, FALSE, 0);
}

DrawingPaused::~DrawingPaused() {
  if (!hwnd_ || !::IsWindow(hwnd_)) return;
  ::SendMessageW(hwnd_, WM_SETREDRAW, TRUE, 0);
  ::RedrawWindow(hwnd_, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  ::RedrawWindow(::GetAncestor(hwnd_, GA_ROOT), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void init_scaling(HWND root) {
  const Widget* w = Widget::from(root);
  const ScaleScope scaled(w ? w->screen() : current_screen());
  scale_from_dpi(screen_dpi(root));
}

LRESULT answer_get_object(HWND shown, HWND describer, WPARAM wp, LPARAM lp) {
  return answer_get_object(
      shown,
      [describer]() -> std::optional<AccessInfo> {
        const Widget* w = Widget::from(describer);
        return w ? w->access() : std::nullopt;
      },
      wp, lp);
}

}  // namespace deck
