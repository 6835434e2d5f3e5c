#pragma once

#include <chrono>

#include "platform/native_handle.h"

namespace Platform {

// Ctrl-C (SIGINT; on Windows the console's Ctrl-C event) for an interactive program that decides
// itself what it means (cancel the running command,
// or leave in good order): while the object lives, SIGINT only notes that it came and wakes
// SleepUnlessInterrupted. A SIGINT the process ignores stays ignored, and is never noted.
//
// One object at a time in a process. Its methods run on one thread; the handler on any.
class InterruptCatcher {
 public:
  InterruptCatcher();
  // Puts back the handling SIGINT had before.
  ~InterruptCatcher();
  InterruptCatcher(const InterruptCatcher&) = delete;
  InterruptCatcher& operator=(const InterruptCatcher&) = delete;

  // Whether SIGINT came since the object was made or last cleared.
  bool Interrupted() const;
  void Clear();
  // Sleeps for `delay`. Returns early, with false, when SIGINT comes (or came and was not cleared).
  bool SleepUnlessInterrupted(std::chrono::milliseconds delay);
  // Ends the process as SIGINT's default action does, after putting back the terminal modes
  // remembered with Platform (console_keys.h).
  [[noreturn]] static void EndBySignal();

 private:
  // Linux: the handler writes a byte into [1], sleeps wait on [0]. Windows: [0] is an event the
  // console's control handler sets.
  NativeHandle pipe_[2] = {kNoHandle, kNoHandle};
  bool installed_ = false;
};

}  // namespace Platform
