#include "deck_ui/dialogs.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <variant>

#include "deck_ui/draw.h"
#include "deck_ui/events.h"
#include "deck_ui/widgets.h"

namespace deck {

namespace {

// An owned window has no taskbar button; while its owner is hidden (the start-up prompt)
// nothing else would lead back to it.
bool owner_hidden(HWND owner) {
  return !owner || !::IsWindowVisible(owner);
}

// Brought to the front even when its owner is hidden, as during start-up; a box owned by a
// hidden window goes without owner, so that it has a taskbar button.
int message_box(HWND owner, const std::string& title, const std::string& message, UINT flags) {
  HWND above = owner_hidden(owner) ? nullptr : owner;
  return ::MessageBoxW(above, base::widen(message).c_str(), base::widen(title).c_str(),
                       flags | MB_SETFOREGROUND | (above ? 0 : MB_TASKMODAL));
}

// The owner is disabled while a dialog runs and enabled again however the dialog ends,
// before the dialog's window goes, so that the owner gets the activation.
class OwnerDisabled {
 public:
  explicit OwnerDisabled(HWND owner) : owner_(owner && ::IsWindowEnabled(owner) ? owner : nullptr) {
    if (owner_) ::EnableWindow(owner_, FALSE);
  }
  ~OwnerDisabled() {
    if (owner_) ::EnableWindow(owner_, TRUE);
  }
  OwnerDisabled(const OwnerDisabled&) = delete;
  OwnerDisabled& operator=(const OwnerDisabled&) = delete;

 private:
  HWND owner_;
};

// The dark modal input window: a prompt, one field, a line for the reason of a refusal, and
// the buttons 確定 (OK) and 取消 (Cancel). It stays open until an entry passes the check or
// the user cancels.
class InputDialog : public Window {
 public:
  InputDialog(HWND owner, const std::string& title, const std::string& prompt,
              const std::string& initial, bool masked, Check check)
      : Window(title, {.owner = owner, .dialog = true, .taskbar = owner_hidden(owner)}),
        owner_(owner),
        check_(std::move(check)) {
    const ScaleScope scaled(screen());  // asked from another window, made for its own screen
    if (owner_hidden(owner)) set_program_icon();  // the taskbar button shows it
    Frame& body = add<Frame>();
    pack(body, {.fill = Fill::both, .expand = true, .padx = px(18), .pady = px(16)});
    const int wrap = px(340);
    Label& text = body.add<Label>(prompt, LabelStyle{.font = ui_font(10), .wraplength = wrap});
    body.pack(text, {.side = Side::top, .anchor = Anchor::w});
    entry_ = &body.add<Entry>(initial, 30, EntryStyle{.masked = masked});
    body.pack(*entry_, {.side = Side::top, .fill = Fill::x, .pady = {px(10), 0}, .ipady = px(3)});
    error_ = &body.add<Label>("", LabelStyle{.fg = ERR, .font = ui_font(9), .wraplength = wrap});
    body.pack(*error_, {.side = Side::top, .pady = {px(4), 0}, .anchor = Anchor::w});
    Frame& row = body.add<Frame>();
    body.pack(row, {.side = Side::top, .fill = Fill::x, .pady = {px(8), 0}});
    const BtnStyle small{.width = 88, .height = 34};
    BtnStyle ghost = small;
    ghost.kind = ButtonKind::ghost;
    // Made in reading order, which Tab follows; packed from the right.
    ok_ = &row.add<Btn>(
        "確定", [this] { confirm(); }, small);
    cancel_ = &row.add<Btn>(
        "取消", [this] { close(false); }, ghost);
    row.pack(*cancel_, {.side = Side::right});
    row.pack(*ok_, {.side = Side::right, .padx = {0, px(8)}});
  }

  // Shows the window and handles messages until it is answered; true when confirmed.
  bool run() {
    fit(true);
    show();
    ::SetForegroundWindow(hwnd());
    entry_->focus();
    ::SendMessageW(entry_->edit(), EM_SETSEL, 0, -1);
    {
      const OwnerDisabled modal(owner_);
      MSG msg;
      while (!answered_ && alive()) {
        const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
          if (got == 0) ::PostQuitMessage(static_cast<int>(msg.wParam));  // for the outer loop
          break;
        }
        dispatch(msg);
      }
    }
    destroy_window();
    return confirmed_;
  }

  std::string value() const { return value_; }

 protected:
  LRESULT on_message(UINT msg, WPARAM wp, LPARAM lp) override {
    switch (msg) {
      case WM_COMMAND:
        if (LOWORD(wp) == IDOK) confirm();
        if (LOWORD(wp) == IDCANCEL) close(false);
        return 0;
      case WM_CLOSE:
        close(false);
        return 0;
    }
    return Window::on_message(msg, wp, lp);
  }

 private:
  void confirm() {
    if (checking_) return;
    const std::string raw = entry_->raw_text();
    const std::optional<std::string> why = checked(raw);
    if (!alive() || answered_) return;
    if (why) {
      error_->set_text(*why);
      fit(false);
      entry_->focus();
      ::SendMessageW(entry_->edit(), EM_SETSEL, 0, -1);
      return;
    }
    value_ = raw;
    close(true);
  }

  // The check runs beside the event loop while the dialog shows, disabled: a slow one (a
  // password's key derivation) neither hides the dialog nor freezes it.
  std::optional<std::string> checked(const std::string& raw) {
    if (!check_) return std::nullopt;
    checking_ = true;
    set_inputs_enabled(false);
    auto answer = std::async(std::launch::async, check_, raw);
    while (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
      process_events();
    }
    checking_ = false;
    set_inputs_enabled(true);
    return answer.get();
  }

  void set_inputs_enabled(bool on) {
    ::EnableWindow(entry_->edit(), on);
    ok_->set_enabled(on);
    cancel_->set_enabled(on);
  }

  void close(bool confirmed) {
    confirmed_ = confirmed;
    answered_ = true;
  }

  // Sizes the window to its content; centres it over the owner, or the screen, when asked.
  void fit(bool centre) {
    const ScaleScope scaled(screen());
    const Size want = measure();
    const int w = std::max(want.w, px(380)), h = want.h;
    RECT area{};
    if (owner_ && ::IsWindowVisible(owner_))
      ::GetWindowRect(owner_, &area);
    else
      ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    RECT now{};
    ::GetWindowRect(hwnd(), &now);
    const int x = centre ? area.left + (area.right - area.left - w) / 2 : now.left;
    const int y = centre ? area.top + (area.bottom - area.top - h) / 3 : now.top;
    place(std::max<int>(area.left, x), std::max<int>(area.top, y), w, h);
  }

  HWND owner_;
  Check check_;
  Entry* entry_;
  Label* error_;
  Btn* ok_;
  Btn* cancel_;
  bool answered_ = false, confirmed_ = false, checking_ = false;
  std::string value_;
};

std::optional<int> ask_integer(HWND owner, const std::string& title, const std::string& prompt,
                               int initial, int minimum, int maximum) {
  const auto parse = [=](const std::string& raw) {
    return parse_whole_number(to_utf16(raw), minimum, maximum);
  };
  InputDialog dlg(owner, title, prompt, std::to_string(initial), false,
                  [&](const std::string& raw) -> std::optional<std::string> {
                    const auto r = parse(raw);
                    if (const auto* why = std::get_if<std::string>(&r)) return *why;
                    return std::nullopt;
                  });
  if (!dlg.run()) return std::nullopt;
  return std::get<int>(parse(dlg.value()));
}

std::optional<std::string> ask_text(HWND owner, const std::string& title, const std::string& prompt,
                                    const Check& accept) {
  InputDialog dlg(owner, title, prompt, "", true, accept);
  if (!dlg.run()) return std::nullopt;
  return dlg.value();
}

}  // namespace

Dialogs default_dialogs() {
  Dialogs d;
  d.ask_yes_no = [](HWND owner, const std::string& title, const std::string& message, Ask kind) {
    const UINT look =
        kind == Ask::question ? MB_ICONQUESTION | MB_DEFBUTTON1 : MB_ICONWARNING | MB_DEFBUTTON2;
    return message_box(owner, title, message, MB_YESNO | look) == IDYES;
  };
  d.ask_yes_no_cancel = [](HWND owner, const std::string& title,
                           const std::string& message) -> std::optional<bool> {
    const int got = message_box(owner, title, message, MB_YESNOCANCEL | MB_ICONQUESTION);
    if (got == IDCANCEL) return std::nullopt;
    return got == IDYES;
  };
  d.ask_integer = ask_integer;
  d.ask_text = ask_text;
  d.show_warning = [](HWND owner, const std::string& title, const std::string& message) {
    message_box(owner, title, message, MB_OK | MB_ICONWARNING);
  };
  d.show_info = [](HWND owner, const std::string& title, const std::string& message) {
    message_box(owner, title, message, MB_OK | MB_ICONINFORMATION);
  };
  d.show_error = [](HWND owner, const std::string& title, const std::string& message) {
    message_box(owner, title, message, MB_OK | MB_ICONERROR);
  };
  return d;
}

Dialogs& dialogs() {
  static Dialogs d = default_dialogs();
  return d;
}

}  // namespace deck
