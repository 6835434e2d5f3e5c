#pragma once

#include <cstdint>
#include <string>

#include "telemetry/capture/capture_file.h"
#include "telemetry/capture/capture_statistics.h"
#include "telemetry/telemetry_event.h"

namespace VLM::Telemetry {

// A capture of the realtime event stream into a JSON file with frame statistics: Begin opens the
// file with fresh statistics, every batch taken is counted and its frame-timing and application
// events written, End adds the "Stats" object and closes the file.
//
// Not thread-safe: one thread at a time (its owner serialises Begin, Take and End).
class CaptureWriter {
 public:
  CaptureWriter() = default;
  // Finishes a capture still open, so its file is a complete document.
  ~CaptureWriter();
  CaptureWriter(const CaptureWriter&) = delete;
  CaptureWriter& operator=(const CaptureWriter&) = delete;

  // Starts capturing into `path` (created or truncated). A capture still open is finished first.
  // False when the file cannot be opened (Failure says why); nothing is captured then.
  bool Begin(const std::string& path);
  bool IsOpen() const { return file_.IsOpen(); }
  const std::string& Path() const { return file_.Path(); }
  // Why the file could not be opened or written in full, in words; empty while nothing failed.
  const std::string& Failure() const { return file_.Failure(); }

  // The events lost before the capture could take them, for its statistics.
  void RecordEventsLost(uint64_t lost) { statistics_.SetEventsLost(lost); }

  // Counts a batch and writes its events, then hands the file what was written, so the file shows
  // the capture so far and keeps it if the process is killed.
  void Take(const TelemetryEvent* const* events, int32_t count);

  // Finishes the open capture: "Stats" written, file closed. `statistics` receives the "Stats"
  // object as written (empty when no capture was open). False when the file could not be written
  // completely.
  bool End(std::string& statistics);

 private:
  CaptureStatistics statistics_;
  CaptureFile file_;
};

}  // namespace VLM::Telemetry
