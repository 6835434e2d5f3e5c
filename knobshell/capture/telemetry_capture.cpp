#include "knobshell/capture/telemetry_capture.h"


namespace Knobshell {

TelemetryCapture& TelemetryCapture::Instance() {
  static TelemetryCapture capture;
  return capture;
}

TelemetryCapture::~TelemetryCapture() {
  std::string discarded;
  End(discarded);
}

bool TelemetryCapture::Begin(const std::string& path) {
  if (file_.IsOpen()) {
    std::string discarded;
    End(discarded);  // leaves the earlier file a complete document
  }
  statistics_ = CaptureStatistics();
  return file_.Open(path);
}

bool TelemetryCapture::End(std::string& statistics) {
  statistics.clear();
  if (!file_.IsOpen()) {
    return true;
  }
  const Json::Value stats = statistics_.ToJson();
  statistics = file_.Format(stats);
  return file_.Finish(stats);
}

void TelemetryCapture::OnEvents(const VLM::Telemetry::TelemetryEvent* const* events,
                                int32_t count) {
  bool written = false;
  for (int32_t index = 0; index < count; ++index) {
    const VLM::Telemetry::TelemetryEvent& event = *events[index];
    statistics_.Take(event);
    written = file_.AppendRecord(event) || written;
  }
  if (written) {
    file_.Flush();  // the file shows the capture so far, and keeps it if the shell is killed
  }
}

}  // namespace Knobshell
