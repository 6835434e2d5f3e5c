#pragma once

#include <cstdint>

#include "ipc/hello_message.h"

namespace IPC {

// How a server answers handshakes. The defaults are those of a well-behaved server; the other
// settings let tests produce every outcome a client must handle.
struct ServerOptions {
  enum class RingOffer {
    WhenClientDoesNot,  // use the client's rings, or create them when it offered none
    Always,             // create rings even when the client offered its own (both offer)
    Never,              // never create rings (neither offers when the client did not)
  };
  enum class Reply {
    Normal,
    Empty,    // a zero-byte packet
    TooLong,  // a packet longer than the client's 512-byte buffer
    Never,    // keep the endpoint open and never answer
  };

  RingOffer ringOffer = RingOffer::WhenClientDoesNot;
  Reply reply = Reply::Normal;
  // Status sent in place of "accepted" when not 0 (the rings are then not kept).
  int64_t forcedStatus = HelloMessage::kAccepted;
  // Channel count announced in the reply (a client accepts only 3).
  int32_t announcedChannels = 3;
  // Refuse clients of another user (status "different user").
  bool requireSameUser = true;
};

}  // namespace IPC
