/*
 * Builds telemetry records and their stream bytes for the client tests. Each record is numbered by
 * a uint64 sequence in its first payload bytes, which SequenceOf reads back after a trip through
 * the stream. NumberedRecords makes evenly timed runs of them. EncodePackets groups records into
 * packets through AppendPacket, and PacketHeader lays out a bare 16-byte header so a test can
 * write packets by hand.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "telemetry/packet_writer.h"
#include "telemetry/telemetry_event.h"

namespace VLM::Telemetry::Testing {

// A record of a type nobody reads, numbered through its first payload field.
inline constexpr int32_t kPlainType = 1;

inline TelemetryEvent MakeRecord(double time, uint64_t sequence, int32_t type = kPlainType) {
  TelemetryEvent e{};
  e.type = type;
  e.time = time;
  // The sequence fills payload bytes 0–7, and every other payload byte stays zero.
  WritePayload(e, 0, sequence);
  return e;
}

inline uint64_t SequenceOf(const TelemetryEvent& e) { return ReadPayload<uint64_t>(e, 0); }

// Records numbered first, first + 1, ... with times start, start + step, ...
inline std::vector<TelemetryEvent> NumberedRecords(size_t count, double start, double step,
                                                   uint64_t first = 0) {
  std::vector<TelemetryEvent> records;
  for (size_t i = 0; i < count; ++i) {
    // Each time is start + step × i rather than a running sum, so rounding does not build up.
    // Start 1 with step 0.5 gives 1, 1.5, 2, and so on.
    records.push_back(MakeRecord(start + step * static_cast<double>(i), first + i));
  }
  return records;
}

inline std::vector<unsigned char> EncodePackets(std::span<const TelemetryEvent> records,
                                                size_t perPacket = 64) {
  std::vector<unsigned char> bytes;
  // The records are split into chunks of perPacket, with a shorter last one. For example, 130
  // records at 64 per packet give packets of 64, 64 and 2. An empty span gives no bytes.
  for (size_t at = 0; at < records.size(); at += perPacket) {
    AppendPacket(records.subspan(at, std::min(perPacket, records.size() - at)), bytes);
  }
  return bytes;
}

inline std::vector<unsigned char> PacketHeader(uint64_t totalLength, uint64_t recordCount) {
  std::vector<unsigned char> bytes(16);
  // Both values are copied as 8 raw bytes in host byte order, the first at 0 and the second at 8.
  std::copy_n(reinterpret_cast<const unsigned char*>(&totalLength), 8, bytes.begin());
  std::copy_n(reinterpret_cast<const unsigned char*>(&recordCount), 8, bytes.begin() + 8);
  return bytes;
}

}  // namespace VLM::Telemetry::Testing
