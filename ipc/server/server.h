#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "ipc/protocol.h"
#include "ipc/server/server_listener.h"
#include "ipc/server/server_options.h"
#include "ipc/server/server_session.h"
#include "platform/ipc/endpoint_socket.h"
#include "platform/ipc/event.h"

namespace IPC {

// An IPC server: listens on one endpoint, accepts any number of clients (each handshake on a
// thread of its own), answers their calls from its function table (Protocol) and can call
// functions on each of them through its ServerSession.
//
//   IPC::Server server(&listener);
//   server.RegisterFunction(IPC::MakeDeserializer("SetDbgMode", [] { return int64_t{0}; }));
//   server.Listen("VodariZede48213");
//
// Thread-safe. Sessions are destroyed on the server's own thread, never on their transport's.
class Server : public Protocol {
 public:
  explicit Server(ServerListener* listener = nullptr);
  ~Server() override;
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Starts listening; false when the endpoint is taken or the server already listens.
  bool Listen(std::string_view endpointName, const ServerOptions& options = {});
  // Stops accepting and ends every client's link (each disconnect is reported). Idempotent.
  void Stop();

  std::vector<std::shared_ptr<ServerSession>> Sessions() const;
  std::shared_ptr<ServerSession> FindSession(uint32_t processId) const;

 private:
  friend class ServerSession;
  struct Handshake {
    std::thread thread;
    // Set by the handshake thread as its last step, read by the accept thread to join it.
    std::atomic<bool> done{false};
  };

  void AcceptLoop();
  void RunHandshake(Platform::EndpointSocket socket, Handshake* self);
  void SessionEnded(ServerSession* session);
  void ReapEnded(bool joinAllHandshakes);

  ServerListener* listener_;
  ServerOptions options_;
  Platform::EndpointSocket endpoint_;
  Platform::Event stop_;  // manual-reset: wakes the accept loop and held-back handshakes for good
  Platform::Event reap_;  // auto-reset: a session ended and waits to be destroyed
  std::thread acceptThread_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<ServerSession>> sessions_;  // guarded by mutex_
  std::vector<std::shared_ptr<ServerSession>> ended_;     // guarded by mutex_
  std::list<Handshake> handshakes_;                       // touched by the accept thread and Stop only
  bool stopping_ = false;                                 // guarded by mutex_
};

}  // namespace IPC
