#pragma once

// second-session-process: the program starts a second copy of itself that initialises the runtime
// and creates a session of its own, as a game with a separate launcher or helper process might.
// The second copy knows its role from VLM_SAMPLE_APP_SECOND_SESSION_OF (the first's process id).
// It lives exactly as long as the first: the first asks it to close when it ends (and forces it
// after a grace period), and the second ends by itself as soon as the first is gone, however the
// first ended.

#include <string>

#include "platform/process.h"

namespace SampleApp {

// leave-child: starts a copy of this program that only lingers (kLingerVariable) and lets it go:
// nothing of this program ends it. False with `error` when it cannot be started.
bool LeaveChildBehind(const std::string& programPath, std::string& error);

// The first process's side.
class SecondSessionProcess {
 public:
  SecondSessionProcess() = default;
  ~SecondSessionProcess();  // Stop
  SecondSessionProcess(const SecondSessionProcess&) = delete;
  SecondSessionProcess& operator=(const SecondSessionProcess&) = delete;

  // Starts `programPath` with the marker in its environment. False with `error` on failure.
  bool Start(const std::string& programPath, std::string& error);

  // Asks the second process to close (SIGTERM; WM_CLOSE on Windows), waits up to kGraceMs, then kills it; reaps it.
  void Stop();

  static constexpr int kGraceMs = 3000;

 private:
  Platform::ChildProcess child_;
};

// The second process's side: a watch of the first.
class ParentWatch {
 public:
  // Watches `pid`. False when that process is already gone.
  bool Open(int64_t pid);

  bool ParentGone() const;

 private:
  Platform::ProcessWatch watch_;
};

}  // namespace SampleApp
