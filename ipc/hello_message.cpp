/*
 * Encodes, decodes and validates the handshake record: Encode writes the fields in wire order, the
 * WithStatus variants add or read the trailing status, and Check compares a decoded record with
 * the expected ids and ring shape.
 */
#include "ipc/hello_message.h"

#include "ipc/ring_layout.h"

namespace IPC {

bool HelloMessage::Encode(MessageBuffer& buffer) const {
  bool ok = buffer.WriteString(magic) && buffer.WriteString(greeting) &&
            buffer.WriteInt64(int64_t{senderProcessId}) && buffer.WriteInt64(int64_t{receiverProcessId}) &&
            buffer.WriteInt64(channelCount) && buffer.WriteInt64(ringSize) && buffer.WriteBool(hasRings);
  if (ok && hasRings) ok = rings.Encode(buffer);
  return ok;
}

bool HelloMessage::EncodeWithStatus(MessageBuffer& buffer) const {
  return Encode(buffer) && buffer.WriteInt64(status);
}

bool HelloMessage::Decode(MessageBuffer& buffer) {
  int64_t sender = 0, receiver = 0, count = 0, size = 0;
  if (!buffer.ReadString(magic) || !buffer.ReadString(greeting) || !buffer.ReadInt64(sender) ||
      !buffer.ReadInt64(receiver) || !buffer.ReadInt64(count) || !buffer.ReadInt64(size) ||
      !buffer.ReadBool(hasRings)) {
    return false;
  }
  // Casts keep the low 32 bits, so a sender read as 4294967301 becomes 5.
  senderProcessId = static_cast<uint32_t>(sender);
  receiverProcessId = static_cast<uint32_t>(receiver);
  channelCount = static_cast<int32_t>(count);
  ringSize = static_cast<int32_t>(size);
  return !hasRings || rings.Decode(buffer);
}

bool HelloMessage::DecodeWithStatus(MessageBuffer& buffer) {
  // Reset first: a failed decode or a missing status leaves kIncompatible, and a record without a
  // status still decodes successfully.
  status = kIncompatible;
  if (!Decode(buffer)) return false;
  int64_t value = 0;
  if (buffer.ReadInt64(value)) status = value;
  return true;
}

bool HelloMessage::Check(uint32_t expectedSender, uint32_t expectedReceiver) const {
  // With rings, the description must also match the fixed shape and name the expected sender as
  // its creator.
  if (magic != kMagic || greeting.empty() || greeting != kGreeting) return false;
  if (senderProcessId != expectedSender || receiverProcessId != expectedReceiver) return false;
  if (channelCount != RingLayout::kChannelCount || ringSize != RingLayout::kRingSize) return false;
  if (!hasRings) return true;
  return rings.Valid() && rings.channelCount == RingLayout::kChannelCount &&
         rings.ringSize == RingLayout::kRingSize && rings.creatorProcessId == expectedSender;
}

}  // namespace IPC
