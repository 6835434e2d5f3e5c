#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace VLM::Telemetry {

// The event types the programs read. Records of other types pass through the stream untouched.
enum class EventType : int32_t {
  VSync = 4,
  AppCompositorFocus = 5,
  AppConnect = 6,
  AppDisconnect = 7,
  LatencyTiming = 9,
  EndFrameAppTiming = 10,
  RuntimeError = 11,
  BeginCompositorFrame = 13,
  EndCompositorFrame = 14,
  LostFrame = 15,
  AtwFrameStats = 16,
  ClientConnectInfo = 17,
  SessionCreated = 26,
  SessionDestroyed = 27,
  FrameSubmitted = 33,
  EngineIdentification = 34,
  DisplayConnectionStatus = 37,
  SessionStatusReturned = 38,
  RecenterFlagCleared = 39,
  RenderDescriptionQueried = 40,
  SwapChainCommitted = 41,
  LayerRenderPose = 42,
  SubmittedLayers = 43,
  PropertyAccess = 44,
};

// One realtime event: the same 112 bytes on the wire and in the client's ring. The payload is laid
// out per type (event_payloads.h reads it); `time` is in seconds on the shared monotonic clock,
// where 0 means the sender left the record unstamped.
struct TelemetryEvent {
  static constexpr size_t kPayloadSize = 100;
  // Type value of an empty ring slot.
  static constexpr int32_t kNoType = -1;

  unsigned char payload[kPayloadSize];
  int32_t type;
  double time;

  EventType Type() const { return static_cast<EventType>(type); }
  bool Is(EventType t) const { return type == static_cast<int32_t>(t); }
};

// The wire layout is fixed: other processes write these bytes.
static_assert(std::endian::native == std::endian::little, "records are little-endian on the wire");
static_assert(sizeof(TelemetryEvent) == 112);
static_assert(offsetof(TelemetryEvent, payload) == 0);
static_assert(offsetof(TelemetryEvent, type) == 100);
static_assert(offsetof(TelemetryEvent, time) == 104);
static_assert(alignof(TelemetryEvent) == 8);
static_assert(std::is_trivially_copyable_v<TelemetryEvent> && std::is_standard_layout_v<TelemetryEvent>);

inline constexpr size_t kRecordSize = sizeof(TelemetryEvent);

// Reads a plain value at a payload offset; an offset that would leave the payload reads zero.
template <typename T>
T ReadPayload(const TelemetryEvent& event, size_t offset) {
  static_assert(std::is_trivially_copyable_v<T>);
  T value{};
  if (offset <= TelemetryEvent::kPayloadSize && sizeof(T) <= TelemetryEvent::kPayloadSize - offset) {
    std::memcpy(&value, event.payload + offset, sizeof(T));
  }
  return value;
}

// Writes a plain value at a payload offset (for senders and tests); false when it would not fit.
template <typename T>
bool WritePayload(TelemetryEvent& event, size_t offset, const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (offset > TelemetryEvent::kPayloadSize || sizeof(T) > TelemetryEvent::kPayloadSize - offset) {
    return false;
  }
  std::memcpy(event.payload + offset, &value, sizeof(T));
  return true;
}

// The client process id that most types carry first in their payload.
inline uint64_t ProcessIdOf(const TelemetryEvent& event) { return ReadPayload<uint64_t>(event, 0); }

}  // namespace VLM::Telemetry
