// The kit's windows by keyboard and for screen readers, in shown windows under the null
// display driver: Tab order, Space and Enter on buttons, where the focus goes, and the
// accessible objects the widgets answer with.
#include <windows.h>

#include <oleacc.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deck_ui/controls.h"
#include "deck_ui/core/looks.h"
#include "deck_ui/draw.h"
#include "deck_ui/events.h"
#include "win/keys.h"
#include "win/painted.h"

namespace deck {
namespace {

using Microsoft::WRL::ComPtr;

class DeckKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    scale_from_dpi(96);
    set_zoom(1.0);
    win.place(0, 0, 600, 400);
  }
  void open() {
    win.relayout();
    win.show();
    ::SetForegroundWindow(win.hwnd());
    process_events();
  }
  static ComPtr<IAccessible> accessible(HWND hwnd) {
    ComPtr<IAccessible> acc;
    EXPECT_EQ(::AccessibleObjectFromWindow(hwnd, OBJID_CLIENT, IID_PPV_ARGS(&acc)), S_OK);
    return acc;
  }
  static long state(IAccessible& acc) {
    VARIANT v{};
    EXPECT_EQ(acc.get_accState(self(), &v), S_OK);
    return v.lVal;
  }
  static VARIANT self() {
    VARIANT v{};
    v.vt = VT_I4;
    v.lVal = CHILDID_SELF;
    return v;
  }
  static std::wstring name(IAccessible& acc) {
    BSTR b = nullptr;
    if (FAILED(acc.get_accName(self(), &b)) || !b) return L"?";
    std::wstring s(b, ::SysStringLen(b));
    ::SysFreeString(b);
    return s;
  }
  static long role(IAccessible& acc) {
    VARIANT v{};
    EXPECT_EQ(acc.get_accRole(self(), &v), S_OK);
    return v.lVal;
  }

  Window win{"deck keys"};
};

// Reading order: a row with a button and an entry, a nested row whose first button is
// disabled, then an entry; the footer-like row made first but moved to the end.
TEST_F(DeckKeys, TabFollowsReadingOrderAndSkipsDisabledButtons) {
  Frame& foot = win.add<Frame>();
  win.pack(foot, {.side = Side::bottom});
  Btn& last = foot.add<Btn>("A+");
  foot.pack(last, {});
  Frame& top = win.add<Frame>();
  win.pack(top, {.side = Side::top});
  Btn& first = top.add<Btn>("啟用上網時間管理");
  top.pack(first, {.side = Side::left});
  Entry& monday = top.add<Entry>("16-21");
  top.pack(monday, {.side = Side::left});
  Frame& inner = win.add<Frame>();
  win.pack(inner, {.side = Side::top});
  Btn& off = inner.add<Btn>("立即斷網");
  inner.pack(off, {.side = Side::left});
  Btn& on = inner.add<Btn>("恢復照時段");
  inner.pack(on, {.side = Side::left});
  Entry& sunday = win.add<Entry>("9-21");
  win.pack(sunday, {.side = Side::top});
  foot.tab_last();
  off.set_enabled(false);
  open();

  // Opening the window focuses its first control.
  EXPECT_EQ(::GetFocus(), first.hwnd());
  const std::vector<HWND> order{first.hwnd(), monday.edit(), on.hwnd(), sunday.edit(), last.hwnd()};
  for (std::size_t i = 1; i <= order.size(); ++i) {
    press(VK_TAB);
    EXPECT_EQ(::GetFocus(), order[i % order.size()]) << "Tab number " << i;
  }
  for (std::size_t i = order.size(); i-- > 0;) {
    press_with_shift(VK_TAB);
    EXPECT_EQ(::GetFocus(), order[i]) << "Shift+Tab back to number " << i;
  }
}

TEST_F(DeckKeys, SpaceAndEnterPressTheFocusedButtonOnceWhenEnabled) {
  int runs = 0;
  Btn& b = win.add<Btn>("儲存時段", [&] { ++runs; });
  win.pack(b, {});
  Entry& e = win.add<Entry>("8-12");
  win.pack(e, {});
  open();
  struct Case {
    WORD vk;
    bool repeat, enabled;
    int runs;
  };
  for (const Case c : {Case{VK_SPACE, false, true, 1}, Case{VK_RETURN, false, true, 1},
                       Case{VK_SPACE, true, true, 0}, Case{VK_RETURN, true, true, 0},
                       Case{VK_SPACE, false, false, 0}, Case{VK_RETURN, false, false, 0}}) {
    b.set_enabled(true);
    ::SetFocus(b.hwnd());
    b.set_enabled(c.enabled);
    if (c.repeat) send_key(c.vk, false);  // held down: the next one repeats
    runs = 0;
    press(c.vk);
    EXPECT_EQ(runs, c.runs) << "key " << c.vk << (c.repeat ? " repeated" : "")
                            << (c.enabled ? "" : " disabled");
  }
  // In the entry the keys type and do not press the button.
  b.set_enabled(true);
  e.focus();
  runs = 0;
  press(VK_SPACE);
  press(VK_RETURN);
  EXPECT_EQ(runs, 0);
}

// An entry that acts on Enter does so once per press, held or not, and only there; the
// others leave Enter to the window.
TEST_F(DeckKeys, EnterInAnEntryThatActsOnItRunsItsActionOnce) {
  int saves = 0, presses = 0;
  Btn& b = win.add<Btn>("儲存時段", [&] { ++presses; });
  win.pack(b, {});
  Entry& monday = win.add<Entry>("16-21");
  win.pack(monday, {});
  Entry& plain = win.add<Entry>("9-21");
  win.pack(plain, {});
  monday.on_enter([&] { ++saves; });
  open();
  monday.focus();
  press(VK_RETURN);
  EXPECT_EQ(saves, 1);
  send_key(VK_RETURN, false);  // held down: the next one repeats
  press(VK_RETURN);
  EXPECT_EQ(saves, 2);
  EXPECT_EQ(monday.raw_text(), "16-21") << "Enter types nothing";
  plain.focus();
  press(VK_RETURN);
  EXPECT_EQ(saves, 2);
  EXPECT_EQ(presses, 0);
  EXPECT_EQ(::GetFocus(), plain.edit());
}

// A one-line entry has nothing to scroll: the wheel over it scrolls the view it is in.
TEST_F(DeckKeys, TheWheelOverAnEntryScrollsTheViewAroundIt) {
  ScrollView& view = win.add<ScrollView>();
  win.pack(view, {.fill = Fill::both, .expand = true});
  Entry& monday = view.content().add<Entry>("16-21");
  view.content().pack(monday, {.side = Side::top});
  for (int i = 0; i < 30; ++i)
    view.content().pack(view.content().add<Label>("第 " + std::to_string(i) + " 行"),
                        {.side = Side::top});
  open();
  ASSERT_LT(view.viewport().h, view.measure().h) << "the content must be taller than the view";
  monday.focus();
  RECT rc{};
  ::GetWindowRect(monday.edit(), &rc);
  const POINT over{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  turn_wheel(over, -1);
  EXPECT_GT(view.offset(Axis::vertical), 0) << "the wheel over the entry scrolls the body down";
  EXPECT_EQ(monday.raw_text(), "16-21");
  EXPECT_EQ(::GetFocus(), monday.edit());
}

TEST_F(DeckKeys, AClickTakesTheFocusFromTheEntryAndADisabledButtonGetsItBack) {
  int runs = 0;
  Btn* b = nullptr;
  b = &win.add<Btn>("儲存時段", [&] {
    ++runs;
    b->set_enabled(false);  // a job starts
  });
  win.pack(*b, {});
  Entry& e = win.add<Entry>("16-21");
  win.pack(e, {});
  open();
  e.focus();
  ::SendMessageW(e.edit(), EM_SETSEL, 0, -1);
  ::SendMessageW(b->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(runs, 1);
  EXPECT_NE(::GetFocus(), e.edit());
  EXPECT_NE(::GetFocus(), b->hwnd());  // it is disabled while the job runs
  press(VK_SPACE);                     // a stray key changes no day
  EXPECT_EQ(e.raw_text(), "16-21");
  b->set_enabled(true);  // the job ended
  EXPECT_EQ(::GetFocus(), b->hwnd());
  // When the user went elsewhere meanwhile, the focus stays there.
  ::SendMessageW(b->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  e.focus();
  b->set_enabled(true);
  EXPECT_EQ(::GetFocus(), e.edit());
}

TEST_F(DeckKeys, TheFocusedButtonWearsARing) {
  Btn& primary = win.add<Btn>(
      "儲存時段", [] {}, BtnStyle{.width = 100, .height = 36});
  win.pack(primary, {});
  Btn& ghost = win.add<Btn>(
      "看斷網紀錄", [] {}, BtnStyle{.kind = ButtonKind::ghost, .width = 100, .height = 36});
  win.pack(ghost, {});
  open();
  for (Btn* b : {&primary, &ghost}) {
    ::SetFocus(b->hwnd());
    const ButtonKind kind = b == &primary ? ButtonKind::primary : ButtonKind::ghost;
    EXPECT_EQ(painted(b->hwnd(), 50, 5), focus_ring(kind));
    EXPECT_EQ(painted(b->hwnd(), 50, 9), btn_colors(kind, true, false).fill);
  }
  EXPECT_EQ(painted(primary.hwnd(), 50, 5), GOLD);  // no ring without the focus
}

TEST_F(DeckKeys, ButtonsAndLabelsAnswerScreenReaders) {
  int runs = 0;
  Btn& b = win.add<Btn>("立即斷網", [&] { ++runs; });
  win.pack(b, {});
  Label& verdict = win.add<Label>("管理沒有啟用：這台電腦隨時都能上網。");
  win.pack(verdict, {});
  Btn& other = win.add<Btn>("恢復照時段");
  win.pack(other, {});
  open();
  ::SetFocus(other.hwnd());
  ComPtr<IAccessible> acc = accessible(b.hwnd());
  ASSERT_TRUE(acc);
  EXPECT_EQ(role(*acc.Get()), ROLE_SYSTEM_PUSHBUTTON);
  EXPECT_EQ(name(*acc.Get()), L"立即斷網");
  EXPECT_EQ(state(*acc.Get()) &
                (STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_FOCUSED | STATE_SYSTEM_UNAVAILABLE),
            STATE_SYSTEM_FOCUSABLE);
  ::SetFocus(b.hwnd());
  EXPECT_TRUE(state(*acc.Get()) & STATE_SYSTEM_FOCUSED);
  BSTR verb = nullptr;
  ASSERT_EQ(acc->get_accDefaultAction(self(), &verb), S_OK);
  EXPECT_EQ(std::wstring(verb), L"按下");
  ::SysFreeString(verb);
  // The action runs from the loop, not inside the reader's call.
  EXPECT_EQ(acc->accDoDefaultAction(self()), S_OK);
  EXPECT_EQ(runs, 0);
  process_events();
  EXPECT_EQ(runs, 1);
  b.set_enabled(false);
  EXPECT_TRUE(state(*acc.Get()) & STATE_SYSTEM_UNAVAILABLE);
  EXPECT_FALSE(state(*acc.Get()) & STATE_SYSTEM_FOCUSED);
  acc->accDoDefaultAction(self());
  process_events();
  EXPECT_EQ(runs, 1);
  // The name follows the text; the location is the window's own.
  b.set_text("恢復照時段");
  EXPECT_EQ(name(*acc.Get()), L"恢復照時段");
  long x = 0, y = 0, w = 0, h = 0;
  EXPECT_EQ(acc->accLocation(&x, &y, &w, &h, self()), S_OK);
  EXPECT_EQ(w, b.width_px());

  ComPtr<IAccessible> text = accessible(verdict.hwnd());
  ASSERT_TRUE(text);
  EXPECT_EQ(role(*text.Get()), ROLE_SYSTEM_STATICTEXT);
  EXPECT_EQ(name(*text.Get()), L"管理沒有啟用：這台電腦隨時都能上網。");
  verdict.set_text("管理中：現在可以上網。");
  EXPECT_EQ(name(*text.Get()), L"管理中：現在可以上網。");

  // A reader may keep the object after the widget has gone.
  win.destroy(b);
  EXPECT_EQ(name(*acc.Get()), L"?");
}

TEST_F(DeckKeys, EntriesAreNamedByTheLabelBeforeThemAndAPasswordStaysUnsaid) {
  Label& day = win.add<Label>("星期一");
  win.pack(day, {});
  Entry& monday = win.add<Entry>("16-21");
  win.pack(monday, {});
  Entry& password = win.add<Entry>("", 24, EntryStyle{.masked = true});
  win.pack(password, {});
  open();
  password.set_text("secret");
  ComPtr<IAccessible> acc = accessible(monday.edit());
  ASSERT_TRUE(acc);
  EXPECT_EQ(role(*acc.Get()), ROLE_SYSTEM_TEXT);
  EXPECT_EQ(name(*acc.Get()), L"星期一");
  BSTR value = nullptr;
  ASSERT_EQ(acc->get_accValue(self(), &value), S_OK);
  EXPECT_EQ(std::wstring(value), L"16-21");
  ::SysFreeString(value);
  EXPECT_TRUE(state(*acc.Get()) & STATE_SYSTEM_FOCUSABLE);

  ComPtr<IAccessible> hidden = accessible(password.edit());
  ASSERT_TRUE(hidden);
  EXPECT_TRUE(state(*hidden.Get()) & STATE_SYSTEM_PROTECTED);
  value = nullptr;
  hidden->get_accValue(self(), &value);
  EXPECT_EQ(value ? std::wstring(value).find(L"secret") : std::wstring::npos, std::wstring::npos);
  ::SysFreeString(value);
}

TEST_F(DeckKeys, TheLogReadsAsReadOnlyTextAndFocusChangesAreAnnounced) {
  LogBox& log = win.add<LogBox>(4);
  win.pack(log, {});
  Entry& e = win.add<Entry>("16-21");
  win.pack(e, {});
  Btn& b = win.add<Btn>("儲存時段");
  win.pack(b, {});
  open();
  log.write("▶ 儲存時段");
  ComPtr<IAccessible> acc = accessible(log.txt());
  ASSERT_TRUE(acc);
  EXPECT_EQ(role(*acc.Get()), ROLE_SYSTEM_TEXT);
  EXPECT_TRUE(state(*acc.Get()) & STATE_SYSTEM_READONLY);
  BSTR value = nullptr;
  ASSERT_EQ(acc->get_accValue(self(), &value), S_OK);
  EXPECT_EQ(std::wstring(value), L"▶ 儲存時段\r\n");
  ::SysFreeString(value);

  static std::vector<HWND> focused;
  focused.clear();
  HWINEVENTHOOK hook = ::SetWinEventHook(
      EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr,
      [](HWINEVENTHOOK, DWORD, HWND hwnd, LONG object, LONG, DWORD, DWORD) {
        if (object == OBJID_CLIENT) focused.push_back(hwnd);
      },
      0, 0, WINEVENT_OUTOFCONTEXT);
  ASSERT_TRUE(hook);
  e.focus();
  // The events of the focus moves so far (the window's first control, the entry) come
  // through the queue too: let them in before counting.
  for (int i = 0; i < 10; ++i) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    process_events();
  }
  focused.clear();
  ::SendMessageW(b.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  // The event comes through the message queue, posted by the system.
  for (int i = 0; i < 100 && focused.empty(); ++i) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    process_events();
  }
  ::UnhookWinEvent(hook);
  EXPECT_EQ(focused, std::vector<HWND>{b.hwnd()});
}

// A chart is read out as a chart, by the words it is given, and never takes the focus.
TEST_F(DeckKeys, AChartIsReadByItsWords) {
  BarChart& chart = win.add<BarChart>();
  win.pack(chart, {});
  chart.set_bars({{"一", 75, 120.0, "1 小時 15 分"}}, "",
                 "這一週：星期一 1 小時 15 分，最多 2 小時");
  open();
  const ComPtr<IAccessible> acc = accessible(chart.hwnd());
  ASSERT_TRUE(acc);
  EXPECT_EQ(role(*acc.Get()), ROLE_SYSTEM_CHART);
  EXPECT_EQ(name(*acc.Get()), L"這一週：星期一 1 小時 15 分，最多 2 小時");
  EXPECT_EQ(window_text(chart.hwnd()), "這一週：星期一 1 小時 15 分，最多 2 小時");
  EXPECT_FALSE(::GetWindowLongPtrW(chart.hwnd(), GWL_STYLE) & WS_TABSTOP);
}

}  // namespace
}  // namespace deck
