#include "tests/support/forked_child.h"

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>

#include "tests/support/wait_until.h"

namespace TestSupport {
namespace {

// The child's status when it could not set itself up; the parent then sees no report.
constexpr int kSetupFailed = 125;

// What runs after fork() makes system calls only (see the header).

[[noreturn]] void WaitUntilKilled() {
  for (;;) pause();  // a signal with a handler returns here; one that ends the process does not
}

[[noreturn]] void Run(const std::function<int()>& function, bool untilKilled) {
  const int status = function ? function() : 0;
  if (untilKilled) WaitUntilKilled();
  _exit(status);
}

// In the child: `report` gets the pid of the process that runs the function, once it exists.
[[noreturn]] void RunChild(const ForkOptions& options, const std::function<int()>& function, int report) {
  if (options.ownSession && setsid() < 0) _exit(kSetupFailed);
  pid_t runner = getpid();
  if (options.grandchild) {
    runner = fork();
    if (runner < 0) _exit(kSetupFailed);
    if (runner == 0) {
      close(report);
      Run(function, options.untilKilled);
    }
  }
  if (write(report, &runner, sizeof runner) != static_cast<ssize_t>(sizeof runner)) _exit(kSetupFailed);
  close(report);
  // The grandchild's parent stays, so that its pid names it until the test has a pidfd of it.
  if (options.grandchild) WaitUntilKilled();
  Run(function, options.untilKilled);
}

ChildEnd EndOf(int waitStatus) {
  return WIFEXITED(waitStatus) ? ExitedWith(WEXITSTATUS(waitStatus)) : KilledBy(WTERMSIG(waitStatus));
}

}  // namespace

void PrintTo(const ChildEnd& end, std::ostream* out) {
  if (end.signal == 0) {
    *out << "exited with " << end.exitStatus;
  } else if (const char* name = sigabbrev_np(end.signal)) {
    *out << "killed by SIG" << name;
  } else {
    *out << "killed by signal " << end.signal;
  }
}

ForkedChild::~ForkedChild() { Kill(); }

bool ForkedChild::Start(const ForkOptions& options, const std::function<int()>& function) {
  if (pid_ != -1) return false;
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return false;
  pid_ = fork();
  if (pid_ == 0) {
    close(report[0]);
    RunChild(options, function, report[1]);
  }
  close(report[1]);
  pid_t runner = -1;
  ssize_t got = -1;
  if (pid_ > 0) {
    do {
      got = read(report[0], &runner, sizeof runner);
    } while (got < 0 && errno == EINTR);
  }
  close(report[0]);
  if (pid_ < 0) {
    pid_ = -1;
    return false;
  }
  if (got != static_cast<ssize_t>(sizeof runner)) {
    Kill();
    return false;
  }
  if (options.grandchild) {
    grandchild_ = runner;
    grandchildFd_ = static_cast<int>(syscall(SYS_pidfd_open, runner, 0));
    if (grandchildFd_ < 0) {
      kill(runner, SIGKILL);  // its parent still waits, so the pid is still the grandchild's
      Kill();
      return false;
    }
  }
  return true;
}

void ForkedChild::Reap(int options) {
  if (pid_ <= 0 || end_) return;
  int status = 0;
  pid_t result;
  do {
    result = waitpid(pid_, &status, options);
  } while (result < 0 && errno == EINTR);
  if (result == pid_) end_ = EndOf(status);
  if (result < 0) end_ = ChildEnd{};  // reaped elsewhere: ended, but how is not ours to know
}

std::optional<ChildEnd> ForkedChild::End() {
  Reap(WNOHANG);
  return end_;
}

std::optional<ChildEnd> ForkedChild::WaitForEnd(std::chrono::milliseconds limit) {
  WaitUntil([this] { return End().has_value(); }, limit, std::chrono::milliseconds(5));
  return end_;
}

bool ForkedChild::Signal(int signal) { return pid_ > 0 && !end_ && kill(pid_, signal) == 0; }

bool ForkedChild::KillLeavingZombie() {
  if (pid_ <= 0 || end_ || kill(pid_, SIGKILL) != 0) return false;
  siginfo_t info{};
  int result;
  do {
    result = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
  } while (result < 0 && errno == EINTR);
  return result == 0;
}

void ForkedChild::OrphanGrandchild() {
  if (pid_ > 0 && !end_) kill(pid_, SIGKILL);
  Reap(0);
}

void ForkedChild::Kill() {
  if (grandchildFd_ >= 0) syscall(SYS_pidfd_send_signal, grandchildFd_, SIGKILL, nullptr, 0);
  if (pid_ > 0 && !end_) kill(pid_, SIGKILL);
  Reap(0);
  if (grandchildFd_ >= 0) {
    // The orphan is ours only under a subreaper or a namespace's init; otherwise ECHILD at once.
    siginfo_t info{};
    while (waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(grandchildFd_), &info, WEXITED) < 0 &&
           errno == EINTR) {
    }
    close(grandchildFd_);
    grandchildFd_ = -1;
  }
}

}  // namespace TestSupport
