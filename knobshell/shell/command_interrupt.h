#pragma once

#include <chrono>

namespace Knobshell {

// Ctrl-C for someone typing, as other interactive shells have it: it cancels the running line
// (a `wait` ends at once) and the prompt comes back; while the shell waits for the runtime it
// leaves in good order (a capture's file is completed) and the process then ends by the signal.
// The program implements it with the process's SIGINT; tests script it.
class CommandInterrupt {
 public:
  virtual ~CommandInterrupt() = default;
  // From now on Ctrl-C is noted instead of ending the process.
  virtual void Catch() = 0;
  // Whether Ctrl-C came since Catch or the last Clear.
  virtual bool Interrupted() = 0;
  virtual void Clear() = 0;
  // Sleeps for `delay`; false when Ctrl-C came first.
  virtual bool Sleep(std::chrono::milliseconds delay) = 0;
  // Ends the process as Ctrl-C always ended it.
  virtual void EndBySignal() = 0;
};

}  // namespace Knobshell
