#pragma once

#include <functional>
#include <thread>

#include "platform/wake_pipe.h"

namespace Platform {

// While armed, the signals that would end the process (SIGINT, SIGTERM, SIGHUP, and SIGPIPE for a
// write to a closed output, as in `knobshell | head`) first let a piece of work be finished (for
// Knobshell, a capture's file): the first one wakes a watcher thread that runs `finish` and then
// ends the process with that signal's default action, so the exit status is the one the signal
// always gave. A second signal while
// `finish` runs ends the process at once, except SIGPIPE: the shell goes on writing to its closed
// output meanwhile, and those writes fail without ending it before the file is whole. A signal the
// process ignores (nohup, a background job) is left ignored. Before the process ends, the terminal
// modes remembered with Platform (the line editor's) are put back.
//
// On Windows the console's control events take the signals' place: Ctrl-C, Ctrl-Break and closing
// the console finish the work, then the process ends as the console's own handling ends it.
//
// The handler only writes the signal's number to a pipe; the watcher does the work.
//
// Threads: Arm and Disarm on the main thread; `finish` runs on the watcher thread, so it must
// serialise itself against the commands that begin and end captures.
class EndingSignalGuard {
 public:
  EndingSignalGuard() = default;
  // Disarms.
  ~EndingSignalGuard();
  EndingSignalGuard(const EndingSignalGuard&) = delete;
  EndingSignalGuard& operator=(const EndingSignalGuard&) = delete;

  // Installs the handlers and starts the watcher; a guard already armed stays as it is, `finish`
  // included. False (nothing changed) when no pipe or thread could be had. `interruptFinishes`
  // false leaves SIGINT as it is: for someone typing, Ctrl-C cancels the running line instead.
  bool Arm(std::function<void()> finish, bool interruptFinishes = true);
  // Puts the earlier handlers back and stops the watcher. When a signal has come, waits for its
  // `finish`, after which the process ends. Nothing happens when not armed.
  void Disarm();
  bool Armed() const { return watcher_.joinable(); }

 private:
  void WatcherMain();

  WakePipe pipe_;
  std::thread watcher_;
  std::function<void()> finish_;  // set before the watcher starts, read by it only
};

}  // namespace Platform
