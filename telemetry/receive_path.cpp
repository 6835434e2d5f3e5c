/*
 * Drains the assembler into the ring after each read, taking packets until Next asks for more
 * bytes or reports a bad header; either result ends the drain.
 */
#include "telemetry/receive_path.h"

namespace VLM::Telemetry {

IntakeResult PushStagedPackets(PacketAssembler& staging, EventRing& ring, double now) {
  PacketAssembler::Packet packet;
  for (;;) {
    switch (staging.Next(packet)) {
      case PacketAssembler::Status::kPacket:
        ring.PushWireRecords(packet.records, packet.count, now);
        break;
      case PacketAssembler::Status::kNeedMore:
        return IntakeResult::kOk;
      case PacketAssembler::Status::kMalformed:
        return IntakeResult::kMalformed;
    }
  }
}

}  // namespace VLM::Telemetry
