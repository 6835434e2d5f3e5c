/*
 * Starts, watches and signals processes through pidfds. ChildProcess launches a program with
 * posix_spawn and keeps its pid and a pidfd. Exit queries use waitid with WNOWAIT, so the child
 * stays unreaped and every query sees the same result until Reap collects it and clears both
 * handles. ProcessWatch opens a pidfd on any pid; for a process that is not our child, the exit
 * code cannot be read. Signals go through the pidfd, so they cannot reach a later process that
 * reuses the pid.
 */
#include "platform/process.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <type_traits>

// Passed to posix_spawn, so the child inherits this process's environment.
extern char** environ;

namespace Platform {

static_assert(std::is_same_v<pid_t, ProcessId>, "process ids pass through the interface unchanged");

namespace {

// Flags 0; returns -1 with errno set when the pid cannot be opened.
int PidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// A normal exit yields its status; a signal yields 128 plus its number, so SIGKILL (9) gives 137.
uint32_t CodeFromStatus(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) return static_cast<uint32_t>(info.si_status);
  return 128u + static_cast<uint32_t>(info.si_status);  // killed or dumped
}

// A pidfd turns readable once its process has ended. The call retries after EINTR and returns
// false on timeout or any other poll error; -1 waits without limit and 0 only checks.
bool PidfdReadable(int pidfd, int timeoutMs) {
  pollfd pfd{pidfd, POLLIN, 0};
  for (;;) {
    const int n = poll(&pfd, 1, timeoutMs);
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

// Exit status of a child without reaping it (WNOWAIT), so every observer sees the same code.
// Returns false with errno when the query fails (ECHILD: not our child).
bool PeekChildExit(int pidfd, bool& exited, uint32_t& code) {
  siginfo_t info{};
  if (waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return false;
  }
  // With WNOHANG, si_pid stays 0 while the child has not yet ended.
  exited = info.si_pid != 0;
  if (exited) code = CodeFromStatus(info);
  return true;
}

}  // namespace

ChildProcess ChildProcess::Start(const std::string& path, int& error) {
  ChildProcess child;
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  // There are no file actions or attributes, and argv holds only the path as argv[0]. On failure
  // the returned child keeps its default, empty handles.
  error = posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ);
  if (error != 0) return child;
  child.pid_ = pid;
  child.pidfd_.Reset(PidfdOpen(pid));
  return child;
}

// Returns 0 when there is no child, and kStillActive both while it runs and when the query fails.
uint32_t ChildProcess::ExitCode() const {
  if (!Valid()) return 0;
  bool exited = false;
  uint32_t code = kStillActive;
  if (!PeekChildExit(pidfd_.Get(), exited, code)) return kStillActive;
  return exited ? code : kStillActive;
}

// Unlike ExitCode, value is the bare exit status or signal number, with no 128 offset.
ChildProcess::Ending ChildProcess::HowItEnded() const {
  Ending ending;
  if (!Valid()) return ending;
  siginfo_t info{};
  if (waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_.Get()), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
      info.si_pid == 0) {
    return ending;
  }
  ending.ended = true;
  ending.bySignal = info.si_code != CLD_EXITED;
  ending.value = info.si_status;
  return ending;
}

// Returns true when there is no child to wait for, or when it ended within timeoutMs.
bool ChildProcess::WaitForExit(int timeoutMs) const {
  if (!Valid()) return true;
  return PidfdReadable(pidfd_.Get(), timeoutMs);
}

int ChildProcess::RequestClose() const {
  if (!Valid()) return ESRCH;
  if (syscall(SYS_pidfd_send_signal, pidfd_.Get(), SIGTERM, nullptr, 0) != 0) return errno;
  return 0;
}

int ChildProcess::Kill() const {
  if (!Valid()) return ESRCH;
  // The pidfd names exactly this process, even if its pid has been reused meanwhile.
  if (syscall(SYS_pidfd_send_signal, pidfd_.Get(), SIGKILL, nullptr, 0) != 0) return errno;
  return 0;
}

// Blocks until the child ends, retrying after EINTR. The pid and pidfd are cleared even when
// waitpid fails, and its errno is returned.
int ChildProcess::Reap() {
  if (!Valid()) return 0;
  int status = 0;
  pid_t result;
  do {
    result = waitpid(pid_, &status, 0);
  } while (result < 0 && errno == EINTR);
  const int error = result < 0 ? errno : 0;
  pid_ = 0;
  pidfd_.Reset();
  return error;
}

// The pid is kept only if the pidfd opened; otherwise errno from pidfd_open is left for the
// caller.
ProcessWatch ProcessWatch::Open(pid_t pid) {
  ProcessWatch watch;
  if (pid <= 0) {
    errno = ESRCH;
    return watch;
  }
  watch.pidfd_.Reset(PidfdOpen(pid));
  if (watch.pidfd_) watch.pid_ = pid;
  return watch;
}

bool ProcessWatch::ExitCode(uint32_t& code) const {
  if (!Valid()) {
    errno = EBADF;
    return false;
  }
  bool exited = false;
  if (PeekChildExit(pidfd_.Get(), exited, code)) {
    if (!exited) code = kStillActive;
    return true;
  }
  // Only ECHILD, meaning not our child, falls through; its real code is unreadable, so an ended
  // process reports 1.
  if (errno != ECHILD) return false;
  code = PidfdReadable(pidfd_.Get(), 0) ? 1u : kStillActive;
  return true;
}

int ProcessWatch::RequestClose() const {
  if (!Valid()) return ESRCH;
  if (syscall(SYS_pidfd_send_signal, pidfd_.Get(), SIGTERM, nullptr, 0) != 0) return errno;
  return 0;
}

// Follows parents up to kMaxAncestry links, stopping at pid 1. For example, 500 → 400 → 300
// reaches ancestor 300 after two links.
bool ProcessWatch::DescendsFrom(pid_t ancestor) const {
  if (!Valid() || ancestor <= 0) return false;
  pid_t pid = pid_;
  for (int link = 0; pid != ancestor; ++link) {
    if (link == kMaxAncestry || pid <= 1) return false;
    pid = ParentProcessId(pid);
  }
  return !PidfdReadable(pidfd_.Get(), 0);  // readable: it ended, and its pid may name another since
}

// Parses the "PPid:" line of /proc/<pid>/status; "PPid:\t1234" gives 1234. A missing file, line or
// non-numeric rest gives -1.
pid_t ParentProcessId(pid_t pid) {
  if (pid <= 0) return -1;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("PPid:", 0) != 0) continue;
    const size_t start = line.find_first_not_of(" \t", 5);
    if (start == std::string::npos) return -1;
    pid_t parent = -1;
    const auto [end, error] = std::from_chars(line.data() + start, line.data() + line.size(), parent);
    return error == std::errc() && end == line.data() + line.size() && parent >= 0 ? parent : -1;
  }
  return -1;
}

int RequestClose(pid_t pid) {
  // Pid 0 names no process, so there is nothing to close and the call succeeds.
  if (pid == 0) return 0;
  if (pid < 0) return EINVAL;  // kill() would reach a process group or every process
  return kill(pid, SIGTERM) == 0 ? 0 : errno;
}

}  // namespace Platform
