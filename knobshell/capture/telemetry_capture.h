#pragma once

#include <cstdint>
#include <string>

#include "knobshell/capture/capture_file.h"
#include "knobshell/capture/capture_statistics.h"
#include "knobshell/capture/event_listener.h"

namespace Knobshell {

// A capture of the realtime event stream into a JSON file with frame statistics: Begin opens the
// file with fresh statistics, every batch the stream delivers is counted and its frame-timing and
// application events written, End adds the "Stats" object and closes the file.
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
  // Finishes a capture still open, so its file is a complete document.
  ~TelemetryCapture() override;
  TelemetryCapture(const TelemetryCapture&) = delete;
  TelemetryCapture& operator=(const TelemetryCapture&) = delete;

  // Starts capturing into `path` (created or truncated). A capture still open is finished first.
  // False when the file cannot be opened (Failure says why); nothing is captured then.
  bool Begin(const std::string& path);
  bool IsOpen() const { return file_.IsOpen(); }
  const std::string& Path() const { return file_.Path(); }
  // Why the file could not be opened or written in full, in words; empty while nothing failed.
  const std::string& Failure() const { return file_.Failure(); }

  // The events the stream lost during the capture, for its statistics.
  void RecordEventsLost(uint64_t lost) { statistics_.SetEventsLost(lost); }

  // Finishes the open capture: "Stats" written, file closed. `statistics` receives the "Stats"
  // object as written (empty when no capture was open). False when the file could not be written
  // completely.
  bool End(std::string& statistics);

  void OnEvents(const VLM::Telemetry::TelemetryEvent* const* events, int32_t count) override;

 private:
  CaptureStatistics statistics_;
  CaptureFile file_;
};

}  // namespace Knobshell
