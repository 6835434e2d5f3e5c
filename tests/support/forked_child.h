#pragma once

// A function of the test run in a forked child process: in a session of its own, one generation
// further down (the child forks a grandchild that runs it), or waiting until killed once it has
// returned. Destruction kills the child and the grandchild it made, and reaps them.
//
//   TestSupport::ForkedChild sentinel;
//   ASSERT_TRUE(sentinel.Start({.ownSession = true, .untilKilled = true}));
//   ... the code under test signals sentinel.Pid() ...
//   EXPECT_EQ(sentinel.WaitForEnd(), TestSupport::KilledBy(SIGTERM));
//
// The child is a copy of a test program that may run threads, of which only the forking one goes
// on in the child: between fork() and the function the kit makes system calls only, and a function
// that runs where threads may hold a lock (malloc, stdio) keeps to async-signal-safe calls as well.
// The function's result is the exit status; the child never returns into the test.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <iosfwd>
#include <optional>

namespace TestSupport {

struct ForkOptions {
  bool ownSession = false;   // setsid() first: a session and process group of its own
  bool grandchild = false;   // the function runs in a grandchild; the child in between waits until killed
  bool untilKilled = false;  // once the function has returned, the process waits until killed
};

// How a child ended.
struct ChildEnd {
  int exitStatus = -1;  // the status it exited with; -1 when a signal ended it
  int signal = 0;       // the signal that ended it; 0 when it exited
  bool operator==(const ChildEnd&) const = default;
};
inline ChildEnd ExitedWith(int status) { return {status, 0}; }
inline ChildEnd KilledBy(int signal) { return {-1, signal}; }
void PrintTo(const ChildEnd& end, std::ostream* out);

class ForkedChild {
 public:
  ForkedChild() = default;
  // Kill().
  ~ForkedChild();
  ForkedChild(const ForkedChild&) = delete;
  ForkedChild& operator=(const ForkedChild&) = delete;

  // Forks the child to run `function` (none: it returns 0); false when that failed, or when this
  // object started one already. Returns once the process that runs the function exists, with
  // ownSession in its session already.
  bool Start(const ForkOptions& options, const std::function<int()>& function = {});

  // The child's pid, kept after it has been reaped; -1 before a start.
  pid_t Pid() const { return pid_; }
  // With the grandchild option: the process that runs the function; else -1.
  pid_t GrandchildPid() const { return grandchild_; }

  // How the child ended, reaping it; nothing while it runs.
  std::optional<ChildEnd> End();
  // Waits up to `limit` for the child's end, reaping it; nothing when it still runs then.
  std::optional<ChildEnd> WaitForEnd(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Sends `signal` to the child; false once it has been reaped.
  bool Signal(int signal);
  // SIGKILL, then waits until the child has ended without reaping it: its pid stays taken by a
  // zombie until Kill() or destruction. False once it has been reaped.
  bool KillLeavingZombie();
  // Kills and reaps the child alone: the grandchild lives on as an orphan, a process that is not
  // this one's to wait for. It is still killed on destruction.
  void OrphanGrandchild();
  // SIGKILL to the grandchild and the child, then reaps the child (and the grandchild too when it
  // became this process's own, as an orphan does of a subreaper or the init of a PID namespace).
  void Kill();

 private:
  void Reap(int options);

  pid_t pid_ = -1;
  pid_t grandchild_ = -1;
  int grandchildFd_ = -1;  // a pidfd: the grandchild is signalled safely after it left our child
  std::optional<ChildEnd> end_;  // set once the child has been reaped
};

}  // namespace TestSupport
