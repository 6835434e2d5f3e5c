/*
 * Provides the process-wide capture instance and passes each batch the stream delivers to its
 * capture writer.
 */
#include "knobshell/capture/telemetry_capture.h"

namespace Knobshell {

TelemetryCapture& TelemetryCapture::Instance() {
  static TelemetryCapture capture;
  return capture;
}

void TelemetryCapture::OnEvents(const VLM::Telemetry::TelemetryEvent* const* events,
                                int32_t count) {
  writer_.Take(events, count);
}

}  // namespace Knobshell
