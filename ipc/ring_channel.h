#pragma once

#include <mutex>

#include "ipc/ring_reader.h"
#include "ipc/ring_writer.h"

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
};

}  // namespace IPC
