#include "sim_state.h"

#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

namespace sim {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Held while a tool reads, changes and writes the state. A folder serves as the lock
// because creating one is atomic for Windows and Linux processes alike; one left behind
// by a killed holder counts as stale after ten seconds.
class StateLock {
 public:
  explicit StateLock(fs::path dir) : dir_(std::move(dir)) {
    fs::create_directories(dir_.parent_path());
    for (;;) {
      if (::CreateDirectoryW(dir_.c_str(), nullptr)) return;
      std::error_code ec;
      const auto age = fs::file_time_type::clock::now() - fs::last_write_time(dir_, ec);
      if (!ec && age > std::chrono::seconds(10)) ::RemoveDirectoryW(dir_.c_str());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;
  ~StateLock() { ::RemoveDirectoryW(dir_.c_str()); }

 private:
  fs::path dir_;
};

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

State from_json(const json& j) {
  State s;
  s.firewall_running = j.value("firewall_service", std::string("running")) == "running";
  for (const json& r : j.value("rules", json::array())) {
    s.rules.push_back({.name = r.value("name", ""),
                       .dir = r.value("dir", "in"),
                       .action = r.value("action", ""),
                       .profile = r.value("profile", "any"),
                       .remoteip = r.value("remoteip", "any"),
                       .description = r.value("description", ""),
                       .enabled = r.value("enabled", true)});
  }
  const json tasks = j.value("tasks", json::object());
  for (const auto& [name, t] : tasks.items()) {
    s.tasks[name] = {.author = t.value("author", ""),
                     .command = t.value("command", ""),
                     .arguments = t.value("arguments", ""),
                     .pid = t.value("pid", std::uint32_t{0}),
                     .runs = t.value("runs", 0)};
  }
  for (const json& f : j.value("task_folders", json::array())) s.task_folders.insert(f);
  const json faults = j.value("faults", json::object());
  for (const auto& [key, f] : faults.items())
    s.faults[key] = {.rc = f.value("rc", 1), .text = f.value("text", "")};
  return s;
}

json to_json(const State& s) {
  json j = json::object();
  j["firewall_service"] = s.firewall_running ? "running" : "stopped";
  j["rules"] = json::array();
  for (const Rule& r : s.rules) {
    j["rules"].push_back({{"name", r.name},
                          {"dir", r.dir},
                          {"action", r.action},
                          {"enabled", r.enabled},
                          {"profile", r.profile},
                          {"remoteip", r.remoteip},
                          {"description", r.description}});
  }
  j["tasks"] = json::object();
  for (const auto& [name, t] : s.tasks) {
    j["tasks"][name] = {{"author", t.author},
                        {"command", t.command},
                        {"arguments", t.arguments},
                        {"pid", t.pid},
                        {"runs", t.runs}};
  }
  j["task_folders"] = s.task_folders;
  j["faults"] = json::object();
  for (const auto& [key, f] : s.faults) j["faults"][key] = {{"rc", f.rc}, {"text", f.text}};
  return j;
}

State load(const fs::path& p) {
  const std::string text = read_file(p);
  if (text.empty()) return {};
  return from_json(json::parse(text));
}

// Written beside the file and renamed over it, so a reader never sees half a state.
void save(const fs::path& p, const State& s) {
  const fs::path tmp = p.wstring() + L".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << to_json(s).dump(1);
  }
  ::MoveFileExW(tmp.c_str(), p.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

std::uint32_t parent_pid() {
  File snap(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snap) return 0;
  PROCESSENTRY32W e{};
  e.dwSize = sizeof e;
  const DWORD self = ::GetCurrentProcessId();
  for (BOOL ok = ::Process32FirstW(snap.get(), &e); ok; ok = ::Process32NextW(snap.get(), &e))
    if (e.th32ProcessID == self) return e.th32ParentProcessID;
  return 0;
}

void log_call(const fs::path& state, std::string_view tool, const std::vector<std::string>& args,
              int rc) {
  json argv = json::array({tool});
  for (const std::string& a : args) argv.push_back(a);
  const double ts =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const json line = {{"argv", argv},
                     {"cmdline", narrow(::GetCommandLineW())},
                     {"rc", rc},
                     {"pid", ::GetCurrentProcessId()},
                     {"ppid", parent_pid()},
                     {"ts", ts}};
  std::ofstream out(state.parent_path() / "calls.jsonl", std::ios::binary | std::ios::app);
  out << line.dump() << "\n";
}

void print(const std::string& text) {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD written = 0;
  if (out && out != INVALID_HANDLE_VALUE && !text.empty())
    ::WriteFile(out, text.data(), DWORD(text.size()), &written, nullptr);
}

}  // namespace

fs::path state_path() {
  wchar_t buf[MAX_PATH * 2];
  const DWORD n = ::GetEnvironmentVariableW(L"PL_SIM_STATE", buf, DWORD(std::size(buf)));
  if (n > 0 && n < std::size(buf)) return fs::path(std::wstring(buf, n));
  return fs::path(L"C:\\sim\\state.json");
}

int serve(std::string_view tool, std::string_view verb, const std::vector<std::string>& args,
          const Handler& handle) {
  const fs::path path = state_path();
  Reply reply;
  try {
    StateLock lock(path.wstring() + L".lock");
    State state = load(path);
    const std::string key = std::string(tool) + " " + std::string(verb);
    const auto fault =
        state.faults.count(key) ? state.faults.find(key) : state.faults.find(std::string(tool));
    if (fault != state.faults.end()) {
      reply = {fault->second.rc, fault->second.text + "\r\n"};
    } else {
      reply = handle(state, args);
      save(path, state);
    }
    log_call(path, tool, args, reply.rc);
  } catch (const std::exception& e) {
    reply = {99, std::string("simulated ") + std::string(tool) + " broken: " + e.what() + "\r\n"};
  }
  print(reply.out);
  return reply.rc;
}

std::vector<std::string> utf8_args(int argc, wchar_t** argv) {
  std::vector<std::string> out;
  for (int i = 1; i < argc; ++i) out.push_back(narrow(argv[i]));
  return out;
}

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

bool iequals(std::string_view a, std::string_view b) {
  return lower(a) == lower(b);
}

}  // namespace sim
