// The process runner and the process's own facts on Win32.
#include <windows.h>

#include <lmcons.h>
#include <sddl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

#include "pl_core/cmdline.h"
#include "pl_core/os/os.h"
#include "pl_core/os/win32_util.h"

namespace pl::os {

namespace {

std::wstring system_folder() {
  wchar_t buf[MAX_PATH];
  const UINT n = ::GetSystemDirectoryW(buf, MAX_PATH);
  return (n > 0 && n < MAX_PATH) ? std::wstring(buf, n) : std::wstring();
}

// Only a plain file name can stay inside the system folder.
bool plain_tool_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("\\/:") == std::string_view::npos;
}

// Only this process's account and SYSTEM may open the pipes. With the default security
// anyone may, and a program of another account that opened one before us would make the
// tool's run fail. Throws SystemError.
UniqueLocal own_pipe_security() {
  const std::wstring sddl = L"D:P(A;;GA;;;SY)(A;;GA;;;" + widen(own_account_sid()) + L")";
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd,
                                                              nullptr))
    throw last_error("ConvertStringSecurityDescriptorToSecurityDescriptorW");
  return UniqueLocal(sd);
}

// Overlapped reads need a named pipe; a random name taken as the first instance cannot
// be squatted or guessed by anyone else.
bool make_pipe(PSECURITY_DESCRIPTOR security, UniqueFile& read_end, UniqueFile& write_end) {
  std::array<std::uint8_t, 16> rnd;
  random_bytes(rnd);
  std::wstring name = L"\\\\.\\pipe\\LumdraPelarin-";
  for (std::uint8_t b : rnd) {
    wchar_t hex[3];
    std::swprintf(hex, 3, L"%02x", b);
    name += hex;
  }
  SECURITY_ATTRIBUTES own{sizeof own, security, FALSE};
  read_end = UniqueFile(::CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 65536, 0,
      &own));
  if (!read_end) return false;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  write_end = UniqueFile(::CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  return bool(write_end);
}

// Hands the child exactly the handles listed, nothing else this process may hold.
class InheritList {
 public:
  explicit InheritList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    buf_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buf_.data());
    if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    list_ = list;
    ok_ = ::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                      handles_.size() * sizeof(HANDLE), nullptr, nullptr) != 0;
  }
  ~InheritList() {
    if (list_) ::DeleteProcThreadAttributeList(list_);
  }
  InheritList(const InheritList&) = delete;
  InheritList& operator=(const InheritList&) = delete;

  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return ok_ ? list_ : nullptr; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<char> buf_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
  bool ok_ = false;
};

// One pipe being read with overlapped I/O into its sink.
struct Reader {
  UniqueFile pipe;
  UniqueHandle event{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  OVERLAPPED ov{};
  bool pending = false;
  std::string* sink = nullptr;
  std::vector<char> buf = std::vector<char>(65536);

  bool open() const { return bool(pipe); }

  // Starts the next read; the event fires when it is done, also when done at once.
  void start() {
    ov = OVERLAPPED{};
    ov.hEvent = event.get();
    if (::ReadFile(pipe.get(), buf.data(), DWORD(buf.size()), nullptr, &ov) ||
        ::GetLastError() == ERROR_IO_PENDING)
      pending = true;
    else
      pipe.reset();  // broken pipe: the child's end is closed
  }

  void finish() {
    DWORD got = 0;
    pending = false;
    if (!::GetOverlappedResult(pipe.get(), &ov, &got, FALSE)) {
      pipe.reset();
      return;
    }
    sink->append(buf.data(), got);
    start();
  }

  void cancel() {
    if (!pending) return;
    DWORD got = 0;
    ::CancelIoEx(pipe.get(), &ov);
    ::GetOverlappedResult(pipe.get(), &ov, &got, TRUE);  // the buffer is ours again
    pending = false;
  }
};

// Collects both outputs until both pipes close, and the exit until the deadline.
// True when the process ended in time.
bool wait_and_read(HANDLE process, Reader (&readers)[2], ULONGLONG deadline) {
  for (Reader& r : readers) r.start();
  bool exited = false;
  for (;;) {
    HANDLE waits[3];
    Reader* owners[3] = {};
    DWORD n = 0;
    for (Reader& r : readers)
      if (r.open()) owners[n] = &r, waits[n++] = r.event.get();
    if (!exited) waits[n++] = process;
    if (n == 0) return true;
    const ULONGLONG now = ::GetTickCount64();
    if (now >= deadline) return exited;
    const DWORD w = ::WaitForMultipleObjects(
        n, waits, FALSE, DWORD(std::min<ULONGLONG>(deadline - now, INFINITE - 1)));
    if (w >= WAIT_OBJECT_0 + n) return exited;  // time-out or failure
    if (Reader* r = owners[w - WAIT_OBJECT_0])
      r->finish();
    else
      exited = true;
  }
}

// Strict: a byte sequence that the code page does not define refuses the whole text.
std::optional<std::string> decode_code_page(UINT code_page, std::string_view bytes) {
  if (bytes.empty()) return std::string();
  const int n = ::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(),
                                      int(bytes.size()), nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring wide(std::size_t(n), L'\0');
  ::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()),
                        wide.data(), n);
  return narrow(wide);
}

}  // namespace

ProcessOutcome run_process(const std::vector<std::string>& args, int timeout_s) {
  ProcessOutcome result;
  if (args.empty() || !plain_tool_name(args.front())) {
    result.error = "名稱不是系統資料夾中的工具";
    return result;
  }
  // Never the current folder, the program's folder or PATH: the panel runs elevated from
  // wherever it was saved, and a planted tool of the same name must not run.
  const std::wstring folder = system_folder();
  if (folder.empty()) {
    result.error = last_error("GetSystemDirectoryW").what();
    return result;
  }
  const std::wstring app = folder + L"\\" + widen(args.front()) + L".exe";
  std::vector<std::string> line_args = args;
  line_args.front() = narrow(app);
  std::wstring line = widen(join_command_line(line_args));  // CreateProcessW writes into it

  UniqueLocal security;
  try {
    security = own_pipe_security();
  } catch (const SystemError& e) {
    result.error = e.what();
    return result;
  }
  Reader readers[2];
  readers[0].sink = &result.out;
  readers[1].sink = &result.err;
  UniqueFile out_write, err_write;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  UniqueFile nul(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr));
  if (!make_pipe(security.get(), readers[0].pipe, out_write) ||
      !make_pipe(security.get(), readers[1].pipe, err_write) || !nul || !readers[0].event ||
      !readers[1].event) {
    result.error = last_error("CreateNamedPipeW").what();
    return result;
  }

  InheritList inherited({nul.get(), out_write.get(), err_write.get()});
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = nul.get();
  si.StartupInfo.hStdOutput = out_write.get();
  si.StartupInfo.hStdError = err_write.get();
  si.lpAttributeList = inherited.get();
  PROCESS_INFORMATION pi{};
  const DWORD flags = CREATE_NO_WINDOW | (si.lpAttributeList ? EXTENDED_STARTUPINFO_PRESENT : 0);
  if (!::CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                        folder.c_str(), &si.StartupInfo, &pi)) {
    result.error = last_error("CreateProcessW").what();
    return result;
  }
  UniqueHandle process(pi.hProcess);
  UniqueHandle thread(pi.hThread);
  // Our copies of the child's ends must go, or the pipes never report their end.
  out_write.reset();
  err_write.reset();
  nul.reset();

  const ULONGLONG deadline = ::GetTickCount64() + ULONGLONG(std::max(timeout_s, 0)) * 1000;
  const bool ended = wait_and_read(process.get(), readers, deadline);
  for (Reader& r : readers) r.cancel();
  if (!ended && ::WaitForSingleObject(process.get(), 0) != WAIT_OBJECT_0) {
    ::TerminateProcess(process.get(), 1);
    ::WaitForSingleObject(process.get(), 5000);
    result.timed_out = true;
    result.error = "timed out";
    return result;
  }
  DWORD code = 0;
  ::GetExitCodeProcess(process.get(), &code);
  result.finished = true;
  result.exit_code = int(code);
  return result;
}

std::optional<std::string> decode_oem(std::string_view bytes) {
  return decode_code_page(CP_OEMCP, bytes);
}

std::optional<std::string> decode_ansi(std::string_view bytes) {
  return decode_code_page(CP_ACP, bytes);
}

std::int64_t process_id() {
  return ::GetCurrentProcessId();
}

std::filesystem::path program_path() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) return std::filesystem::path(buf.substr(0, n));
    buf.resize(buf.size() * 2);
  }
}

std::string account_name() {
  wchar_t buf[UNLEN + 1];
  DWORD n = UNLEN + 1;
  if (!::GetUserNameW(buf, &n) || n == 0) return {};
  return narrow(std::wstring_view(buf, n - 1));
}

namespace {

// Elevated administrators hold the debug privilege but have it switched off; a guard
// that runs as SYSTEM can be ended only with it switched on.
class DebugPrivilege {
 public:
  DebugPrivilege() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
      return;
    token_.reset(token);
    TOKEN_PRIVILEGES tp{};
    tp.PrivilegeCount = 1;
    tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    DWORD size = sizeof before_;
    enabled_ = ::LookupPrivilegeValueW(nullptr, SE_DEBUG_NAME, &tp.Privileges[0].Luid) &&
               ::AdjustTokenPrivileges(token_.get(), FALSE, &tp, sizeof before_, &before_, &size) &&
               ::GetLastError() == ERROR_SUCCESS;
  }
  ~DebugPrivilege() {
    if (enabled_) ::AdjustTokenPrivileges(token_.get(), FALSE, &before_, 0, nullptr, nullptr);
  }
  DebugPrivilege(const DebugPrivilege&) = delete;
  DebugPrivilege& operator=(const DebugPrivilege&) = delete;

 private:
  UniqueHandle token_;
  TOKEN_PRIVILEGES before_{};
  bool enabled_ = false;
};

std::filesystem::path image_path(HANDLE process) {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = DWORD(buf.size());
    if (::QueryFullProcessImageNameW(process, 0, buf.data(), &n)) return buf.substr(0, n);
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || buf.size() > 32768) return {};
    buf.resize(buf.size() * 2);
  }
}

}  // namespace

int end_processes_of(const std::filesystem::path& exe) {
  DebugPrivilege debug;
  UniqueFile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return 0;
  const DWORD self = ::GetCurrentProcessId();
  std::vector<UniqueHandle> ended;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more;
       more = ::Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ProcessID == self || entry.th32ProcessID == 0) continue;
    UniqueHandle process(
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE,
                      entry.th32ProcessID));
    if (!process) continue;
    const std::filesystem::path image = image_path(process.get());
    if (image.empty() || !same_path(image, exe)) continue;
    if (::TerminateProcess(process.get(), 1)) ended.push_back(std::move(process));
  }
  // Ended processes let go of their program file only once they are gone.
  for (const UniqueHandle& process : ended) ::WaitForSingleObject(process.get(), 5000);
  return int(ended.size());
}

}  // namespace pl::os
