// The kit's input windows, driven from timers that run inside their modal loops, and the
// GUI thread's timers themselves.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "deck_ui/controls.h"
#include "deck_ui/dialogs.h"
#include "deck_ui/draw.h"
#include "deck_ui/events.h"
#include "win/child_windows.h"
#include "win/keys.h"

namespace deck {
namespace {

// The open input window with that title, its field, and what its labels say.
struct Open {
  HWND dlg = nullptr, edit = nullptr;
  explicit Open(const wchar_t* title) : dlg(::FindWindowW(nullptr, title)) {
    if (!dlg) return;
    const auto edits = children_of_class(dlg, L"Edit");
    if (edits.size() == 1) edit = edits[0];
  }
  void type(const wchar_t* text) const { ::SetWindowTextW(edit, text); }
  void ok() const { ::SendMessageW(dlg, WM_COMMAND, IDOK, 0); }
  std::string labels() const {
    std::string all;
    for (HWND l : children_of_class(dlg, L"DeckLabel")) all += window_text(l) + "|";
    return all;
  }
};

class DeckDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    scale_from_dpi(96);
    set_zoom(1.0);
  }
};

TEST_F(DeckDialogs, IntegerInputRefusesOtherEntriesAndStaysOpen) {
  Window owner("owner");
  std::vector<std::string> refusals;
  bool field_found = false, owner_disabled = false, open_after_refusals = false;
  std::string initial;
  after(0, [&] {
    const Open d(L"立即斷網");
    field_found = d.edit != nullptr;
    if (!field_found) return;
    owner_disabled = !::IsWindowEnabled(owner.hwnd());
    initial = window_text(d.edit);
    for (const wchar_t* bad : {L"abc", L"10081", L"-1", L"", L"2.5"}) {
      d.type(bad);
      d.ok();
      refusals.push_back(d.labels());
    }
    open_after_refusals = ::IsWindowVisible(d.dlg) != FALSE;
    d.type(L" ３０ ");
    d.ok();
  });
  const auto got =
      default_dialogs().ask_integer(owner.hwnd(), "立即斷網", "要斷網幾分鐘？", 0, 0, 10080, {});
  ASSERT_TRUE(field_found);
  EXPECT_EQ(initial, "0");
  EXPECT_TRUE(owner_disabled);
  EXPECT_TRUE(::IsWindowEnabled(owner.hwnd()));
  EXPECT_TRUE(open_after_refusals);
  ASSERT_EQ(refusals.size(), 5u);
  EXPECT_NE(refusals[0].find("請輸入整數。"), std::string::npos) << refusals[0];
  EXPECT_NE(refusals[1].find("請輸入 0 到 10080 之間的整數。"), std::string::npos) << refusals[1];
  EXPECT_NE(refusals[2].find("請輸入 0 到 10080 之間的整數。"), std::string::npos);
  EXPECT_NE(refusals[3].find("請輸入整數。"), std::string::npos);
  EXPECT_NE(refusals[4].find("請輸入整數。"), std::string::npos);
  EXPECT_EQ(got, 30);
  EXPECT_FALSE(::FindWindowW(nullptr, L"立即斷網")) << "the dialog is gone";
}

TEST_F(DeckDialogs, EnterConfirmsAndEscOrClosingCancels) {
  struct Case {
    UINT msg;
    WORD key;
    std::optional<int> want;
  };
  for (const Case& c : std::vector<Case>{{WM_KEYDOWN, VK_RETURN, 30},
                                         {WM_KEYDOWN, VK_ESCAPE, std::nullopt},
                                         {WM_CLOSE, 0, std::nullopt}}) {
    after(0, [&] {
      const Open d(L"暫時開放上網");
      if (c.msg == WM_CLOSE) {
        ::PostMessageW(d.dlg, WM_CLOSE, 0, 0);
      } else {
        queue_key(c.key, false);  // as typed, through the loop
        queue_key(c.key, true);
      }
    });
    EXPECT_EQ(default_dialogs().ask_integer(nullptr, "暫時開放上網", "開放多久？（分鐘，最多 720）",
                                            30, 1, 720, {}),
              c.want);
  }
}

// Keys go where the focus is when the loop takes them, one after the other.
void keys_at_focus(std::vector<WORD> keys, std::vector<std::string>* focused) {
  if (keys.empty()) return;
  after(0, [keys = std::move(keys), focused]() mutable {
    HWND f = ::GetFocus();
    focused->push_back(window_text(f));
    queue_key(keys.front(), false);
    queue_key(keys.front(), true);
    keys.erase(keys.begin());
    keys_at_focus(std::move(keys), focused);
  });
}

TEST_F(DeckDialogs, TabGoesFromTheFieldToTheButtonsWhichSpaceAndEnterPress) {
  struct Case {
    std::vector<WORD> keys;
    std::vector<std::string> focused;  // before each key
    std::optional<int> want;
  };
  for (const Case& c : std::vector<Case>{
           {{VK_TAB, VK_RETURN}, {"30", "確定"}, 30},
           {{VK_TAB, VK_SPACE}, {"30", "確定"}, 30},
           {{VK_TAB, VK_TAB, VK_RETURN}, {"30", "確定", "取消"}, std::nullopt},
           {{VK_TAB, VK_TAB, VK_TAB, VK_RETURN}, {"30", "確定", "取消", "30"}, 30},
       }) {
    std::vector<std::string> focused;
    keys_at_focus(c.keys, &focused);
    EXPECT_EQ(default_dialogs().ask_integer(nullptr, "暫時開放上網", "開放多久？（分鐘，最多 720）",
                                            30, 1, 720, {}),
              c.want);
    EXPECT_EQ(focused, c.focused);
  }
}

TEST_F(DeckDialogs, TextInputIsMaskedAndReturnsWhatWasTyped) {
  wchar_t mask = 0;
  bool password = false;
  after(0, [&] {
    const Open d(L"設定管理密碼");
    mask = static_cast<wchar_t>(::SendMessageW(d.edit, EM_GETPASSWORDCHAR, 0, 0));
    password = ::GetWindowLongPtrW(d.edit, GWL_STYLE) & ES_PASSWORD;
    d.type(L" pw 密碼 ");
    d.ok();
  });
  EXPECT_EQ(
      default_dialogs().ask_text(nullptr, "設定管理密碼", "請輸入管理密碼\n（空白＝不要密碼）", {}),
      " pw 密碼 ");
  EXPECT_EQ(mask, L'*');
  EXPECT_TRUE(password);
  after(0, [&] { ::SendMessageW(Open(L"設定管理密碼").dlg, WM_COMMAND, IDCANCEL, 0); });
  EXPECT_EQ(default_dialogs().ask_text(nullptr, "設定管理密碼", "再輸入一次", {}), std::nullopt);
}

// A slow check (a password's key derivation) keeps the dialog on screen with its field
// disabled until it answers; a refusal shows below the field and the dialog stays open.
TEST_F(DeckDialogs, TextInputStaysShownAndDisabledWhileItsCheckRuns) {
  std::atomic<bool> release{false};
  std::vector<std::pair<bool, bool>> seen;  // shown, field enabled: while checking
  std::string refused_labels;
  const Check slow = [&](const std::string& entry) -> std::optional<std::string> {
    while (!release) std::this_thread::yield();
    release = false;
    if (entry == "right") return std::nullopt;
    return "剛才不對，請再輸入一次";
  };
  after(0, [&] {
    const Open d(L"輸入密碼");
    d.type(L"wrong");
    after(150, [&] {
      const Open d(L"輸入密碼");
      seen.emplace_back(::IsWindowVisible(d.dlg), ::IsWindowEnabled(d.edit));
      release = true;
      after(150, [&] {
        const Open d(L"輸入密碼");
        refused_labels = d.labels();
        seen.emplace_back(::IsWindowVisible(d.dlg), ::IsWindowEnabled(d.edit));
        d.type(L"right");
        after(150, [&] { release = true; });
        d.ok();
      });
    });
    d.ok();
  });
  EXPECT_EQ(default_dialogs().ask_text(nullptr, "輸入密碼", "請輸入管理密碼", slow), "right");
  EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, false}, {true, true}}));
  EXPECT_NE(refused_labels.find("剛才不對，請再輸入一次"), std::string::npos) << refused_labels;
}

// The prompt's own line and its extra button, which Tab reaches before 確定: pressed, it acts
// with the prompt's window as owner, and its true closes the prompt as cancelled.
TEST_F(DeckDialogs, TextInputShowsItsNoteAndItsExtraButton) {
  TextPrompt prompt;
  prompt.note = "還可以再試 2 次";
  prompt.extra = "忘記密碼…";
  std::vector<HWND> pressed_in;
  prompt.on_extra = [&](HWND dlg) {
    pressed_in.push_back(dlg);
    return pressed_in.size() == 2;
  };
  std::string labels;
  HWND dlg = nullptr;
  std::vector<std::string> focused;
  after(0, [&] {
    const Open d(L"輸入密碼");
    dlg = d.dlg;
    labels = d.labels();
    keys_at_focus({VK_TAB, VK_SPACE, VK_RETURN}, &focused);  // pressed once, then again
  });
  EXPECT_EQ(default_dialogs().ask_text(nullptr, "輸入密碼", "請輸入管理密碼（剛才不對）", prompt),
            std::nullopt);
  EXPECT_EQ(labels, "請輸入管理密碼（剛才不對）|還可以再試 2 次||") << "prompt, note, refusal";
  EXPECT_EQ(focused, (std::vector<std::string>{"", "忘記密碼…", "忘記密碼…"}));
  EXPECT_EQ(pressed_in, (std::vector<HWND>{dlg, dlg}));
}

// The account's name in plain sight, its password masked; both reach the check, whose refusal
// shows while the dialog stays; the check's acceptance closes it.
TEST_F(DeckDialogs, AccountInputHandsNameAndPasswordToItsCheck) {
  std::vector<std::pair<std::string, std::string>> checked;
  std::string refused_labels;
  std::vector<bool> masked;
  const AccountCheck accept = [&](const std::string& name,
                                  const std::string& password) -> std::optional<std::string> {
    checked.emplace_back(name, password);
    if (password == "right") return std::nullopt;
    return "帳號名稱或 Windows 密碼不對";
  };
  const auto fields = [] {
    return children_of_class(::FindWindowW(nullptr, L"忘記密碼"), L"Edit");
  };
  after(0, [&] {
    const std::vector<HWND> edits = fields();
    if (edits.size() != 2) return;
    for (HWND e : edits) masked.push_back(::GetWindowLongPtrW(e, GWL_STYLE) & ES_PASSWORD);
    ::SetWindowTextW(edits[0], L"爸爸");
    ::SetWindowTextW(edits[1], L"wrong");
    ::SendMessageW(::FindWindowW(nullptr, L"忘記密碼"), WM_COMMAND, IDOK, 0);
    after(100, [&] {
      refused_labels = Open(L"忘記密碼").labels();
      const std::vector<HWND> edits = fields();
      ::SetWindowTextW(edits[1], L"right");
      ::SendMessageW(::FindWindowW(nullptr, L"忘記密碼"), WM_COMMAND, IDOK, 0);
    });
  });
  EXPECT_TRUE(default_dialogs().ask_account(nullptr, "忘記密碼", "請輸入系統管理員帳號", accept));
  EXPECT_EQ(masked, (std::vector<bool>{false, true}));
  EXPECT_EQ(checked, (std::vector<std::pair<std::string, std::string>>{{"爸爸", "wrong"},
                                                                       {"爸爸", "right"}}));
  EXPECT_NE(refused_labels.find("帳號名稱或 Windows 密碼不對"), std::string::npos)
      << refused_labels;
  after(0, [] { ::SendMessageW(::FindWindowW(nullptr, L"忘記密碼"), WM_COMMAND, IDCANCEL, 0); });
  EXPECT_FALSE(default_dialogs().ask_account(nullptr, "忘記密碼", "請輸入系統管理員帳號", accept));
}

// A refusal sends the typing to the first field left empty, else to the last: after a
// name left out, what is typed next goes to the name, not over the password.
TEST_F(DeckDialogs, ARefusalFocusesTheFieldLeftEmptyElseTheLast) {
  const AccountCheck refuse = [](const std::string& name,
                                 const std::string&) -> std::optional<std::string> {
    return name.empty() ? "請輸入帳號名稱" : "帳號名稱或 Windows 密碼不對";
  };
  std::vector<int> focused;  // the index of the field holding the focus after each refusal
  const auto submit = [](const std::wstring& name, const std::wstring& password) {
    const HWND dlg = ::FindWindowW(nullptr, L"忘記密碼");
    const std::vector<HWND> edits = children_of_class(dlg, L"Edit");
    ::SetWindowTextW(edits[0], name.c_str());
    ::SetWindowTextW(edits[1], password.c_str());
    ::SendMessageW(dlg, WM_COMMAND, IDOK, 0);
  };
  const auto note_focus = [&] {
    const std::vector<HWND> edits = children_of_class(::FindWindowW(nullptr, L"忘記密碼"), L"Edit");
    const auto at = std::find(edits.begin(), edits.end(), ::GetFocus());
    focused.push_back(at == edits.end() ? -1 : static_cast<int>(at - edits.begin()));
  };
  after(0, [&] {
    submit(L"", L"secret");
    after(100, [&] {
      note_focus();
      submit(L"爸爸", L"wrong");
      after(100, [&] {
        note_focus();
        ::SendMessageW(::FindWindowW(nullptr, L"忘記密碼"), WM_COMMAND, IDCANCEL, 0);
      });
    });
  });
  EXPECT_FALSE(default_dialogs().ask_account(nullptr, "忘記密碼", "請輸入系統管理員帳號", refuse));
  EXPECT_EQ(focused, (std::vector<int>{0, 1}));
}

TEST_F(DeckDialogs, InputHasATaskbarButtonWhileItsOwnerIsHidden) {
  Window owner("owner");
  for (const bool owner_shown : {false, true}) {
    if (owner_shown) owner.show();
    LONG_PTR ex_style = 0;
    HWND owned_by = nullptr;
    after(0, [&] {
      const Open d(L"輸入密碼");
      ex_style = ::GetWindowLongPtrW(d.dlg, GWL_EXSTYLE);
      owned_by = ::GetWindow(d.dlg, GW_OWNER);
      ::SendMessageW(d.dlg, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(default_dialogs().ask_text(owner.hwnd(), "輸入密碼", "請輸入管理密碼", {}),
              std::nullopt);
    EXPECT_EQ((ex_style & WS_EX_APPWINDOW) != 0, !owner_shown);
    EXPECT_EQ(owned_by, owner.hwnd());  // still kept above its owner
  }
}

TEST_F(DeckDialogs, AnErrorWhileTheInputIsOpenLeavesItsOwnerUsable) {
  Window owner("owner");
  owner.show();
  after(0, [] { throw std::runtime_error("while the dialog is open"); });
  EXPECT_THROW(default_dialogs().ask_text(owner.hwnd(), "輸入密碼", "請輸入管理密碼", {}),
               std::runtime_error);
  EXPECT_TRUE(::IsWindowEnabled(owner.hwnd()));
  EXPECT_FALSE(::FindWindowW(nullptr, L"輸入密碼"));
}

TEST_F(DeckDialogs, ABoxStandsAloneWhileItsOwnerIsHidden) {
  Window owner("owner");
  for (const bool owner_shown : {false, true}) {
    if (owner_shown) owner.show();
    // The box runs its own loop: another thread finds it, notes its owner and closes it.
    std::atomic<HWND> owned_by{reinterpret_cast<HWND>(-1)};
    std::thread closer([&] {
      for (int i = 0; i < 1000; ++i) {
        if (HWND box = ::FindWindowW(L"#32770", L"訊息")) {
          owned_by = ::GetWindow(box, GW_OWNER);
          ::PostMessageW(box, WM_COMMAND, IDOK, 0);
          return;
        }
        ::Sleep(10);
      }
    });
    default_dialogs().show_info(owner.hwnd(), "訊息", "內容");
    closer.join();
    EXPECT_EQ(owned_by.load(), owner_shown ? owner.hwnd() : nullptr);
    EXPECT_TRUE(::IsWindowEnabled(owner.hwnd()));
  }
}

TEST_F(DeckDialogs, AThreeWayQuestionTellsYesNoAndCancelApart) {
  const std::vector<std::pair<WPARAM, std::optional<bool>>> cases = {
      {IDYES, true}, {IDNO, false}, {IDCANCEL, std::nullopt}};
  for (const auto& [button, expected] : cases) {
    std::thread presser([button = button] {
      for (int i = 0; i < 1000; ++i) {
        if (HWND box = ::FindWindowW(L"#32770", L"關閉")) {
          ::PostMessageW(box, WM_COMMAND, button, 0);
          return;
        }
        ::Sleep(10);
      }
    });
    const std::optional<bool> got = default_dialogs().ask_yes_no_cancel(nullptr, "關閉", "問題");
    presser.join();
    EXPECT_EQ(got, expected) << button;
  }
}

TEST(DeckTimers, DueTimersRunInOrderAndCancelledOnesNever) {
  std::string seen;
  TimerId c = 0;
  after(0, [&] { seen += "a"; });
  after(0, [&] {
    seen += "b";
    cancel(c);  // due in the same pass, cancelled before its turn
    after(0, [&] { seen += "d"; });
  });
  c = after(0, [&] { seen += "c"; });
  const TimerId later = after(60000, [&] { seen += "late"; });
  process_events();  // never waits for the late one
  EXPECT_EQ(seen.substr(0, 2), "ab");
  EXPECT_EQ(seen.find('c'), std::string::npos);
  process_events();
  EXPECT_EQ(seen, "abd");
  cancel(later);
  cancel(later);  // twice, and unknown handles, are harmless
  cancel(123456789);
}

TEST(DeckTimers, ErrorsInHandlersComeOutOfTheLoop) {
  after(0, [] { throw std::runtime_error("from a timer"); });
  int later = 0;
  after(0, [&] { ++later; });
  EXPECT_THROW(process_events(), std::runtime_error);
  process_events();  // the other timer still runs
  EXPECT_EQ(later, 1);

  Window win("errors");
  Btn& b = win.add<Btn>("x", [] { throw std::logic_error("from a button"); });
  ::PostMessageW(b.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, 0);
  EXPECT_THROW(process_events(), std::logic_error);
  EXPECT_NO_THROW(process_events());
}

TEST(DeckTimers, ALoopWithAnErrorHandlerReportsErrorsAndGoesOn) {
  Window win("errors");
  Btn& b = win.add<Btn>("x", [] { throw std::logic_error("from a button"); });
  std::vector<std::string> reported;
  after(0, [&] { ::PostMessageW(b.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, 0); });
  after(0, [] { throw std::runtime_error("from a timer"); });
  after(100, [&] { win.destroy_window(); });  // runs only when the loop went on
  run_until_closed(win, [&](const std::exception_ptr& e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      reported.emplace_back(x.what());
    }
    throw std::runtime_error("a report that fails");  // must not end the loop either
  });
  EXPECT_EQ(reported, (std::vector<std::string>{"from a timer", "from a button"}));

  // Without a handler the error comes out of the loop, for callers that must see it.
  Window other("errors");
  after(0, [] { throw std::runtime_error("out"); });
  EXPECT_THROW(run_until_closed(other), std::runtime_error);
}

TEST(DeckTimers, TimersRunFromTheMessageLoop) {
  Window win("loop");
  int ticks = 0;
  std::function<void()> tick = [&] {
    if (++ticks == 3)
      win.destroy_window();
    else
      after(5, tick);
  };
  after(5, tick);
  run_until_closed(win);
  EXPECT_EQ(ticks, 3);
}

}  // namespace
}  // namespace deck
