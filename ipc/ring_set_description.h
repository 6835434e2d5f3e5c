#pragma once

#include <cstdint>
#include <span>

#include "ipc/message_buffer.h"

namespace IPC {

// The data-written and space-freed events of one ring, as handle values.
struct RingEventPair {
  uint64_t dataWritten = 0;
  uint64_t spaceFreed = 0;
};

// What the side that created the rings tells the other. A handle value is the index of its
// descriptor among those sent beside the handshake packet (Windows: the handle's value in the
// receiving process, NameHandles), in encoding order (per channel A data-written, A space-freed,
// B …, D space-freed; then the mapping, then the link event).
// Tables, indexed by channel, from the creator's point of view:
//   A incoming calls (the receiver writes calls), B incoming replies (the receiver writes replies),
//   C outgoing calls (the receiver reads calls), D outgoing replies (the receiver reads replies).
struct RingSetDescription {
  static constexpr int kMaxChannels = 3;

  int32_t channelCount = 0;
  int32_t ringSize = 0;
  uint32_t creatorProcessId = 0;
  RingEventPair incomingCalls[kMaxChannels];    // A
  RingEventPair incomingReplies[kMaxChannels];  // B
  RingEventPair outgoingCalls[kMaxChannels];    // C
  RingEventPair outgoingReplies[kMaxChannels];  // D
  uint64_t mapping = 0;
  uint64_t linkEvent = 0;

  // Creator id, count, size, then the channelCount channels' eight handles, mapping, link event;
  // every number 64-bit. Fails for a description that would not decode.
  bool Encode(MessageBuffer& buffer) const;
  // Fails unless the count is 1 to 3, the size 256 to 0x100000 and the creator id non-zero.
  bool Decode(MessageBuffer& buffer);
  bool Valid() const;
  // Handles in encoding order: 8 per channel, then the mapping and the link event.
  int32_t HandleCount() const { return channelCount * 8 + 2; }
  // Replaces each handle value v (an index into what is handed over) with names[v], the value
  // that names it to the peer (the same index on Linux; the peer's handle value on Windows).
  // False, nothing changed, when a value has no name.
  bool NameHandles(std::span<const uint64_t> names);
};

}  // namespace IPC
