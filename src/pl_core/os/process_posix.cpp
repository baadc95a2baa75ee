// POSIX stand-in for the process runner: the same contract as on Windows, found through PATH.
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "pl_core/os/os.h"
#include "pl_core/os/posix_fd.h"

// Runs child programs with captured output and answers questions about this and other processes
// through /proc and the user database. run_process makes two pipes, spawns the child onto their
// write ends, lets drain collect the bytes, then reaps the child or kills it. One absolute
// deadline, fixed before the spawn, covers both the reading and the wait for the exit, so slow
// output leaves less time for the latter. end_processes_of stands apart from that path and works
// on processes it did not start.
extern char** environ;

namespace pl::os {

namespace {

struct Pipe {
  UniqueFd read, write;
};

// Close-on-exec keeps these descriptors out of any program started later; the child gets its ends
// as dup2 copies, which do not carry the flag.
bool make_pipe(Pipe& p) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  p.read = UniqueFd(fds[0]);
  p.write = UniqueFd(fds[1]);
  return true;
}

// Frees the spawn attribute objects on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

using Clock = std::chrono::steady_clock;

// Reads both pipes as data comes, so that neither fills up and stalls the child,
// until both are closed or the deadline passes. True when both were closed.
bool drain(UniqueFd& out_fd, UniqueFd& err_fd, std::string& out, std::string& err,
           Clock::time_point deadline) {
  char buf[65536];
  while (out_fd.get() >= 0 || err_fd.get() >= 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    // A stream that has ended has descriptor -1, which poll ignores, so the other one can go on
    // alone.
    pollfd fds[2] = {{out_fd.get(), POLLIN, 0}, {err_fd.get(), POLLIN, 0}};
    // The cap keeps the value within int; a longer wait simply goes round the loop again.
    const int n = ::poll(fds, 2, int(std::min<long long>(left, 1 << 30)));
    if (n < 0 && errno != EINTR) return false;
    std::pair<UniqueFd*, std::string*> streams[2] = {{&out_fd, &out}, {&err_fd, &err}};
    for (int i = 0; i < 2 && n > 0; ++i) {
      // A hang-up can arrive with bytes still in the pipe, so it leads to a read too, and only a
      // read of 0 ends the stream.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        streams[i].second->append(buf, std::size_t(got));
      } else if (got == 0 || errno != EINTR) {
        streams[i].first->reset();
      }
    }
  }
  return true;
}

}  // namespace

ProcessOutcome run_process(const std::vector<std::string>& args, int timeout_s) {
  ProcessOutcome result;
  if (args.empty()) {
    result.error = "no program given";
    return result;
  }
  // A negative time-out counts as 0: drain then gives up at once, and a child that has not already
  // exited is killed.
  const auto deadline = Clock::now() + std::chrono::seconds(std::max(timeout_s, 0));
  Pipe out, err;
  if (!make_pipe(out) || !make_pipe(err)) {
    result.error = std::strerror(errno);
    return result;
  }

  SpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, out.write.get(), 1);
  posix_spawn_file_actions_adddup2(&setup.actions, err.write.get(), 2);
  // A group of its own, so that a kill at the time-out also reaches what the tool started.
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&setup.attr, 0);

  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid;
  const int rc = ::posix_spawnp(&pid, argv[0], &setup.actions, &setup.attr, argv.data(), environ);
  // While this process held a write end, the pipes would never report their end and drain would
  // run to the deadline.
  out.write.reset();
  err.write.reset();
  // posix_spawnp returns the error number instead of setting errno.
  if (rc != 0) {
    result.error = std::strerror(rc);
    return result;
  }

  const bool closed = drain(out.read, err.read, result.out, result.err, deadline);
  int status = 0;
  // Asked even when drain ran out of time: a tool that exited while a descendant kept the pipe
  // open still counts as finished.
  pid_t done = ::waitpid(pid, &status, WNOHANG);
  while (closed && done == 0 && Clock::now() < deadline) {
    ::usleep(10000);  // output closed early; the tool is about to end
    done = ::waitpid(pid, &status, WNOHANG);
  }
  if (done < 0) {
    result.error = std::strerror(errno);
    return result;
  }
  if (done == 0) {
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    result.timed_out = true;
    result.error = "timed out";
    return result;
  }
  result.finished = true;
  // Death by a signal is reported the way shells do it: SIGKILL, 9, gives 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::optional<std::string> decode_oem(std::string_view) {
  return std::nullopt;
}

std::optional<std::string> decode_ansi(std::string_view) {
  return std::nullopt;
}

std::int64_t process_id() {
  return ::getpid();
}

std::filesystem::path program_path() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec);
}

std::string account_name() {
  if (const passwd* pw = ::getpwuid(::geteuid())) return pw->pw_name;
  return std::to_string(::geteuid());
}

int end_processes_of(const std::filesystem::path& exe) {
  namespace fs = std::filesystem;
  const pid_t self = ::getpid();
  std::vector<pid_t> ended;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = pid_t(std::stol(name));
    std::error_code link_ec;
    const fs::path image = fs::read_symlink(it->path() / "exe", link_ec);
    // An unreadable exe link, as kernel threads have, rules the process out.
    if (pid == self || link_ec || !same_path(image, exe)) continue;
    if (::kill(pid, SIGKILL) == 0) ended.push_back(pid);
  }
  // Signal 0 only tests whether the process still exists; each one is given about 5 seconds, 250
  // rounds of 20 ms, and is counted even if it outlasts them.
  for (pid_t pid : ended)
    for (int i = 0; i < 250 && ::kill(pid, 0) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return int(ended.size());
}

}  // namespace pl::os
