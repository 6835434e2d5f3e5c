#pragma once

#include <cstdint>

#include "telemetry/telemetry_event.h"

namespace Knobshell {

// Receives the realtime events of a running stream, a batch at a time in delivery order. Called on
// the stream's consumer thread with the listener list locked; the records are valid only during
// the call, so a listener copies what it keeps.
class EventListener {
 public:
  virtual ~EventListener() = default;
  virtual void OnEvents(const VLM::Telemetry::TelemetryEvent* const* events, int32_t count) = 0;
};

}  // namespace Knobshell
