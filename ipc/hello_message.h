#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ipc/message_buffer.h"
#include "ipc/ring_set_description.h"

namespace IPC {

// The handshake record; request and response have the same shape, the response adds a status.
// Wire order: magic, greeting, sender id, receiver id, channel count, ring size, has rings,
// the ring set (only when has rings), status (response only). Numbers travel as 64-bit integers
// and are cut back to their field's 32 bits when decoded.
struct HelloMessage {
  static constexpr std::string_view kMagic = "VelmorIPC002\r\n";
  static constexpr std::string_view kGreeting = "Hello";
  // Response statuses; any other value means the versions are incompatible.
  static constexpr int64_t kAccepted = 0;
  static constexpr int64_t kDifferentUser = 1;
  static constexpr int64_t kIncompatible = 2;
  static constexpr int64_t kInternalFailure = 3;

  std::string magic = std::string(kMagic);
  std::string greeting = std::string(kGreeting);
  uint32_t senderProcessId = 0;
  uint32_t receiverProcessId = 0;
  int32_t channelCount = 0;
  int32_t ringSize = 0;
  bool hasRings = false;
  RingSetDescription rings;
  int64_t status = kIncompatible;

  bool Encode(MessageBuffer& buffer) const;
  bool EncodeWithStatus(MessageBuffer& buffer) const;
  bool Decode(MessageBuffer& buffer);
  // As Decode, then the status; the status stays kIncompatible when it cannot be read.
  bool DecodeWithStatus(MessageBuffer& buffer);
  // Magic, greeting, the two ids, 3 channels of 0x40000 bytes, and, with rings, a valid ring set
  // of that same shape created by the sender.
  bool Check(uint32_t expectedSender, uint32_t expectedReceiver) const;
};

}  // namespace IPC
