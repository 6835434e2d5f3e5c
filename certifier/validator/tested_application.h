#pragma once

// The application under test: the process Certifier launched, and the session owner the runtime
// names for it, watched through pidfds so that a recycled pid never stands for either.
//
// Threads: the main thread launches, watches and quits it between tests. The event thread accepts
// a session's owner and reads the owner's exit code. Two early ends quit it from other threads:
// the signal watcher (QuitForEarlyEnd, then the process ends) and the event thread when the
// runtime refuses the frequent-events request (Validator::ExitRun, through Quit). launchLock_
// keeps any of them from using a process handle while another replaces or releases it.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/module_list.h"
#include "platform/process.h"

namespace TrcValidator {

class ApplicationUnderTest {
 public:
  explicit ApplicationUnderTest(std::chrono::milliseconds gracefulQuit) : gracefulQuit_(gracefulQuit) {}
  ApplicationUnderTest(const ApplicationUnderTest&) = delete;
  ApplicationUnderTest& operator=(const ApplicationUnderTest&) = delete;

  // Main thread. Launches `path`: 0, or the system error code after the ERROR lines.
  int32_t Start(const std::string& path);
  // Asks the session owner to close (when it is ours), waits, then forces the launched process;
  // the process is reaped, or let go when it cannot be ended. Then every process it started that
  // is still there is ended (see Platform::AdoptOrphans). 0 or the system error code of the last
  // failed step. Main thread, or the thread ending the whole process.
  int32_t Quit();
  // The signal watcher's quit before the process ends: like Quit, but it keeps the launch lock for
  // good, so the main thread can neither start another application nor reap this one meanwhile.
  void QuitForEarlyEnd();
  // Forgets both watched owners (between tests; main thread).
  void ForgetOwners();

  // --- the session owner
  // Main thread: opens `pid` for the exit-code queries (closing the previous one).
  bool OpenClientProcess(uint64_t pid);
  void CloseClientProcess();
  bool HasClientProcess() const;
  // The modules of the owner opened above, read through its pidfd; without one, those of
  // `fallbackPid` (the accepted session's pid).
  Platform::ModuleList SessionOwnerModules(uint64_t fallbackPid) const;
  // Event thread: the owner of a session just accepted, opened at once and kept for the close
  // request. A process already gone leaves the watch empty.
  void AcceptSessionOwner(uint64_t pid);
  enum class ExitCodeRead { kNoOwner, kRead, kFailed };  // kFailed leaves errno set
  // Event thread: the exit code of the owner opened by OpenClientProcess.
  ExitCodeRead ReadClientExitCode(uint32_t& code) const;
  // Whether `pid` is the process we launched. The event thread asks only while it runs, which is
  // after the launch and before the quit: the main thread starts and joins it around both.
  bool IsLaunchedProcess(uint64_t pid) const;

  // --- fields (main thread unless said; processInfo is replaced and released under launchLock_)
  Platform::ChildProcess processInfo;  // the launched application, owned while appStarted
  bool appStarted = false;
  std::string applicationPath;  // set by the entry before the first test

 private:
  // Asks the session owner to close only when it is the launched application or one of its
  // descendants: the runtime may name any process, and no other is ever signalled. Returns the
  // owner's pid when it was asked, else 0. The caller holds clientProcessLock_ and keeps
  // processInfo in place.
  pid_t RequestCloseOfOwnSessionOwner();
  // Waits for the launched process for the graceful-quit time, then kills it and waits again.
  // 0, or the system error code of the step that failed.
  int32_t WaitThenForce(bool reportErrors);
  int GracefulQuitMs() const { return static_cast<int>(gracefulQuit_.count()); }

  const std::chrono::milliseconds gracefulQuit_;
  std::mutex launchLock_;  // held while processInfo is replaced or released, and by QuitForEarlyEnd

  // Both watched owners; the session owner is written by the event thread, the client process by
  // the main thread, and each is read by the other.
  mutable std::mutex clientProcessLock_;
  Platform::ProcessWatch clientProcess_;  // opened by BeginTest, read for the exit code
  Platform::ProcessWatch sessionOwner_;   // opened as the session is accepted, used for the close request
};

}  // namespace TrcValidator
