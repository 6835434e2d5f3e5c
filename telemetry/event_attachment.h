#pragma once

#include <cstdint>

#include "telemetry/telemetry_event.h"

namespace VLM::Telemetry {

// Records of this type may own an object attached inside one process, through the pointer-sized
// slot at payload bytes 16 to 23. On the wire the slot is always zero; the ring destroys a held
// attachment when its record is delivered, discarded by an overflow, or dropped with the ring.
inline constexpr int32_t kAttachmentEventType = 36;
inline constexpr size_t kAttachmentOffset = 16;

// Base of every attached object: the ring destroys attachments through this destructor.
class EventAttachment {
 public:
  virtual ~EventAttachment() = default;
};

static_assert(sizeof(EventAttachment*) == 8, "the attachment slot is 8 bytes");

// The record's attachment, or null (also for records of other types).
inline EventAttachment* AttachmentOf(const TelemetryEvent& event) {
  if (event.type != kAttachmentEventType) {
    return nullptr;
  }
  return ReadPayload<EventAttachment*>(event, kAttachmentOffset);
}

// Makes the record a carrier of `attachment`, which it then owns. In-process senders only.
inline void Attach(TelemetryEvent& event, EventAttachment* attachment) {
  event.type = kAttachmentEventType;
  WritePayload(event, kAttachmentOffset, attachment);
}

// Destroys the record's attachment, if any, and clears the slot so no dangling pointer stays.
inline void DestroyAttachment(TelemetryEvent& event) {
  if (EventAttachment* attachment = AttachmentOf(event)) {
    WritePayload<EventAttachment*>(event, kAttachmentOffset, nullptr);
    delete attachment;
  }
}

// A record that came from another process can carry no valid pointer: clear the slot.
inline void ClearForeignAttachment(TelemetryEvent& event) {
  if (event.type == kAttachmentEventType) {
    WritePayload<uint64_t>(event, kAttachmentOffset, 0);
  }
}

}  // namespace VLM::Telemetry
