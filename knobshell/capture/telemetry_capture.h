#pragma once

#include <cstdint>
#include <string>

#include "knobshell/capture/event_listener.h"
#include "telemetry/capture/capture_writer.h"

namespace Knobshell {

// Knobshell's capture of the realtime event stream: the stream's listener that hands every batch
// to a capture writer (telemetry/capture), which keeps the file and its frame statistics.
//
// Threads: OnEvents runs on the stream's consumer thread with the listener list locked; Begin and
// End run on the main thread (or, for a signal during a capture, on the signal watcher, the two
// serialised by the telemetry commands' lock) only while no consumer thread can call OnEvents (the
// capture is not registered, or the stream is stopped), so the file and the statistics have one
// user at a time.
class TelemetryCapture final : public EventListener {
 public:
  // The process-wide capture, made on first use and finished when the process ends.
  static TelemetryCapture& Instance();

  TelemetryCapture() = default;
  TelemetryCapture(const TelemetryCapture&) = delete;
  TelemetryCapture& operator=(const TelemetryCapture&) = delete;

  // See CaptureWriter: a capture still open is finished when the capture is destroyed.
  bool Begin(const std::string& path) { return writer_.Begin(path); }
  bool IsOpen() const { return writer_.IsOpen(); }
  const std::string& Path() const { return writer_.Path(); }
  const std::string& Failure() const { return writer_.Failure(); }
  void RecordEventsLost(uint64_t lost) { writer_.RecordEventsLost(lost); }
  bool End(std::string& statistics) { return writer_.End(statistics); }

  void OnEvents(const VLM::Telemetry::TelemetryEvent* const* events, int32_t count) override;

 private:
  VLM::Telemetry::CaptureWriter writer_;
};

}  // namespace Knobshell
