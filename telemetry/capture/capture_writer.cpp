/*
 * Drives one capture at a time. Begin resets the statistics and opens the file. Take gives each
 * event first to the statistics and then to the file, and flushes once per batch. End turns the
 * statistics into the closing "Stats" object.
 */
#include "telemetry/capture/capture_writer.h"

namespace VLM::Telemetry {

CaptureWriter::~CaptureWriter() {
  std::string discarded;
  End(discarded);
}

bool CaptureWriter::Begin(const std::string& path) {
  if (file_.IsOpen()) {
    std::string discarded;
    End(discarded);  // leaves the earlier file a complete document
  }
  statistics_ = CaptureStatistics();
  return file_.Open(path);
}

bool CaptureWriter::End(std::string& statistics) {
  statistics.clear();
  if (!file_.IsOpen()) {
    return true;
  }
  const CaptureObject stats = statistics_.ToObject();
  statistics = stats.ToText();
  return file_.Finish(stats);
}

void CaptureWriter::Take(const TelemetryEvent* const* events, int32_t count) {
  bool written = false;
  for (int32_t index = 0; index < count; ++index) {
    const TelemetryEvent& event = *events[index];
    statistics_.Take(event);
    // The append sits before `||` so it runs for every event, and a single flush then covers the
    // whole batch.
    written = file_.AppendRecord(event) || written;
  }
  if (written) {
    file_.Flush();
  }
}

}  // namespace VLM::Telemetry
