/*
 * Bounds-checked text reading and the layer accessors of SubmittedLayersEvent, which keep every
 * read inside the fixed payload.
 */
#include "telemetry/event_payloads.h"

#include <algorithm>
#include <cstring>

namespace VLM::Telemetry {

std::string_view PayloadText(const TelemetryEvent& event, size_t offset, size_t capacity) {
  if (offset >= TelemetryEvent::kPayloadSize) {
    return {};
  }
  const size_t room = std::min(capacity, TelemetryEvent::kPayloadSize - offset);
  const auto* begin = reinterpret_cast<const char*>(event.payload + offset);
  const void* nul = std::memchr(begin, '\0', room);
  // Without a NUL inside the room, the text fills its whole field: a 20-byte name with no
  // terminator comes back as all 20 bytes.
  const size_t length = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - begin) : room;
  return {begin, length};
}

int32_t SubmittedLayersEvent::StoredLayerCount() const {
  return std::clamp(LayerCount(), int32_t{0}, kMaxLayers);
}

std::optional<uint8_t> SubmittedLayersEvent::LayerFlags(int32_t index) const {
  if (index < 0 || index >= StoredLayerCount()) {
    return std::nullopt;
  }
  // Layer i's type byte is at kLayersAt + 2i and its flags byte follows it, so layer 3's flags are
  // at 12 + 7 = 19.
  return At<uint8_t>(kLayersAt + 1 + 2 * static_cast<size_t>(index));
}

}  // namespace VLM::Telemetry
