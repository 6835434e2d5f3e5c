#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "ipc/call_target.h"
#include "ipc/client_listener.h"
#include "ipc/connect_params.h"
#include "ipc/protocol.h"
#include "ipc/transport_listener.h"

namespace IPC {

class RingTransport;

// A program's connection to an IPC server: connects (building a fresh transport every time),
// carries outgoing calls (through CallProxy), answers the server's calls from its own function
// table and tells its listener when the link ends. Hold it by shared ownership.
//
// Thread-safe. Lock order: connect lock, then transport lock. The listener is called on a
// library thread; it may call Connect, but must not drop the last reference to the client there.
class Client : public TransportListener, public Protocol, public CallTarget {
 public:
  explicit Client(ClientListener* listener);
  ~Client() override;
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Returns a connection result (kConnected … kAccessFailure, connection_result.h); the previous
  // transport is shut down first.
  int32_t Connect(const ConnectParams& params);
  // Ends the current link; returns whether the client was connected. The listener is told once.
  bool Disconnect();
  // False from the moment the link is known to have ended (a call that timed out or met a
  // corrupt ring ends it at once; the link-closed notice follows on another thread).
  bool IsConnected() const;
  uint32_t PeerProcessId() const;
  // True when this side created the rings of the last connection.
  bool Creator() const;
  // Replies the server sent unasked on the current link (dropped when a call began).
  uint64_t UnsolicitedReplies() const;

  // CallTarget: kCallNotInitialized before the first connect, else see OutgoingCall::Begin.
  uint8_t BeginCall(int32_t channel, OutgoingCall& call) override;

  // TransportListener
  uint8_t IncomingCall(int32_t channel, MessageBuffer& request, MessageBuffer& reply) override;
  void Disconnected() override;

 protected:
  // Tests: runs inside Connect once the new link is up and the flag is set, before Connect looks
  // whether the link ended meanwhile; a link that ends here must not be left marked connected.
  virtual void LinkUpForTest() {}

 private:
  std::shared_ptr<RingTransport> TakeTransport();

  ClientListener* listener_;
  mutable std::mutex transportLock_;
  std::shared_ptr<RingTransport> transport_;  // guarded by transportLock_
  std::mutex connectLock_;
  uint32_t peerPid_ = 0;                      // guarded by transportLock_
  bool creator_ = false;                      // guarded by transportLock_
  // Set by Connect (caller thread), cleared by Disconnect or the transport's notification thread;
  // a lone flag, so acquire/release is enough.
  std::atomic<bool> connected_{false};
};

}  // namespace IPC
