#include "deck_ui/dialogs.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <variant>
#include <vector>

#include "base/wipe.h"
#include "deck_ui/controls.h"
#include "deck_ui/draw.h"
#include "deck_ui/events.h"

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

// One field of an input window: its label above it (none when empty), its first text, and
// whether what is typed shows as "*".
struct Field {
  std::string label{};
  std::string initial{};
  bool masked = false;
};

using Values = std::vector<std::string>;
using ValuesCheck = std::function<std::optional<std::string>(const Values& values)>;

// What an input window shows around its fields.
struct InputLayout {
  std::string prompt;
  std::string note{};  // a line of its own under the prompt; none when empty
  std::vector<Field> fields{};
  std::string extra{};  // a button at the left of 確定 and 取消; none when empty
  std::function<bool(HWND dialog)> on_extra{};
};

// A masked field's text, read without leaving a copy of ours behind.
std::string field_text(const Entry& field) {
  const HWND edit = field.edit();
  std::wstring buf(static_cast<std::size_t>(::GetWindowTextLengthW(edit)) + 1, L'\0');
  buf.resize(static_cast<std::size_t>(::GetWindowTextW(edit, buf.data(), int(buf.size()))));
  std::string text = base::narrow(buf);
  base::wipe(buf);
  return text;
}

// The dark modal input window: a prompt, its fields, a line for the reason of a refusal,
// and the buttons 確定 (OK) and 取消 (Cancel). It stays open until the entries pass the check
// or the user cancels.
class InputDialog : public Window {
 public:
  InputDialog(HWND owner, const std::string& title, const InputLayout& layout, ValuesCheck check)
      : Window(title, {.owner = owner, .dialog = true, .taskbar = owner_hidden(owner)}),
        owner_(owner),
        check_(std::move(check)),
        on_extra_(layout.on_extra) {
    const ScaleScope scaled(screen());  // asked from another window, made for its own screen
    if (owner_hidden(owner)) set_program_icon();  // the taskbar button shows it
    Frame& body = add<Frame>();
    pack(body, {.fill = Fill::both, .expand = true, .padx = px(18), .pady = px(16)});
    const int wrap = px(340);
    Label& text =
        body.add<Label>(layout.prompt, LabelStyle{.font = ui_font(10), .wraplength = wrap});
    body.pack(text, {.side = Side::top, .anchor = Anchor::w});
    if (!layout.note.empty()) {
      Label& note = body.add<Label>(
          layout.note, LabelStyle{.fg = WARN, .font = ui_font(10), .wraplength = wrap});
      body.pack(note, {.side = Side::top, .pady = {px(4), 0}, .anchor = Anchor::w});
    }
    for (const Field& f : layout.fields) {
      if (!f.label.empty()) {
        Label& name = body.add<Label>(f.label, LabelStyle{.fg = TEXT_DIM, .font = ui_font(9)});
        body.pack(name, {.side = Side::top, .pady = {px(10), 0}, .anchor = Anchor::w});
      }
      Entry& entry = body.add<Entry>(f.initial, 30, EntryStyle{.masked = f.masked});
      const int above = f.label.empty() ? px(10) : px(3);
      body.pack(entry, {.side = Side::top, .fill = Fill::x, .pady = {above, 0}, .ipady = px(3)});
      fields_.push_back(&entry);
    }
    error_ = &body.add<Label>("", LabelStyle{.fg = ERR, .font = ui_font(9), .wraplength = wrap});
    body.pack(*error_, {.side = Side::top, .pady = {px(4), 0}, .anchor = Anchor::w});
    Frame& row = body.add<Frame>();
    body.pack(row, {.side = Side::top, .fill = Fill::x, .pady = {px(8), 0}});
    const BtnStyle small{.width = 88, .height = 34};
    BtnStyle ghost = small;
    ghost.kind = ButtonKind::ghost;
    // Made in reading order, which Tab follows; packed from the sides.
    if (!layout.extra.empty()) {
      BtnStyle wide = ghost;
      wide.width = 104;
      extra_ = &row.add<Btn>(
          layout.extra, [this] { press_extra(); }, wide);
      row.pack(*extra_, {.side = Side::left});
    }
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
    select(*fields_.front());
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

  // The accepted entries, as typed; the caller's from now on.
  Values take_values() { return std::move(values_); }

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
    Values raw;
    for (const Entry* f : fields_) raw.push_back(field_text(*f));
    const std::optional<std::string> why = checked(raw);
    if (!alive() || answered_) return;
    if (why) {
      for (std::string& v : raw) base::wipe(v);
      error_->set_text(*why);
      fit(false);
      select(refused_field());
      return;
    }
    values_ = std::move(raw);
    close(true);
  }

  void press_extra() {
    if (checking_ || !on_extra_) return;
    if (on_extra_(hwnd())) close(false);
  }

  // Where a refusal sends the typing: the first field left empty, else the last (a
  // password, most often what was wrong).
  Entry& refused_field() {
    for (Entry* f : fields_)
      if (::GetWindowTextLengthW(f->edit()) == 0) return *f;
    return *fields_.back();
  }

  void select(Entry& field) {
    field.focus();
    ::SendMessageW(field.edit(), EM_SETSEL, 0, -1);
  }

  // The check runs beside the event loop while the dialog shows, disabled: a slow one (a
  // password's key derivation) neither hides the dialog nor freezes it.
  std::optional<std::string> checked(const Values& raw) {
    if (!check_) return std::nullopt;
    checking_ = true;
    set_inputs_enabled(false);
    auto answer = std::async(std::launch::async, check_, std::cref(raw));
    while (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
      process_events();
    }
    checking_ = false;
    set_inputs_enabled(true);
    return answer.get();
  }

  void set_inputs_enabled(bool on) {
    for (const Entry* f : fields_) ::EnableWindow(f->edit(), on);
    ok_->set_enabled(on);
    cancel_->set_enabled(on);
    if (extra_) extra_->set_enabled(on);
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
  ValuesCheck check_;
  std::function<bool(HWND)> on_extra_;
  std::vector<Entry*> fields_;
  Label* error_;
  Btn* extra_ = nullptr;
  Btn* ok_;
  Btn* cancel_;
  bool answered_ = false, confirmed_ = false, checking_ = false;
  Values values_;
};

// A one-field check as one of the whole window.
ValuesCheck first_field(Check check) {
  if (!check) return {};
  return [check = std::move(check)](const Values& v) { return check(v.front()); };
}

std::optional<int> ask_integer(HWND owner, const std::string& title, const std::string& prompt,
                               int initial, int minimum, int maximum, const NumberForms& forms) {
  const auto parse = [&](const std::string& raw) {
    return parse_number(raw, minimum, maximum, forms);
  };
  InputDialog dlg(owner, title,
                  {.prompt = prompt, .fields = {{.initial = std::to_string(initial)}}},
                  first_field([&](const std::string& raw) -> std::optional<std::string> {
                    const auto r = parse(raw);
                    if (const auto* why = std::get_if<std::string>(&r)) return *why;
                    return std::nullopt;
                  }));
  if (!dlg.run()) return std::nullopt;
  return std::get<int>(parse(dlg.take_values().front()));
}

std::optional<std::string> ask_text(HWND owner, const std::string& title, const std::string& prompt,
                                    const TextPrompt& accept) {
  InputDialog dlg(owner, title,
                  {.prompt = prompt,
                   .note = accept.note,
                   .fields = {{.masked = true}},
                   .extra = accept.extra,
                   .on_extra = accept.on_extra},
                  first_field(accept.accept));
  if (!dlg.run()) return std::nullopt;
  return dlg.take_values().front();
}

bool ask_account(HWND owner, const std::string& title, const std::string& prompt,
                 const AccountCheck& accept) {
  InputDialog dlg(owner, title,
                  {.prompt = prompt,
                   .fields = {{.label = "帳號名稱"}, {.label = "Windows 密碼", .masked = true}}},
                  [&](const Values& v) { return accept(v[0], v[1]); });
  const bool accepted = dlg.run();
  for (std::string& v : dlg.take_values()) base::wipe(v);
  return accepted;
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
  d.ask_account = ask_account;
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
