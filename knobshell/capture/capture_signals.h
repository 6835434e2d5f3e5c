#pragma once

#include <csignal>
#include <cstddef>
#include <functional>
#include <thread>

#include "platform/wake_pipe.h"

namespace Knobshell {

// While a capture runs, the signals that would end the shell (SIGINT, SIGTERM, SIGHUP, and SIGPIPE
// for a write to a closed output, as in `knobshell | head`) first let the capture be finished: the
// first one wakes a watcher thread that runs `finish` (which writes the events so far and the
// statistics, leaving a whole document) and then ends the process with that signal's default
// action, so the shell's exit status is the one the signal always gave. A second signal while
// `finish` runs ends the process at once, except SIGPIPE: the shell goes on writing to its closed
// output meanwhile, and those writes fail without ending it before the file is whole. A signal the
// process ignores (nohup, a background job) is left ignored. Before the process ends, the terminal
// modes remembered with Platform (the line editor's) are put back.
//
// The handler only writes the signal's number to a pipe; the watcher does the work.
//
// Threads: Arm and Disarm on the main thread; `finish` runs on the watcher thread, so it must
// serialise itself against the commands that begin and end captures.
class CaptureSignals {
 public:
  CaptureSignals() = default;
  // Disarms.
  ~CaptureSignals();
  CaptureSignals(const CaptureSignals&) = delete;
  CaptureSignals& operator=(const CaptureSignals&) = delete;

  // Installs the handlers and starts the watcher; a guard already armed stays as it is, `finish`
  // included. False (nothing changed) when no pipe or thread could be had. `interruptFinishes`
  // false leaves SIGINT as it is: for someone typing, Ctrl-C cancels the running line instead.
  bool Arm(std::function<void()> finish, bool interruptFinishes = true);
  // Puts the earlier handlers back and stops the watcher. When a signal has come, waits for its
  // `finish`, after which the process ends. Nothing happens when not armed.
  void Disarm();
  bool Armed() const { return watcher_.joinable(); }

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
  static constexpr size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];

  static void OnSignal(int signal);
  void WatcherMain();

  Platform::WakePipe pipe_;
  std::thread watcher_;
  std::function<void()> finish_;  // set before the watcher starts, read by it only
  struct sigaction previous_[kSignalCount] = {};
  bool installed_[kSignalCount] = {};  // false: the signal was ignored and is left so
};

}  // namespace Knobshell
