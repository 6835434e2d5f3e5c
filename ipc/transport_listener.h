#pragma once

#include <cstdint>

namespace IPC {

class MessageBuffer;

// What a RingTransport tells its owner (the Client, or a server's session). Both operations run
// on the transport's dispatcher threads.
class TransportListener {
 public:
  virtual ~TransportListener() = default;
  // One call from the peer on `channel`. `reply` has no data for a call that wants no reply.
  // Returns a CallError code (kCallSuccess on success); a non-zero code replaces whatever the reply held.
  virtual uint8_t IncomingCall(int32_t channel, MessageBuffer& request, MessageBuffer& reply) = 0;
  // The link ended; told exactly once per transport, on the transport's disconnect work item.
  virtual void Disconnected() = 0;
};

}  // namespace IPC
