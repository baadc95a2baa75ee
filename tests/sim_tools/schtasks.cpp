// Simulated schtasks: query, create from a task definition file, run, end and delete of
// tasks and task folders. A definition is checked element by element against the one
// task the program registers; /Run really starts the task's command as a detached
// process, and /End ends that process.
#include <map>
#include <optional>

#include "sim_state.h"
#include "support/xml_reader.h"

namespace {

using sim::Reply;
using sim::State;
using sim::Task;

constexpr char NOT_FOUND[] = "ERROR: The system cannot find the file specified.\r\n";
constexpr char MALFORMED[] = "ERROR: The task XML is malformed.\r\n";
constexpr char TASK_NS[] = "http://schemas.microsoft.com/windows/2004/02/mit/task";

// ---- the task definition file ----

using pl::test::XmlNode;
using pl::test::XmlReader;

// A refused definition, as schtasks reports it.
struct DefinitionError {
  std::string message;
};

// What the definition must hold, in document order: element path, value (nullopt for a
// container), attributes. "*" as value takes any non-empty text.
struct Expected {
  std::string path;
  std::optional<std::string> value;
  std::map<std::string, std::string> attrs;
};

const std::vector<Expected>& expected_definition() {
  static const std::vector<Expected> e = {
      {"Task", std::nullopt, {{"version", "1.2"}, {"xmlns", TASK_NS}}},
      {"Task/RegistrationInfo", std::nullopt, {}},
      {"Task/RegistrationInfo/Author", "*", {}},
      {"Task/RegistrationInfo/Description", "Lumdra-上網時間管理：照時段開關這台電腦的網路", {}},
      {"Task/Triggers", std::nullopt, {}},
      {"Task/Triggers/BootTrigger", std::nullopt, {}},
      {"Task/Triggers/BootTrigger/Enabled", "true", {}},
      {"Task/Triggers/TimeTrigger", std::nullopt, {}},
      {"Task/Triggers/TimeTrigger/StartBoundary", "2026-01-01T00:00:00", {}},
      {"Task/Triggers/TimeTrigger/Enabled", "true", {}},
      {"Task/Triggers/TimeTrigger/Repetition", std::nullopt, {}},
      {"Task/Triggers/TimeTrigger/Repetition/Interval", "PT5M", {}},
      {"Task/Triggers/TimeTrigger/Repetition/StopAtDurationEnd", "false", {}},
      {"Task/Principals", std::nullopt, {}},
      {"Task/Principals/Principal", std::nullopt, {{"id", "Author"}}},
      {"Task/Principals/Principal/UserId", "S-1-5-18", {}},
      {"Task/Principals/Principal/RunLevel", "HighestAvailable", {}},
      {"Task/Settings", std::nullopt, {}},
      {"Task/Settings/MultipleInstancesPolicy", "IgnoreNew", {}},
      {"Task/Settings/DisallowStartIfOnBatteries", "false", {}},
      {"Task/Settings/StopIfGoingOnBatteries", "false", {}},
      {"Task/Settings/AllowHardTerminate", "true", {}},
      {"Task/Settings/StartWhenAvailable", "true", {}},
      {"Task/Settings/RunOnlyIfNetworkAvailable", "false", {}},
      {"Task/Settings/IdleSettings", std::nullopt, {}},
      {"Task/Settings/IdleSettings/StopOnIdleEnd", "false", {}},
      {"Task/Settings/IdleSettings/RestartOnIdle", "false", {}},
      {"Task/Settings/AllowStartOnDemand", "true", {}},
      {"Task/Settings/Enabled", "true", {}},
      {"Task/Settings/Hidden", "false", {}},
      {"Task/Settings/RunOnlyIfIdle", "false", {}},
      {"Task/Settings/WakeToRun", "false", {}},
      {"Task/Settings/ExecutionTimeLimit", "PT0S", {}},
      {"Task/Settings/Priority", "7", {}},
      {"Task/Settings/RestartOnFailure", std::nullopt, {}},
      {"Task/Settings/RestartOnFailure/Interval", "PT1M", {}},
      {"Task/Settings/RestartOnFailure/Count", "999", {}},
      {"Task/Actions", std::nullopt, {{"Context", "Author"}}},
      {"Task/Actions/Exec", std::nullopt, {}},
      {"Task/Actions/Exec/Command", "*", {}},
      {"Task/Actions/Exec/Arguments", "--enforce", {}},
  };
  return e;
}

std::string leaf(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

std::string position(const XmlNode& n) {
  return "(" + std::to_string(n.line) + "," + std::to_string(n.col) + "):" + leaf(n.path) + ":";
}

// Compares the elements with the expected ones in order; the first difference is the error.
void check_definition(const std::vector<XmlNode>& nodes) {
  const auto& want = expected_definition();
  for (size_t k = 0; k < want.size(); ++k) {
    if (k == nodes.size() || nodes[k].path != want[k].path) {
      bool later = false;
      for (size_t m = k; m < want.size() && k < nodes.size(); ++m)
        later = later || want[m].path == nodes[k].path;
      if (k == nodes.size() || later)
        throw DefinitionError{
            "ERROR: The task XML is missing a required element or attribute.\r\n" +
            leaf(want[k].path) + "\r\n"};
      throw DefinitionError{"ERROR: The task XML contains an unexpected node.\r\n" +
                            position(nodes[k]) + "\r\n"};
    }
    const XmlNode& n = nodes[k];
    const Expected& w = want[k];
    const bool value_ok =
        !w.value ? n.container
                 : !n.container && (*w.value == "*" ? !n.text.empty() : n.text == *w.value);
    if (!value_ok || n.attrs != w.attrs) {
      throw DefinitionError{
          "ERROR: The task XML contains a value which is incorrectly formatted or out of "
          "range.\r\n" +
          position(n) + n.text + "\r\n"};
    }
  }
  if (nodes.size() > want.size())
    throw DefinitionError{"ERROR: The task XML contains an unexpected node.\r\n" +
                          position(nodes[want.size()]) + "\r\n"};
}

std::string read_bytes(const std::string& path) {
  sim::File f(::CreateFileW(sim::widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f) throw DefinitionError{NOT_FOUND};
  std::string bytes;
  char buf[8192];
  DWORD got = 0;
  while (::ReadFile(f.get(), buf, sizeof buf, &got, nullptr) && got > 0) bytes.append(buf, got);
  return bytes;
}

// UTF-16 little-endian with its byte-order mark and CR LF line ends, read as UTF-8 text.
std::string decode_definition(const std::string& bytes) {
  if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xFE' || bytes.size() % 2 != 0)
    throw DefinitionError{MALFORMED + std::string("(1,1):not UTF-16 LE with a BOM\r\n")};
  std::wstring w;
  for (size_t k = 2; k + 1 < bytes.size(); k += 2)
    w += wchar_t(static_cast<unsigned char>(bytes[k]) | static_cast<unsigned char>(bytes[k + 1])
                                                            << 8);
  for (size_t k = 0; k < w.size(); ++k) {
    const bool bare_lf = w[k] == L'\n' && (k == 0 || w[k - 1] != L'\r');
    const bool bare_cr = w[k] == L'\r' && (k + 1 == w.size() || w[k + 1] != L'\n');
    if (bare_lf || bare_cr)
      throw DefinitionError{MALFORMED + std::string("a line ends without CR LF\r\n")};
  }
  if (w.size() < 2 || w.compare(w.size() - 2, 2, L"\r\n") != 0)
    throw DefinitionError{MALFORMED + std::string("the document does not end a line\r\n")};
  return sim::narrow(w);
}

Task read_definition(const std::string& path) {
  XmlReader xml(decode_definition(read_bytes(path)));
  const auto decl = xml.declaration();
  const auto version = decl.find("version");
  const auto encoding = decl.find("encoding");
  if (version == decl.end() || version->second != "1.0" || encoding == decl.end() ||
      !sim::iequals(encoding->second, "UTF-16"))
    throw DefinitionError{MALFORMED + std::string("(1,1):declaration\r\n")};
  const std::vector<XmlNode> nodes = xml.elements();
  check_definition(nodes);
  Task t;
  for (const XmlNode& n : nodes) {
    if (n.path == "Task/RegistrationInfo/Author") t.author = n.text;
    if (n.path == "Task/Actions/Exec/Command") t.command = n.text;
    if (n.path == "Task/Actions/Exec/Arguments") t.arguments = n.text;
  }
  return t;
}

// ---- the task's process ----

// The task's last process when it still runs the task's program (a reused id does not).
sim::Handle running_process(const Task& t) {
  if (t.pid == 0) return {};
  sim::Handle h(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE,
                              FALSE, t.pid));
  if (!h || ::WaitForSingleObject(h.get(), 0) != WAIT_TIMEOUT) return {};
  wchar_t image[MAX_PATH * 2];
  DWORD n = DWORD(std::size(image));
  if (!::QueryFullProcessImageNameW(h.get(), 0, image, &n)) return {};
  if (!sim::iequals(sim::narrow(std::wstring_view(image, n)), t.command)) return {};
  return h;
}

// Starts the task's command the way the scheduler does: its own process, no console, no
// inherited handles, in the system folder.
std::optional<DWORD> start_task(const Task& t) {
  std::wstring cmdline = L"\"" + sim::widen(t.command) + L"\"";
  if (!t.arguments.empty()) cmdline += L" " + sim::widen(t.arguments);
  wchar_t sysdir[MAX_PATH];
  ::GetSystemDirectoryW(sysdir, MAX_PATH);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(sim::widen(t.command).c_str(), cmdline.data(), nullptr, nullptr, FALSE,
                        DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, sysdir, &si, &pi))
    return std::nullopt;
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  return pi.dwProcessId;
}

// ---- commands ----

struct Options {
  std::string tn, xml;
  bool force = false;
};

std::string with_root(std::string name) {
  return name.starts_with('\\') ? name : "\\" + name;
}

std::map<std::string, Task>::iterator find_task(State& state, const std::string& name) {
  for (auto it = state.tasks.begin(); it != state.tasks.end(); ++it)
    if (sim::iequals(it->first, name)) return it;
  return state.tasks.end();
}

std::string folder_of(const std::string& name) {
  const size_t slash = name.rfind('\\');
  return slash == 0 ? "\\" : name.substr(0, slash);
}

Reply query(State& state, const Options& o) {
  const auto it = find_task(state, o.tn);
  if (it == state.tasks.end()) return {1, NOT_FOUND};
  std::string name = it->first.substr(it->first.rfind('\\') + 1);
  name.resize(41, ' ');
  std::string out = "\r\nFolder: " + folder_of(it->first) + "\r\n";
  out += "TaskName                                 Next Run Time          Status         \r\n";
  out += "======================================== ====================== ===============\r\n";
  out += name + "N/A                    " + (running_process(it->second) ? "Running" : "Ready") +
         "\r\n";
  return {0, out};
}

Reply create(State& state, const Options& o) {
  if (o.xml.empty()) return {1, "ERROR: Invalid syntax. /XML is required here.\r\n"};
  Task t;
  try {
    t = read_definition(o.xml);
  } catch (const DefinitionError& e) {
    return {1, e.message};
  } catch (const pl::test::XmlError& e) {
    return {1, MALFORMED + std::string(e.what()) + "\r\n"};
  }
  const auto it = find_task(state, o.tn);
  if (it != state.tasks.end() && !o.force)
    return {1, "ERROR: Cannot create a file when that file already exists.\r\n"};
  const std::string name = it != state.tasks.end() ? it->first : o.tn;
  if (it != state.tasks.end()) {
    t.pid = it->second.pid;  // a process of the old definition goes on running
    t.runs = it->second.runs;
  }
  state.tasks[name] = t;
  // Kept for the tests, which check that a changed copy of it is refused.
  const std::filesystem::path kept = sim::state_path().parent_path() / "last_definition.xml";
  ::CopyFileW(sim::widen(o.xml).c_str(), kept.c_str(), FALSE);
  for (std::string f = folder_of(name); f != "\\"; f = folder_of(f)) state.task_folders.insert(f);
  return {0, "SUCCESS: The scheduled task \"" + o.tn + "\" has successfully been created.\r\n"};
}

Reply run(State& state, const Options& o) {
  const auto it = find_task(state, o.tn);
  if (it == state.tasks.end()) return {1, NOT_FOUND};
  Task& t = it->second;
  if (!running_process(t)) {  // a second instance is ignored
    const auto pid = start_task(t);
    if (!pid) return {1, "ERROR: " + t.command + " cannot be started.\r\n"};
    t.pid = *pid;
    ++t.runs;
  }
  return {0, "SUCCESS: Attempted to run the scheduled task \"" + o.tn + "\".\r\n"};
}

Reply end(State& state, const Options& o) {
  const auto it = find_task(state, o.tn);
  if (it == state.tasks.end()) return {1, NOT_FOUND};
  const sim::Handle p = running_process(it->second);
  if (!p) return {1, "ERROR: The scheduled task \"" + o.tn + "\" is not running.\r\n"};
  ::TerminateProcess(p.get(), 1);
  ::WaitForSingleObject(p.get(), 5000);
  return {0, "SUCCESS: The scheduled task \"" + o.tn + "\" has been terminated successfully.\r\n"};
}

Reply remove(State& state, const Options& o) {
  if (!o.force) return {1, "ERROR: Deleting without /F needs a console to confirm.\r\n"};
  if (const auto it = find_task(state, o.tn); it != state.tasks.end()) {
    state.tasks.erase(it);
    return {0, "SUCCESS: The scheduled task \"" + o.tn + "\" was successfully deleted.\r\n"};
  }
  for (auto f = state.task_folders.begin(); f != state.task_folders.end(); ++f) {
    if (!sim::iequals(*f, o.tn)) continue;
    for (const auto& [name, task] : state.tasks)
      if (sim::lower(name).starts_with(sim::lower(*f) + "\\"))
        return {1, "ERROR: The directory is not empty.\r\n"};
    state.task_folders.erase(f);
    return {0, "SUCCESS: The scheduled task \"" + o.tn + "\" was successfully deleted.\r\n"};
  }
  return {1, NOT_FOUND};
}

Reply invalid(const std::string& item) {
  return {
      1, "ERROR: Invalid argument/option - '" + item + "'.\r\nType \"SCHTASKS /?\" for usage.\r\n"};
}

Reply handle(State& state, const std::vector<std::string>& args) {
  if (args.empty()) return invalid("");
  Options o;
  for (size_t k = 1; k < args.size(); ++k) {
    const std::string opt = sim::lower(args[k]);
    if (opt == "/f") {
      o.force = true;
    } else if ((opt == "/tn" || opt == "/xml") && k + 1 < args.size()) {
      (opt == "/tn" ? o.tn : o.xml) = args[++k];
    } else {
      return invalid(args[k]);
    }
  }
  if (o.tn.empty()) return invalid(args[0] + " without /TN");
  o.tn = with_root(o.tn);
  const std::string verb = sim::lower(args[0]);
  if (verb == "/query") return query(state, o);
  if (verb == "/create") return create(state, o);
  if (verb == "/run") return run(state, o);
  if (verb == "/end") return end(state, o);
  if (verb == "/delete") return remove(state, o);
  return invalid(args[0]);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::vector<std::string> args = sim::utf8_args(argc, argv);
  const std::string verb = args.empty() ? "" : sim::lower(args[0]);
  return sim::serve("schtasks", verb.empty() ? verb : verb.substr(1), args, handle);
}
