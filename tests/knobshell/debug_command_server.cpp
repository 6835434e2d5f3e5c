/*
 * Hosts the debug-command IPC functions that the shell calls, inside the test process, and lets
 * the test set answers, hold calls and read back what arrived. The constructor registers
 * "SetDbgMode" and then the chosen "RunDbgCmd" layout. Each call is handled under one mutex shared
 * with the test's getters. OnSetDbgMode may block on a condition variable until
 * HoldDebugMode(false), which Stop and the destructor also call before the server stops.
 */
#include "tests/knobshell/debug_command_server.h"

#include <tuple>

#include "ipc/call_deserializer.h"

namespace KnobshellTest {

DebugCommandServer::DebugCommandServer(RunDbgCmdLayout layout)
    : server_(std::make_unique<IPC::Server>()) {
  server_->RegisterFunction(
      IPC::MakeMemberDeserializer("SetDbgMode", this, &DebugCommandServer::OnSetDbgMode));
  switch (layout) {
    case RunDbgCmdLayout::Sound:
      // The Sound layout returns the reply and the status as a tuple. ReplyOnly drops the status,
      // and NotRegistered registers nothing.
      server_->RegisterFunction(IPC::MakeDeserializer("RunDbgCmd", [this](std::string command) {
        Answer answer = Run(command);
        return std::tuple{answer.reply, answer.status};
      }));
      break;
    case RunDbgCmdLayout::ReplyOnly:
      server_->RegisterFunction(IPC::MakeDeserializer(
          "RunDbgCmd", [this](std::string command) { return Run(command).reply; }));
      break;
    case RunDbgCmdLayout::NotRegistered:
      break;
  }
}

DebugCommandServer::~DebugCommandServer() { Stop(); }

bool DebugCommandServer::Start() { return server_->Listen("VodariZede48213"); }

void DebugCommandServer::Stop() {
  HoldDebugMode(false);  // a held call must end for the server to stop
  server_->Stop();
}

void DebugCommandServer::HoldDebugMode(bool held) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    debugModeHeld_ = held;
  }
  // Every waiting SetDbgMode call wakes up and checks the flag again. Notifying after the lock is
  // released spares the woken calls from blocking straight away on the mutex.
  debugModeReleased_.notify_all();
}

void DebugCommandServer::SetAnswer(const std::string& command, Answer answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_[command] = std::move(answer);
}

std::vector<std::string> DebugCommandServer::Commands() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return commands_;
}

int DebugCommandServer::DebugModeCalls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return debugModeCalls_;
}

size_t DebugCommandServer::SessionCount() const { return server_->Sessions().size(); }

int64_t DebugCommandServer::OnSetDbgMode() {
  std::unique_lock<std::mutex> lock(mutex_);
  // The call is counted before it waits, so DebugModeCalls sees a held call while it is still
  // unanswered.
  ++debugModeCalls_;
  // The predicate is checked before any wait, so a call that arrives while nothing is held returns
  // at once. It also covers spurious wakeups.
  debugModeReleased_.wait(lock, [this] { return !debugModeHeld_; });
  return 0;
}

DebugCommandServer::Answer DebugCommandServer::Run(const std::string& command) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Every command is logged in arrival order, whether or not it has a preset answer.
  commands_.push_back(command);
  auto found = answers_.find(command);
  // The lookup uses the exact command text, and a found answer is returned as a copy made under
  // the lock.
  return found == answers_.end() ? Answer{"ran " + command, 0} : found->second;
}

}  // namespace KnobshellTest
