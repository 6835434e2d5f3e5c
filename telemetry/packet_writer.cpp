/*
 * Builds one wire packet at the end of a byte vector: grows it by the packet's size, then writes
 * the total length and count as native 64-bit values, then the records.
 */
#include "telemetry/packet_writer.h"

#include <cstdint>
#include <cstring>

#include "telemetry/stream_constants.h"

namespace VLM::Telemetry {

void AppendPacket(std::span<const TelemetryEvent> records, std::vector<unsigned char>& out) {
  const uint64_t count = records.size();
  const uint64_t total = kPacketHeaderSize + kRecordSize * count;
  const size_t at = out.size();
  out.resize(at + static_cast<size_t>(total));
  std::memcpy(out.data() + at, &total, sizeof total);
  std::memcpy(out.data() + at + 8, &count, sizeof count);
  // An empty span's data pointer, which may be null, never reaches memcpy.
  if (count > 0) {
    std::memcpy(out.data() + at + kPacketHeaderSize, records.data(), kRecordSize * count);
  }
}

}  // namespace VLM::Telemetry
