#pragma once

#include <cstdint>

namespace IPC {

class OutgoingCall;

// Anything that can carry outgoing calls: the Client, or one client's session on a server.
class CallTarget {
 public:
  virtual ~CallTarget() = default;
  // Begins a call on `channel` (see OutgoingCall::Begin); kCallNotInitialized when there is no
  // transport at all.
  virtual uint8_t BeginCall(int32_t channel, OutgoingCall& call) = 0;
};

}  // namespace IPC
