#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "ipc/server/server.h"
#include "sim/service/debug_commands.h"

namespace Sim {

// The debug-command endpoint "VodariZede48213": "SetDbgMode" (no arguments, replies 0) switches
// the calling link into debug mode; "RunDbgCmd" (the command line) replies the command's text and
// status, or status 3 with a message while the link is not in debug mode.
class DebugEndpoint : public IPC::ServerListener {
 public:
  static constexpr const char* kEndpointName = "VodariZede48213";

  explicit DebugEndpoint(RuntimeModel& model);
  ~DebugEndpoint() override;
  DebugEndpoint(const DebugEndpoint&) = delete;
  DebugEndpoint& operator=(const DebugEndpoint&) = delete;

  bool Start(const IPC::ServerOptions& options);
  void Stop();

  void ClientDisconnected(uint32_t processId) override;

 private:
  bool InDebugMode(const std::shared_ptr<IPC::ServerSession>& session);

  DebugCommands commands_;
  IPC::Server server_;
  std::mutex lock_;
  std::vector<std::weak_ptr<IPC::ServerSession>> debugLinks_;  // guarded by lock_
};

}  // namespace Sim
