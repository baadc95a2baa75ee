// Every dialog of the control panel goes through one process-wide, replaceable set of
// operations, so that a scripted run can answer them and put the real ones back.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "deck_ui/core/text.h"

namespace deck {

enum class Ask {
  question,  // the question icon, Yes as the default button
  warning,   // the warning icon, No as the default button
};

// Why an entry is refused, or nothing when it is accepted. It may take its time: the
// dialog stays on screen, disabled, until it answers.
using Check = std::function<std::optional<std::string>(const std::string& entry)>;

// A masked text prompt's check, with what the prompt may show besides: a line of its own
// under the prompt's text, and a button beside 確定 and 取消 that acts for itself. Made from a
// check alone, and taken as one by answers that look at nothing else.
struct TextPrompt {
  TextPrompt() = default;
  TextPrompt(Check accept) : accept(std::move(accept)) {}  // NOLINT: implicit on purpose
  operator const Check&() const { return accept; }         // NOLINT: implicit on purpose

  Check accept;
  std::string note;
  std::string extra;  // the extra button's text; empty: none
  // Runs on a press of the extra button, given the prompt's window to own what it shows;
  // true closes the prompt as cancelled.
  std::function<bool(HWND prompt)> on_extra;
};

// Why an account's name and password are refused, or nothing when they are accepted. Like
// a Check, it runs while the dialog shows, disabled; the password is the caller's for the
// length of the call only, and wiped after it.
using AccountCheck =
    std::function<std::optional<std::string>(const std::string& name, const std::string& password)>;

struct Dialogs {
  // Yes → true; No, closing or cancelling → false.
  std::function<bool(HWND owner, const std::string& title, const std::string& message, Ask kind)>
      ask_yes_no;
  // Yes → true, No → false; Cancel or closing → nullopt. Yes is the default button.
  std::function<std::optional<bool>(HWND owner, const std::string& title,
                                    const std::string& message)>
      ask_yes_no_cancel;
  // A number from minimum to maximum in the given forms, starting at initial; other entries
  // are refused and the dialog stays open. nullopt when cancelled.
  std::function<std::optional<int>(HWND owner, const std::string& title, const std::string& prompt,
                                   int initial, int minimum, int maximum, const NumberForms& forms)>
      ask_integer;
  // A line of text whose characters show as "*", once `accept` accepts it (an empty
  // `accept` accepts everything); a refusal shows below the field and the dialog stays open.
  // nullopt when cancelled.
  std::function<std::optional<std::string>(HWND owner, const std::string& title,
                                           const std::string& prompt, const TextPrompt& accept)>
      ask_text;
  // An account's name and its password (masked), until `accept` accepts them; a refusal
  // shows below the fields and the dialog stays open. true once accepted, false when
  // cancelled.
  std::function<bool(HWND owner, const std::string& title, const std::string& prompt,
                     const AccountCheck& accept)>
      ask_account;
  std::function<void(HWND owner, const std::string& title, const std::string& message)>
      show_warning;
  std::function<void(HWND owner, const std::string& title, const std::string& message)> show_info;
  std::function<void(HWND owner, const std::string& title, const std::string& message)> show_error;
};

// The set in force; assign to its members to replace them.
Dialogs& dialogs();
// The standard set: message boxes of Windows for questions and boxes, and the kit's own
// dark input windows. An input window is titled as asked; its field is its one EDIT
// control, and WM_COMMAND with IDOK or IDCANCEL sent to it works as its two buttons (Enter
// and Esc send them too).
Dialogs default_dialogs();

}  // namespace deck
