#pragma once

#include <cstdint>
#include <memory>

#include "ipc/call_target.h"
#include "ipc/transport_listener.h"

namespace IPC {

class RingTransport;
class Server;

// One connected client of a Server. Its incoming calls go to the server's function table; as a
// CallTarget it carries the server's calls to this client:
//   CallProxy toClient(session, "toClient");  toClient.Invoke(0, std::tie(a, b), text);
class ServerSession : public TransportListener,
                      public CallTarget,
                      public std::enable_shared_from_this<ServerSession> {
 public:
  explicit ServerSession(Server& server);
  ~ServerSession() override;
  ServerSession(const ServerSession&) = delete;
  ServerSession& operator=(const ServerSession&) = delete;

  // The session whose call the current thread is running (inside a registered function), so a
  // function can call back the client that called it; null elsewhere.
  static std::shared_ptr<ServerSession> Current();

  uint32_t ProcessId() const { return processId_; }
  bool IsConnected() const;
  // Ends this client's link; the server forgets the session and its listener is told.
  void Disconnect();

  uint8_t BeginCall(int32_t channel, OutgoingCall& call) override;
  uint8_t IncomingCall(int32_t channel, MessageBuffer& request, MessageBuffer& reply) override;
  void Disconnected() override;

 private:
  friend class Server;

  Server& server_;
  std::shared_ptr<RingTransport> transport_;  // set before the session is shared, never replaced
  uint32_t processId_ = 0;                    // set before the session is shared
};

}  // namespace IPC
