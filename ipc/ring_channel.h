#pragma once

#include <mutex>

#include "ipc/ring_reader.h"
#include "ipc/ring_writer.h"
#include "platform/ipc/adaptive_spin.h"

namespace IPC {

// The four rings of one channel as this side sees them. A writer's lock serialises whole
// messages: the call lock is held by an outgoing call from begin until its reply is released,
// the reply lock while an incoming call runs and its reply is written.
struct RingChannel {
  RingWriter outgoingCalls;
  std::mutex callLock;
  RingWriter outgoingReplies;
  std::mutex replyLock;
  RingReader incomingCalls;    // read only by this channel's dispatcher callback
  RingReader incomingReplies;  // read only by the caller holding callLock
  Platform::AdaptiveSpin replySpin;  // before a wait for a reply: the caller holding callLock
  Platform::AdaptiveSpin callSpin;   // before a wait for calls: this channel's dispatcher callback
};

}  // namespace IPC
