// The only door to the operating system. The *_win32.cpp files are the real thing;
// the *_posix.cpp files are the stand-in that lets the core run and be tested on Linux.
// Text is UTF-8 everywhere; conversion to UTF-16 happens behind this header.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pl::os {

// What kind of failure an error code means, where callers act on the difference.
enum class Failure {
  missing,  // no such file or folder
  busy,     // another process holds the file for a moment: worth trying again
  other,
};

// The system's own description of an error code, as UTF-8 (Windows: FormatMessageW).
std::string error_description(std::uint32_t code);
Failure failure_kind(std::uint32_t code);

// A failed call to the operating system, naming the call and its code. what() is the
// system's description followed by both: "Access is denied. (MoveFileExW, 5)".
class SystemError : public std::runtime_error {
 public:
  SystemError(std::string call, std::uint32_t code)
      : SystemError(std::move(call), code, failure_kind(code)) {}
  SystemError(std::string call, std::uint32_t code, Failure kind)
      : std::runtime_error(message(call, code)), call_(std::move(call)), code_(code), kind_(kind) {}

  const std::string& call() const noexcept { return call_; }
  std::uint32_t code() const noexcept { return code_; }
  Failure kind() const noexcept { return kind_; }

 private:
  static std::string message(const std::string& call, std::uint32_t code) {
    const std::string text = error_description(code);
    return text + (text.empty() ? "(" : " (") + call + ", " + std::to_string(code) + ")";
  }
  std::string call_;
  std::uint32_t code_;
  Failure kind_;
};

// The calling thread's last error (Windows: GetLastError; POSIX: errno) as a SystemError.
SystemError last_error(std::string call);

// A finished child process, or why there is none.
struct ProcessOutcome {
  bool finished = false;   // false: could not be started, or killed at its time-out
  bool timed_out = false;  // killed at its time-out
  int exit_code = -1;
  std::string out, err;  // raw bytes of standard output and standard error
  std::string error;     // the reason when !finished
};

// Starts a system tool by its bare name (Windows: only from the system folder) with the
// given arguments, no console window, both outputs captured, killed after timeout_s.
ProcessOutcome run_process(const std::vector<std::string>& args, int timeout_s);

// Bytes in the console's OEM code page (what console tools write) or in the system's ANSI
// code page as UTF-8; nullopt when they are not valid there.
std::optional<std::string> decode_oem(std::string_view bytes);
std::optional<std::string> decode_ansi(std::string_view bytes);

// True when this process now marks the single running guard; false when a real guard
// (one of SYSTEM or the Administrators) already holds the name. The mark lasts for the
// rest of the process's life.
bool claim_single_instance(std::string_view name);

// A lock between our own processes across the machine, taken for a few file or firewall
// steps. Only SYSTEM and the Administrators may open it (Windows: a named mutex whose
// security gives no standard account any access), so a child can neither hold it nor
// wait on it. Released by the thread that took it, when the object goes.
class MachineLock {
 public:
  enum class State {
    held,         // this thread holds it
    busy,         // another of our processes held it for the whole wait
    unavailable,  // a name made by another owner, or one this process may not open: go
                  // on without it, since a squatter must not stop anything
  };
  MachineLock(std::string_view name, std::chrono::milliseconds wait);
  ~MachineLock();
  MachineLock(MachineLock&&) noexcept;
  MachineLock& operator=(MachineLock&&) = delete;
  State state() const noexcept { return state_; }

 private:
  struct Held;
  std::unique_ptr<Held> held_;
  State state_ = State::unavailable;
};

// Whether a message reached the screen, and if not, why not in words for the event log.
struct Delivery {
  bool delivered = false;
  std::string failure;
};
// The text of a message for one session, chosen by the SID of its user: empty when the
// user cannot be read (the console's, when the system would not say who is there).
using TextFor = std::function<std::string(std::string_view sid)>;
// Shows a message box on the screen of every session with a signed-in user, at the computer
// or remote, each with its own text, and returns at once, without waiting for an answer;
// the box closes itself after close_after_s seconds. Delivered when at least one screen
// took it.
Delivery message_signed_in_users(std::string_view title, const TextFor& text_for,
                                 int close_after_s);
// An account of this computer that people sign in with.
struct LocalAccount {
  std::string sid;     // "S-1-5-21-..."
  std::string user;    // the account name
  std::string name;    // as shown at sign-in: the full name where there is one, else `user`
  bool admin = false;  // in the Administrators group, directly or through another group
  bool operator==(const LocalAccount&) const = default;
};
// The enabled local accounts, without the built-in ones (RID 500, 501, 503, 504), which are
// told by their RID since their names can be changed. Throws SystemError.
std::vector<LocalAccount> local_accounts();

// A session with somebody signed in, in any state: at its screen, locked, or switched away
// from and left signed in.
struct SessionUser {
  std::uint32_t session = 0;
  std::string sid;         // the user's SID text
  std::string name;        // as shown at sign-in, as in LocalAccount
  bool at_screen = false;  // active and not locked: somebody uses it now
  bool operator==(const SessionUser&) const = default;
};
// Everybody signed in; nullopt when the sessions cannot be read, also when one session's
// user cannot be identified, and an enumeration that finds no session at all is never taken
// for nobody (the console's user, asked by itself, still counts: Wine lists no session).
// Running as SYSTEM, each session's user comes from its token (WTSQueryUserToken);
// otherwise from the session's user and domain. A console whose state the system would not
// say counts as at its screen.
std::optional<std::vector<SessionUser>> signed_in_users();
// Signs a session out, without waiting for it to end. Throws SystemError.
void sign_out(std::uint32_t session);

// Whether somebody is using the computer: a signed-in session, at its screen or remote,
// that is active and not locked. True whenever that cannot be read: not knowing must not
// give free time.
bool someone_at_computer();

std::int64_t process_id();
std::filesystem::path program_path();  // the running program file
std::string account_name();            // the current user's account name

// HKEY_LOCAL_MACHINE\<key> value <value> as a DWORD; nullopt when it cannot be read.
std::optional<std::uint32_t> read_hklm_dword(std::string_view key, std::string_view value);
// ... as text (REG_SZ); nullopt when it cannot be read.
std::optional<std::string> read_hklm_text(std::string_view key, std::string_view value);

// A reply to one UDP request.
struct UdpReply {
  std::string bytes;
  double round_trip = 0;  // seconds from the request to the reply
};
// Sends one UDP request to host:port and waits for the first reply from that address that
// `accept` takes. Everything, the name's lookup included (a literal IPv4 or IPv6 address
// needs none), ends within `within`: nullopt when no such reply came by then, or the host
// cannot be found or reached.
std::optional<UdpReply> udp_exchange(std::string_view host, std::uint16_t port,
                                     std::string_view request, std::chrono::milliseconds within,
                                     const std::function<bool(std::string_view)>& accept);

void random_bytes(std::span<std::uint8_t> out);
std::vector<std::uint8_t> pbkdf2_sha256(std::string_view password,
                                        std::span<const std::uint8_t> salt, unsigned iterations,
                                        std::size_t length);

// The whole content of a file, opened so that others may read, write, rename and delete
// it meanwhile; throws SystemError (kind missing when there is no such file).
std::string read_whole_file(const std::filesystem::path& p);
// Creates or truncates a file and writes the bytes to disk; throws SystemError.
void write_whole_file(const std::filesystem::path& p, std::string_view bytes);
// Creates a folder and any missing parents; an existing folder is fine. Throws SystemError.
void create_dirs(const std::filesystem::path& dir);
// Atomic replacement of `to` by `from` (one rename); throws SystemError.
void replace_file(const std::filesystem::path& from, const std::filesystem::path& to);
// Renames a file onto its own path: succeeds only when nobody holds it open.
bool rename_onto_self(const std::filesystem::path& p);
// A file held open from construction to the object's end, so that nobody may write to
// it, rename it or delete it meanwhile (Windows: read sharing only); what is read comes
// through the held handle, whatever is at its path by then. Throws SystemError.
class HeldFile {
 public:
  explicit HeldFile(const std::filesystem::path& p);
  ~HeldFile();
  HeldFile(HeldFile&&) noexcept;
  HeldFile& operator=(HeldFile&&) = delete;
  const std::filesystem::path& path() const noexcept { return path_; }
  std::string bytes() const;  // the whole content, from its first byte
  // Writes the content over `to`, carrying over modification and access times and the
  // read-only attribute; returns what it wrote, for the caller to check the copy against.
  std::string copy_to(const std::filesystem::path& to) const;

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
  std::filesystem::path path_;
};
// Renames a file or folder to a name that does not exist yet; throws SystemError (Windows
// refuses a folder that a process holds open).
void rename_entry(const std::filesystem::path& from, const std::filesystem::path& to);
// Removes one file or empty folder, read-only ones included; a link is removed as a link.
// False on failure.
bool remove_entry(const std::filesystem::path& p);
// A symbolic link or (Windows) any reparse point, such as a junction: never to be followed.
bool is_link(const std::filesystem::path& p);
// The same file path, compared without regard to letter case, separators normalised.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);
// Ends every other process whose program file is `exe` (compared as a path) and waits
// for them to be gone; the caller itself is never ended. The number ended.
int end_processes_of(const std::filesystem::path& exe);
// Makes the Administrators group the owner of a folder and of everything in it and
// drops every explicit access entry below it, whoever created it; throws SystemError.
void reset_dir_owner(const std::filesystem::path& dir);
// Creates a folder (its parent must exist) that admits SYSTEM and the Administrators only,
// with full control inherited by everything below and nothing inherited from above: it is
// never open to anybody else, not even for a moment. False when it exists already;
// throws SystemError.
bool create_private_dir(const std::filesystem::path& dir);
// The owner of a file or folder as SID text ("S-1-5-32-544"), of the entry itself (a link
// is not followed); nullopt when it cannot be read.
std::optional<std::string> owner_of(const std::filesystem::path& p);
// Whether the access list of a folder lets Users, Authenticated Users, Everyone or
// INTERACTIVE write, add files or folders, delete what is in it or change its rights;
// false when it cannot be read.
bool open_to_standard_accounts(const std::filesystem::path& dir);
// The machine's own program-data folder (Windows: the known folder, whatever the
// ProgramData variable says); empty when the system has none.
std::filesystem::path machine_program_data();

// Whether this process runs with administrator rights; false when that cannot be told.
bool is_admin();
// Starts a program through the elevation prompt ("runas"); true when it was started.
bool run_elevated(const std::filesystem::path& exe, const std::string& params,
                  const std::filesystem::path& workdir);
// Command-line arguments of this process after the program path, as UTF-8.
std::vector<std::string> process_args();

std::optional<std::string> get_env(std::string_view name);
void set_env(std::string_view name, const std::optional<std::string>& value);

// A zone of the system's own zone table (Windows: the registry's "Time Zones"; POSIX: the
// zoneinfo files), its rules, daylight saving included, looked up once when it is made.
// Made without a key, or with one the table lacks (or a table that cannot be read), it is
// the system's zone as it stands at each use.
class TimeZone {
 public:
  struct Rules;  // each implementation's own
  TimeZone() = default;
  explicit TimeZone(std::string key);
  const std::string& key() const { return key_; }
  bool found() const { return rules_ != nullptr; }
  const Rules* rules() const { return rules_.get(); }
  bool operator==(const TimeZone& other) const { return key_ == other.key_; }

 private:
  std::string key_;
  std::shared_ptr<const Rules> rules_;
};

// Local time in a zone, the system's when none is given (Windows: its own zone setting,
// never the C run-time's TZ variable).
std::tm local_tm(std::time_t t, const TimeZone& zone = {});  // of an epoch second
// And back (mktime rules, tm_isdst -1 = ask).
std::time_t make_local(const std::tm& local, const TimeZone& zone = {});

// The system's time zone as it stands now.
struct ZoneReading {
  std::string key;     // the zone's fixed name ("Taipei Standard Time")
  std::string name;    // its standard name as the system shows it ("台北標準時間")
  int offset_minutes;  // local time minus UTC now, daylight saving included
  bool operator==(const ZoneReading&) const = default;
};
ZoneReading time_zone();
// A found zone's key, standard name and offset now; the system's reading for any other.
ZoneReading time_zone(const TimeZone& zone);
// Milliseconds since the system started, sleep included: a clock nobody can set.
std::int64_t uptime_ms();

// A Windows service of our own, run by the service control manager as LocalSystem.
struct ServiceDefinition {
  std::string name, display_name, description;
  std::string command_line;  // the program and its arguments, quoted as one line
};
// Creates the service or brings an existing one up to that definition: its own process,
// automatic start, restart a minute after a failure. Throws SystemError.
void put_service(const ServiceDefinition& service);
// Stops the service and waits for it to stop (at most about 30 seconds); true when it
// is stopped or does not exist. Throws SystemError when it cannot be asked.
bool stop_service_and_wait(std::string_view name);
// Deletes the service; false when there was none. Throws SystemError.
bool delete_service(std::string_view name);
bool service_exists(std::string_view name);
// Whether HKLM\SYSTEM\CurrentControlSet\Control\SafeBoot\<mode>\<name> lists the
// service as one that safe mode starts (mode "Network" or "Minimal"). Throw SystemError.
void put_safe_boot_entry(std::string_view mode, std::string_view name);
bool remove_safe_boot_entry(std::string_view mode, std::string_view name);  // false: none
bool safe_boot_entry_exists(std::string_view mode, std::string_view name);
// The load-order group of a service or driver (value Group of
// HKLM\SYSTEM\CurrentControlSet\Services\<name>); nullopt when it has none or there is
// no such service. Throws SystemError.
std::optional<std::string> service_group(std::string_view name);
// Safe mode (GetSystemMetrics(SM_CLEANBOOT) is not 0).
bool safe_mode();
// Runs this process as the service `name` until `body` returns: the service reports
// running, the service's stop control calls `stop` (which must make `body` end soon),
// and the service reports stopped when `body` ends. False when the process was not
// started as a service.
bool serve(std::string_view name, const std::function<void()>& body,
           const std::function<void()>& stop);

// Folders of the Task Scheduler's library by path ("\\Lumdra"), through its own interface:
// schtasks deletes tasks but not their folder. Throw SystemError.
bool task_folder_exists(std::string_view path);
// Deletes the folder unless it holds a task or a folder; false when it holds one and stays.
bool remove_empty_task_folder(std::string_view path);

// Account rights of the local security policy, for accounts given as SID text
// ("S-1-5-32-545"). Throw SystemError.
bool account_has_right(std::string_view sid, std::string_view right);
void remove_account_right(std::string_view sid, std::string_view right);
void add_account_right(std::string_view sid, std::string_view right);
// The account this process runs as, as SID text.
std::string own_account_sid();
// Whether the account (SID text) belongs to the local Administrators group, directly or
// through another group; nullopt when that cannot be read (not a user account, say).
std::optional<bool> in_administrators(std::string_view sid);
// How Windows answers a name and password of an account of this computer, as signing in at
// its own screen would (LogonUserW); the session that opens is closed at once. A name
// without a domain is a local account's.
enum class SignIn {
  accepted,
  refused,     // no such account, or the wrong password: Windows does not tell which
  restricted,  // the account may not sign in this way, above all one without a password
  failed,      // any other refusal: disabled, locked, expired...
};
struct SignInAnswer {
  SignIn outcome;
  std::string reason;  // the system's words, when restricted or failed
};
SignInAnswer sign_in(std::string_view name, std::string_view password);
// Whether the named account belongs to the Administrators group (S-1-5-32-544), directly or
// through another group, as its groups say: a sign-in's token would not, UAC filters it.
// nullopt when there is no such account or its groups cannot be read.
std::optional<bool> account_in_administrators(std::string_view name);
// Members of the local Administrators group other than the calling account, named as
// the system names them ("PC\child", "DOMAIN\Group"); throws SystemError.
std::vector<std::string> other_administrators();

}  // namespace pl::os
