// Drives the core from the end-to-end tests (tests/e2e), one job per argument:
//   install | uninstall   pl::install / pl::uninstall, progress lines on stdout as "[tag] text"
//   install-from PATH     installs the program file PATH as the guard's copy, as the control
//                         panel does when it enables management
//   --enforce             the guard's loop with a tick of one second (the program's is ten) and
//                         a question to the time server every two seconds (the program's: every
//                         hour), so that the copy that install places in the data folder (this
//                         very program) runs as the scheduled task's guard, and tests that wait
//                         for the guard's reaction, not for its pace, wait a second a step
//   --service             the safe-mode service, with safe mode taken as given: the path
//                         that only a real safe-mode boot opens in the program itself. The
//                         data folder is the one it lies in (Wine's services do not see the
//                         prefix's moved ProgramData)
//   service start|stop|state
//                         starts or stops the service through the service control
//                         manager, or prints its state: running, stopped or none
//   save-loop             saves configurations of changing size without end, one line per save
//   beat-loop             the guard's loop without its pause between ticks (a tick bound and
//                         a stop signal that never comes) and with the simulated runner:
//                         heartbeats as fast as it can
//   alive PID             exit code 0 when process PID runs, 1 when not
//   hold PATH SECONDS     keeps PATH open as a C run-time reader does (no delete sharing)
//                         for 150 ms of every 160 ms, for SECONDS; a line "held N" after
//                         each, N the times it could open PATH
//   resave N              N times: loads config.json, checks it is not the defaults, saves
//                         it back; one line per save, exit code 1 at the first failure
//   save-weeks N          N times: saves a week whose Monday is new each time, with an
//                         override long expired for the guard to clear; after every second
//                         save and a moment, reads the file back: Monday must be the one just
//                         saved (a clearing guard may rewrite the file, never with an older
//                         week); exit code 1 at the first save that fails or is lost
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "base/utf.h"
#include "base/win32_handles.h"
#include "pl_core/os/os.h"
#include "pl_core/pl_core.h"
#include "pl_core/program_data.h"
#include "pl_core/utf8.h"

namespace {

std::string_view tag_name(pl::Tag tag) {
  switch (tag) {
    case pl::Tag::ok:
      return "ok";
    case pl::Tag::err:
      return "err";
    case pl::Tag::warn:
      return "warn";
    case pl::Tag::dim:
      return "dim";
    case pl::Tag::cmd:
      return "cmd";
    case pl::Tag::none:
      break;
  }
  return "none";
}

void print(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void print_line(const std::string& msg, pl::Tag tag) {
  std::string line = "[";
  line += tag_name(tag);
  line += "] ";
  print(line + msg);
}

// Configurations from a few hundred bytes to several kilobytes, so that a torn write
// would show as a file that does not parse.
int save_loop() {
  for (unsigned n = 0;; ++n) {
    pl::Config cfg = pl::default_cfg();
    cfg.week[n % 7] = {{0, 1440}};
    std::vector<std::string> ranges;
    for (unsigned k = 0; k < n % 97; ++k) ranges.push_back("198.51.100." + std::to_string(k));
    if (!ranges.empty()) cfg.test_ranges = ranges;
    if (n % 3 == 0) cfg.override = pl::Override{"allow", pl::now_ts() + 60};
    pl::save_cfg(cfg);
    print("saved " + std::to_string(n));
  }
}

constexpr std::chrono::milliseconds SHORT_TICK{1000};
constexpr double SHORT_NETWORK_TIME_EVERY = 2;

// The loop pauses only when it has no tick bound, and then for the program's tick; so the
// bound is endless, the one-instance mark is taken here as the loop would, and the pause
// sits in the clock seam, which the loop reads once per tick.
int short_tick_guard() {
  pl::Seams seams = pl::system_seams();
  if (!seams.claim(pl::MUTEX_NAME)) return 0;
  pl::StopSignal never;
  seams.network_time_every = SHORT_NETWORK_TIME_EVERY;
  bool first = true;
  seams.clock = [&first] {
    if (!first) std::this_thread::sleep_for(SHORT_TICK);
    first = false;
    return pl::now_ts();
  };
  return pl::enforce_loop(&never, std::uint64_t(1) << 62, pl::run_cmd, seams);
}

// The simulated runner keeps process starts out of it: nothing but file work per tick.
int beat_loop() {
  pl::StopSignal never;
  pl::FakeRun fake;
  return pl::enforce_loop(&never, std::uint64_t(1) << 62, std::ref(fake));
}

int hold(const char* path, const char* seconds) {
  using namespace std::chrono;
  const auto end = steady_clock::now() + duration<double>(std::strtod(seconds, nullptr));
  const std::filesystem::path p = pl::utf8_path(path);
  unsigned held = 0;
  while (steady_clock::now() < end) {
    {
      std::ifstream reader(p, std::ios::binary);
      held += bool(reader);
      std::this_thread::sleep_for(milliseconds(150));
    }
    // The count so far after every hold: a test may end the reader once it has seen enough.
    print("held " + std::to_string(held));
    std::this_thread::sleep_for(milliseconds(10));
  }
  return held > 0 ? 0 : 1;
}

// The panel's way with the file: the loaded record, saved back whole.
int resave(const char* count) {
  const pl::Config defaults = pl::default_cfg();
  for (unsigned n = 0, total = unsigned(std::strtoul(count, nullptr, 10)); n < total; ++n) {
    const pl::Config cfg = pl::load_cfg();
    if (cfg == defaults) {
      print("loaded the defaults");
      return 1;
    }
    pl::save_cfg(cfg);
    print("saved " + std::to_string(n));
    std::this_thread::sleep_for(std::chrono::milliseconds(70));
  }
  return 0;
}

// Saves come in pairs, one right after the other: a guard that read the first of a pair,
// and clears its expired override, is then still at work when the second lands.
int save_weeks(const char* count) {
  pl::Config cfg = pl::default_cfg();
  cfg.enabled = true;
  cfg.override = pl::Override{"allow", 1.0};
  for (int n = 0, total = int(std::strtol(count, nullptr, 10)); n < total; ++n) {
    cfg.week[0] = {{n, n + 1}};
    try {
      pl::save_cfg(cfg);
    } catch (const pl::Error& e) {
      print("save " + std::to_string(n) + " failed: " + e.what());
      return 1;
    }
    print("saved " + std::to_string(n));
    if (n % 2 == 0) continue;
    // A moment for a guard that read the file before this save to write what it read.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const pl::Config now = pl::load_cfg();
    if (now.week[0] != cfg.week[0]) {
      print("save " + std::to_string(n) + " lost: Monday reads " + pl::day_text(now.week[0]));
      return 1;
    }
  }
  return 0;
}

int service(std::string_view what) {
  const base::UniqueService scm(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  const base::UniqueService svc(
      scm ? ::OpenServiceW(scm.get(), L"LumdraPelarin",
                           SERVICE_START | SERVICE_STOP | SERVICE_QUERY_STATUS)
          : nullptr);
  SERVICE_STATUS status{};
  if (what == "state") {
    if (!svc) return print("none"), 0;
    ::QueryServiceStatus(svc.get(), &status);
    print(status.dwCurrentState == SERVICE_STOPPED ? "stopped" : "running");
    return 0;
  }
  if (!svc) return print("no service"), 1;
  if (what == "start") return ::StartServiceW(svc.get(), 0, nullptr) ? 0 : 1;
  return ::ControlService(svc.get(), SERVICE_CONTROL_STOP, &status) ? 0 : 1;
}

int alive(const char* pid_text) {
  const DWORD pid = DWORD(std::strtoul(pid_text, nullptr, 10));
  const base::UniqueHandle h(::OpenProcess(SYNCHRONIZE, FALSE, pid));
  return h && ::WaitForSingleObject(h.get(), 0) == WAIT_TIMEOUT ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--enforce") return short_tick_guard();
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == pl::SERVICE_FLAG) {
      const pl::ProgramDataRedirect data(
          pl::path_text(pl::os::program_path().parent_path().parent_path()));
      pl::Seams seams = pl::system_seams();
      seams.safe_mode = [] { return true; };
      return pl::serve_guard(seams);
    }
  const std::string_view job = argc > 1 ? argv[1] : "";
  try {
    if (job == "install")
      pl::install(print_line);
    else if (job == "install-from" && argc == 3)
      pl::install_from(pl::os::HeldFile(pl::utf8_path(argv[2])), print_line, pl::run_cmd,
                       pl::system_seams());
    else if (job == "uninstall")
      pl::uninstall(print_line);
    else if (job == "save-loop")
      return save_loop();
    else if (job == "beat-loop")
      return beat_loop();
    else if (job == "alive" && argc == 3)
      return alive(argv[2]);
    else if (job == "hold" && argc == 4)
      return hold(argv[2], argv[3]);
    else if (job == "resave" && argc == 3)
      return resave(argv[2]);
    else if (job == "save-weeks" && argc == 3)
      return save_weeks(argv[2]);
    else if (job == "service" && argc == 3)
      return service(argv[2]);
    else {
      print(
          "usage: e2e_install install|install-from PATH|uninstall|--enforce|save-loop|beat-loop|"
          "alive PID|"
          "hold PATH SECONDS|resave N|save-weeks N|service start|stop|state");
      return 2;
    }
  } catch (const std::exception& e) {
    print(std::string("ERROR: ") + e.what());
    return 1;
  }
  return 0;
}
