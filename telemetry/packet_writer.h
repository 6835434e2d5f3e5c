#pragma once

#include <span>
#include <vector>

#include "telemetry/telemetry_event.h"

namespace VLM::Telemetry {

// The sending side of the wire format: appends one packet (16-byte header, then the records back
// to back) to `out`. The service sends at most kRecordsPerPacketSent records per packet; a reader
// refuses packets of more than the staging buffer holds.
//
//   std::vector<unsigned char> bytes;
//   AppendPacket(records, bytes);  socket.SendAll(bytes.data(), bytes.size());
void AppendPacket(std::span<const TelemetryEvent> records, std::vector<unsigned char>& out);

}  // namespace VLM::Telemetry
