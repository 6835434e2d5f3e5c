#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ipc/server/server.h"
#include "ipc/server/server_listener.h"
#include "sim/service/runtime_model.h"

namespace Sim {

// The endpoint "VLM_RUNTIME": the calls of the runtime client libraries (sim/protocol/runtime_calls.h),
// decoded and handed to the runtime model. Each IPC link that calls Connect becomes one client;
// when the link ends (vlm_Shutdown, or its process died) the model is told, which ends the client's
// session and reports its disconnection. The caller's process is the link's peer.
class RuntimeEndpoint : public IPC::ServerListener {
 public:
  explicit RuntimeEndpoint(RuntimeModel& model);
  ~RuntimeEndpoint() override;
  RuntimeEndpoint(const RuntimeEndpoint&) = delete;
  RuntimeEndpoint& operator=(const RuntimeEndpoint&) = delete;

  bool Start(const IPC::ServerOptions& options);
  void Stop();

  void ClientDisconnected(uint32_t processId) override;

 private:
  struct Link {
    std::weak_ptr<IPC::ServerSession> session;
    ClientId id = 0;
    uint32_t pid = 0;
  };

  void RegisterCalls();
  // The client of the link whose call runs on this thread; client 0 when it has not connected.
  Caller CurrentCaller();
  CallResult ConnectCurrent(int64_t product, int64_t major, int64_t minor, int64_t flags);
  // A call whose arguments do not decode: reported as the caller's runtime error.
  CallResult Refuse(int64_t code, std::string text);

  RuntimeModel& model_;
  IPC::Server server_;
  // Held across Connect and the disconnect handling, so a client is never added after its link's
  // end was handled. Lock order: this, then the model's.
  std::mutex lock_;
  std::vector<Link> links_;  // guarded by lock_
  ClientId nextId_ = 1;      // guarded by lock_
};

}  // namespace Sim
