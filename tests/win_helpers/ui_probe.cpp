// Reads the window tree of the desktop for scripts that drive a program with real pointer
// and key input: where each window and control is on the screen and what it shows.
//   ui_probe windows        the visible top-level windows
//   ui_probe tree TITLE     the first visible top-level window whose title begins with
//                           TITLE, then every window inside it
// One line per window, fields separated by tabs: class, control id, screen x, y, width,
// height, flags ("v" visible, "e" enabled, "f" has its program's keyboard focus, "a" the
// foreground window, "-" none),
// text. Line breaks and tabs in a text show as \n and \t. Exit code 1 when TITLE matches
// no window.
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "base/utf.h"
#include "base/win32_handles.h"

namespace {

// The text a control shows. Asked by message: for a window of another process,
// GetWindowTextW gives only the caption, never an edit control's content.
std::wstring text_of(HWND h) {
  DWORD_PTR len = 0;
  if (!::SendMessageTimeoutW(h, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &len)) {
    wchar_t buf[512];
    return std::wstring(buf, ::GetWindowTextW(h, buf, 512));
  }
  std::wstring text(len + 1, L'\0');
  DWORD_PTR got = 0;
  ::SendMessageTimeoutW(h, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_ABORTIFHUNG, 2000, &got);
  text.resize(std::min<std::size_t>(got, len));
  return text;
}

std::string escaped(const std::wstring& text) {
  std::string out;
  for (const char c : base::narrow(text)) {
    if (c == '\r') continue;
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  return out;
}

std::string describe(HWND h) {
  wchar_t cls[128];
  const int n = ::GetClassNameW(h, cls, 128);
  RECT rc{};
  ::GetWindowRect(h, &rc);
  std::string flags;
  if (::IsWindowVisible(h)) flags += 'v';
  if (::IsWindowEnabled(h)) flags += 'e';
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  if (::GetGUIThreadInfo(::GetWindowThreadProcessId(h, nullptr), &gui) && gui.hwndFocus == h)
    flags += 'f';
  if (::GetForegroundWindow() == h) flags += 'a';
  if (flags.empty()) flags = "-";
  return base::narrow(std::wstring(cls, n)) + '\t' + std::to_string(::GetDlgCtrlID(h)) + '\t' +
         std::to_string(rc.left) + '\t' + std::to_string(rc.top) + '\t' +
         std::to_string(rc.right - rc.left) + '\t' + std::to_string(rc.bottom - rc.top) + '\t' +
         flags + '\t' + escaped(text_of(h)) + '\n';
}

std::vector<HWND> top_windows() {
  std::vector<HWND> found;
  ::EnumWindows(
      [](HWND h, LPARAM out) {
        if (::IsWindowVisible(h)) reinterpret_cast<std::vector<HWND>*>(out)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

std::vector<HWND> children(HWND parent) {
  std::vector<HWND> found;
  ::EnumChildWindows(
      parent,
      [](HWND h, LPARAM out) {
        reinterpret_cast<std::vector<HWND>*>(out)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

void write(const std::string& bytes) {
  DWORD done = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), DWORD(bytes.size()), &done, nullptr);
}

}  // namespace

int main() {
  int argc = 0;
  base::UniqueLocal args(::CommandLineToArgvW(::GetCommandLineW(), &argc));
  auto** argv = static_cast<wchar_t**>(args.get());
  if (!argv) return 2;
  const std::wstring cmd = argc > 1 ? argv[1] : L"";
  if (cmd == L"windows" && argc == 2) {
    std::string out;
    for (HWND h : top_windows()) out += describe(h);
    write(out);
    return 0;
  }
  if (cmd == L"tree" && argc == 3) {
    const std::wstring title = argv[2];
    for (HWND h : top_windows()) {
      if (text_of(h).rfind(title, 0) != 0) continue;
      std::string out = describe(h);
      for (HWND c : children(h)) out += describe(c);
      write(out);
      return 0;
    }
    return 1;
  }
  write("usage: ui_probe windows | ui_probe tree TITLE\n");
  return 2;
}
