#include "deck_ui/events.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

#include "base/unique.h"
#include "deck_ui/handles.h"
#include "deck_ui/kept_exception.h"
#include "deck_ui/widget.h"

namespace deck {

namespace {

using Clock = std::chrono::steady_clock;

struct Pending {
  Clock::time_point due;
  std::function<void()> fn;
};

// One Windows timer on a message-only window wakes the loop for the earliest of the kit's
// timers; the kit keeps the schedule itself, so any number of them cost one Windows timer.
class Timers {
 public:
  static Timers& get() {
    static Timers t;
    return t;
  }

  TimerId add(int ms, std::function<void()> fn) {
    const TimerId id = ++last_id_;
    pending_[id] = {Clock::now() + std::chrono::milliseconds(std::max(0, ms)), std::move(fn)};
    arm();
    return id;
  }

  void remove(TimerId id) {
    if (pending_.erase(id)) arm();
  }

  void run_due() {
    const auto rearm = base::scope_exit([this] { arm(); });
    const auto now = Clock::now();
    std::vector<std::pair<Clock::time_point, TimerId>> due;
    for (const auto& [id, p] : pending_)
      if (p.due <= now) due.emplace_back(p.due, id);
    std::sort(due.begin(), due.end());
    for (const auto& [when, id] : due) {
      // An earlier callback may have cancelled this one.
      const auto it = pending_.find(id);
      if (it == pending_.end()) continue;
      auto fn = std::move(it->second.fn);
      pending_.erase(it);
      fn();
    }
  }

 private:
  Timers() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Timers::proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"DeckTimers";
    ::RegisterClassExW(&wc);
    window_.reset(::CreateWindowExW(0, L"DeckTimers", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    ::GetModuleHandleW(nullptr), nullptr));
  }

  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_TIMER) {
      try {
        get().run_due();
      } catch (...) {
        detail::keep_exception(std::current_exception());
      }
      return 0;
    }
    return ::DefWindowProcW(hwnd, msg, wp, lp);
  }

  void arm() {
    if (pending_.empty()) {
      ::KillTimer(window_.get(), 1);
      return;
    }
    auto next = Clock::time_point::max();
    for (const auto& [id, p] : pending_) next = std::min(next, p.due);
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
    ::SetTimer(window_.get(), 1, static_cast<UINT>(std::max<long long>(USER_TIMER_MINIMUM, wait)),
               nullptr);
  }

  UniqueWindow window_;
  std::map<TimerId, Pending> pending_;
  TimerId last_id_ = 0;
};

// A report that fails itself must not end the loop it keeps alive.
void report(const ErrorHandler& on_error, const std::exception_ptr& e) noexcept {
  try {
    on_error(e);
  } catch (...) {
  }
}

}  // namespace

TimerId after(int ms, std::function<void()> fn) {
  return Timers::get().add(ms, std::move(fn));
}

void cancel(TimerId id) {
  Timers::get().remove(id);
}

void dispatch(MSG& msg) {
  // The kit's top-level windows navigate like dialogs.
  HWND root = msg.hwnd ? ::GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
  const bool ours = dynamic_cast<Window*>(Widget::from(root)) != nullptr;
  if (!ours || !::IsDialogMessageW(root, &msg)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  detail::rethrow_kept();
}

void process_events() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop that owns it
      break;
    }
    dispatch(msg);
  }
  detail::rethrow_kept();  // from a message sent straight to a window
  Timers::get().run_due();
}

void run_until_closed(const Window& win, const ErrorHandler& on_error) {
  MSG msg;
  while (win.alive() && ::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    try {
      dispatch(msg);
    } catch (...) {
      if (!on_error) throw;
      report(on_error, std::current_exception());
    }
  }
}

}  // namespace deck
