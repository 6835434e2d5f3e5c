#pragma once

// The service's debug-command endpoint for Knobshell's tests: an IPC server on "VodariZede48213"
// that hosts "SetDbgMode" and "RunDbgCmd" in the test's own process. Commands are answered from
// a table the test fills; others get "ran <command>" with status 0.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ipc/server/server.h"

namespace KnobshellTest {

class DebugCommandServer {
 public:
  struct Answer {
    std::string reply;
    int64_t status = 0;
  };
  // What "RunDbgCmd" is on the server: the sound layout, or one a faulty service might have.
  enum class RunDbgCmdLayout {
    Sound,         // one string in; one string and one integer out
    ReplyOnly,     // one string out, no status
    NotRegistered  // no such function
  };

  explicit DebugCommandServer(RunDbgCmdLayout layout = RunDbgCmdLayout::Sound);
  ~DebugCommandServer();
  DebugCommandServer(const DebugCommandServer&) = delete;
  DebugCommandServer& operator=(const DebugCommandServer&) = delete;

  // Listens on the endpoint; false when it is taken.
  bool Start();
  // Ends every client's link and stops listening for good (a new server listens again).
  void Stop();

  void SetAnswer(const std::string& command, Answer answer);
  // While held, "SetDbgMode" is counted and then left unanswered until the hold ends (or the
  // server stops), as a wedged service does.
  void HoldDebugMode(bool held);

  std::vector<std::string> Commands() const;
  int DebugModeCalls() const;
  // Clients whose link is up now.
  size_t SessionCount() const;

 private:
  int64_t OnSetDbgMode();
  Answer Run(const std::string& command);

  std::unique_ptr<IPC::Server> server_;
  mutable std::mutex mutex_;
  std::map<std::string, Answer> answers_;  // guarded by mutex_
  std::vector<std::string> commands_;      // guarded by mutex_
  int debugModeCalls_ = 0;                 // guarded by mutex_
  bool debugModeHeld_ = false;             // guarded by mutex_
  std::condition_variable debugModeReleased_;
};

}  // namespace KnobshellTest
