#pragma once

// Processes: starting the application under test, watching it and another process (the runtime
// session's owner), asking them to close and ending them.
//
// Exit codes follow the system's convention: 259 while the process runs, its exit status once it
// has exited, 128 + the signal number when a signal ended it (Linux; on Windows every end is an exit
// code, a forced one 1).
//
// On Windows the handle is a process handle where Linux holds a pidfd, the graceful close posts
// WM_CLOSE to the process's top-level windows where Linux sends SIGTERM, and the error codes are
// Win32 codes.

#include <cstdint>
#include <string>

#include "platform/native_handle.h"
#include "platform/unique_fd.h"

namespace Platform {

inline constexpr uint32_t kStillActive = 259;

// A process id that came from another program (a runtime record, a message) names a process only
// in 1..INT32_MAX: 0 is "none", and a negative ProcessId would make a signal reach a process group or
// every process. Everything else is refused before use.
inline constexpr bool IsProcessId(uint64_t value) { return value >= 1 && value <= 0x7FFFFFFFull; }

// A process this program started. Owns its pidfd; Reap releases the ended process.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(ChildProcess&&) = default;
  ChildProcess& operator=(ChildProcess&&) = default;

  // Starts `path` with itself as the only argument, this program's environment and working folder.
  // `error` is 0 on success, else the errno of the failure (a missing file, no execute right, ...).
  static ChildProcess Start(const std::string& path, int& error);

  bool Valid() const { return pid_ > 0; }
  ProcessId Pid() const { return pid_; }

  // 259 while running; the exit code once it ended (the process stays waitable until Reap).
  uint32_t ExitCode() const;

  // How the process ended, told apart: its exit status, or the signal that ended it.
  struct Ending {
    bool ended = false;
    bool bySignal = false;
    int value = 0;  // the exit status, or the signal number
  };
  Ending HowItEnded() const;

  // Waits up to `timeoutMs` for the process to end; true when it did.
  bool WaitForExit(int timeoutMs) const;

  // Asks the process to close (SIGTERM) through its pidfd. 0 or errno.
  int RequestClose() const;

  // Ends the process at once (SIGKILL). 0 or errno.
  int Kill() const;

  // Waits for the ended process and releases it; the object is empty afterwards. 0 or errno.
  int Reap();

 private:
  ProcessId pid_ = 0;
  UniqueFd pidfd_;
};

// Any process, watched through a pidfd: the runtime session's owner, usually the child above.
class ProcessWatch {
 public:
  ProcessWatch() = default;

  // Opens a watch of `pid`; an empty watch with errno set when the process does not exist.
  static ProcessWatch Open(ProcessId pid);

  bool Valid() const { return pidfd_.Valid(); }
  ProcessId Pid() const { return pid_; }

  // The process's exit code (259 while it runs) into `code`; false with errno set when the query
  // fails. A process that is not our child leaves no exit status we may read: its end reads as 1,
  // a failure, so that an application cannot pass a check by ending in a way nobody can see.
  bool ExitCode(uint32_t& code) const;

  // Asks the watched process to close (SIGTERM) through its pidfd, so a pid that has been reused
  // meanwhile is never hit. 0 or errno (ESRCH for an empty watch).
  int RequestClose() const;

  // Whether the watched process is `ancestor` or one of its descendants. The chain of parents is
  // read by pid (at most kMaxAncestry links up, a deeper one counts as no), then the pidfd must
  // still name a live process, so the pid read was this process's and not a successor's. Where a
  // process keeps an ended parent's id as its parent (Windows), a parent created after its child is
  // a later process that took the id, and ends the chain. False for an empty watch, an ended
  // process, or ancestor <= 0.
  bool DescendsFrom(ProcessId ancestor) const;
  static constexpr int kMaxAncestry = 128;

  // The pidfd, for queries that must be sure the process is still the one watched; -1 when empty.
  int Fd() const { return pidfd_.Get(); }

 private:
  ProcessId pid_ = 0;
  UniqueFd pidfd_;
};

// Asks a process to close (SIGTERM, the graceful request). Nothing happens for pid 0; a negative pid
// (a process group, every process) is refused with EINVAL. 0 or errno.
int RequestClose(ProcessId pid);

// The parent of `pid` as the system tells it now (0 for a process without one), or -1 when that
// cannot be read (no such process).
ProcessId ParentProcessId(ProcessId pid);

}  // namespace Platform
