#pragma once

#include "telemetry/event_ring.h"
#include "telemetry/packet_assembler.h"

namespace VLM::Telemetry {

enum class IntakeResult {
  kOk,         // every complete packet was stored; a partial one may wait for more bytes
  kMalformed,  // an invalid header is staged: the stream cannot go on
};

// The step the receive thread runs after each read: stores every complete packet staged in
// `staging` into `ring`, records in order, with `now` as their arrival time. Records come from
// another process, so their attachment slots are cleared (PushWireRecords).
IntakeResult PushStagedPackets(PacketAssembler& staging, EventRing& ring, double now);

}  // namespace VLM::Telemetry
