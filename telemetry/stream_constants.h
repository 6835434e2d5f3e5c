#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "telemetry/telemetry_event.h"

namespace VLM::Telemetry {

// Where the runtime service publishes the realtime event stream (127.0.0.1).
inline constexpr uint16_t kServerPort = 31482;

// How long a consumer's WaitForEvents waits when fewer than kReadyThreshold events are released.
inline constexpr std::chrono::milliseconds kKnobshellConsumerWait{100};
inline constexpr std::chrono::milliseconds kCertifierConsumerWait{500};

// Ring slots; one always stays free, so at most kRingCapacity - 1 events are held.
inline constexpr uint32_t kRingCapacity = 2200;
// Events are held until they are this many seconds old, so late arrivals can be put in order.
inline constexpr double kOrderingWindow = 0.15;
// More records than this waiting for their window make the ring release the oldest of them early:
// under a flood the ordering window shortens, and the other half of the ring is room for released
// records the consumer has yet to take, so delivery levels off at what the consumer can take
// instead of the ring overflowing with records nobody may take yet.
inline constexpr uint32_t kPressureMark = (kRingCapacity - 1) / 2;
// Released events that wake the consumer before its wait ends.
inline constexpr uint32_t kReadyThreshold = 20;
inline constexpr int32_t kMaxBatch = 64;
inline constexpr int32_t kMaxBatchesPerDispatch = 35;

// Wire packet: 8-byte total length, 8-byte record count, then the records.
inline constexpr size_t kPacketHeaderSize = 16;
// The service sends at most this many records per packet.
inline constexpr size_t kRecordsPerPacketSent = 64;
// The largest record count a header may claim.
inline constexpr uint64_t kMaxRecordsPerPacket = 9999;
// Two of the largest packets the service sends.
inline constexpr size_t kStagingCapacity = 2 * (kPacketHeaderSize + kRecordsPerPacketSent * kRecordSize);
static_assert(kStagingCapacity == 14368);

inline constexpr int32_t kReceiveBufferMinimum = 32768;
inline constexpr int32_t kReadinessPollMs = 2000;
// The longest a connect to the service's event socket may take; a listener that never takes the
// connection is then as good as none.
inline constexpr int32_t kConnectTimeoutMs = 3000;

}  // namespace VLM::Telemetry
