#pragma once

#include "telemetry/event_records.h"
#include "telemetry/telemetry_event.h"

namespace Sim {

// The records the stand-in runtime publishes, written by the stream's own writers.
namespace Records = VLM::Telemetry::Records;

// Where the simulated runtime sends its realtime events: the event publisher in the service, a
// recording sink in the tests. Publish never blocks on a consumer.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void Publish(const VLM::Telemetry::TelemetryEvent& record) = 0;
};

}  // namespace Sim
