/*
 * Builds a fixed list of telemetry records with the capture-records helpers and writes them to a
 * file through Knobshell's capture code. Times are given in milliseconds after kStart and
 * converted to seconds. Frame and Composition fill the timing structs that the record builders
 * take. WriteSmallCapture hands over pointers into its own vector, which stays alive until End
 * returns.
 */
#include "tests/capture_report/small_capture.h"

#include <vector>

#include "knobshell/capture/telemetry_capture.h"
#include "tests/knobshell/capture_records.h"

namespace CaptureReportTest {

namespace {

namespace T = VLM::Telemetry;
using namespace KnobshellTest;

// The application frame `index` of the process in focus, ending `endMs` after the start.
T::TelemetryEvent Frame(uint32_t index, double endMs, double cpuMs, double gpuMs) {
  // Worked example: Frame(1, 10, 2, 1.0) ends at 10.010 s, begins at 10.008 s and has a GPU
  // duration of 0.001 s.
  const double end = kStart + endMs / 1000.0;
  AppTiming timing;
  timing.frameIndex = index;
  timing.begin = end - cpuMs / 1000.0;
  timing.end = end;
  timing.gpuDuration = gpuMs / 1000.0;
  timing.renderImu = timing.begin;
  timing.visibleMidpoint = end + 0.02;
  timing.renderCount = 1;
  return EndFrameAppTiming(end + 0.0005, timing);
}

T::TelemetryEvent Composition(double atMs, double cpuMs) {
  const double begin = kStart + atMs / 1000.0;
  AtwStats stats;
  stats.cpuBegin = begin;
  stats.cpuEnd = begin + cpuMs / 1000.0;
  // Composition(10.5, 0.7) gives CPU work from 10.0105 s to 10.0112 s, and the record is built
  // with that CPU end.
  return AtwFrameStats(stats.cpuEnd, stats);
}

std::vector<T::TelemetryEvent> Records() {
  const auto at = [](double ms) { return kStart + ms / 1000.0; };
  std::vector<T::TelemetryEvent> r;
  r.push_back(VSync(at(0), at(0), 0, at(0)));
  r.push_back(BeginCompositorFrame(at(0.5), 0, 1));
  r.push_back(Composition(0.5, 0.5));
  r.push_back(EndCompositorFrame(at(1.5), at(10), at(1.4), 0.0012));
  r.push_back(Frame(7, 0.8, 0.5, 0.25));  // before any focus event
  // This focus event at +1 ms follows frame 7's record, so frame 7 has no known process, while
  // frames 1 to 6 below belong to process 100.
  r.push_back(ProcessRecord(T::EventType::AppCompositorFocus, at(1), 100));
  r.push_back(VSync(at(10), at(10), 1, at(10)));
  r.push_back(BeginCompositorFrame(at(10.5), 1, 1));
  r.push_back(Frame(1, 10, 2, 1.0));
  r.push_back(Composition(10.5, 0.7));
  r.push_back(EndCompositorFrame(at(11.5), at(20), at(11.4), 0.0012));
  r.push_back(VSync(at(20), at(20), 2, at(20)));
  r.push_back(BeginCompositorFrame(at(20.5), 2, 1));
  r.push_back(Frame(2, 20, 3, 1.5));
  r.push_back(Frame(3, 32, 4, 2.0));
  // The VSync index jumps from 2 to 4, which is the compositor's one gap, with frame 3 missing.
  r.push_back(VSync(at(40), at(40), 4, at(40)));
  r.push_back(BeginCompositorFrame(at(40.5), 4, 1));
  r.push_back(LostFrame(at(40.6), 1, 0));
  r.push_back(Frame(4, 40, 1, 0.5));
  // Frame 6 follows frame 4 after 20 ms. This is the application's gap with one frame missing and
  // its only interval over budget.
  r.push_back(Frame(6, 60, 5, 3.0));
  // From here on, frames belong to process 200, so their indices start again at 1.
  r.push_back(ProcessRecord(T::EventType::AppCompositorFocus, at(65), 200));
  r.push_back(Frame(1, 70, 2, 1.0));
  r.push_back(LostFrame(at(75), 0, 200));
  r.push_back(Frame(2, 81, 2, 1.0));
  r.push_back(Frame(3, 90, 2, 1.0));
  // At +95 ms this is the latest record time, which sets the 95 ms span the capture is expected to
  // cover.
  r.push_back(VSync(at(95), at(90), 9, at(90)));
  return r;
}

}  // namespace

bool WriteSmallCapture(const std::string& path) {
  Knobshell::TelemetryCapture capture;
  if (!capture.Begin(path)) {
    return false;
  }
  const std::vector<T::TelemetryEvent> records = Records();
  std::vector<const T::TelemetryEvent*> pointers;
  for (const T::TelemetryEvent& record : records) {
    pointers.push_back(&record);
  }
  // The count is narrowed to int32_t; the list holds 26 records.
  capture.OnEvents(pointers.data(), static_cast<int32_t>(pointers.size()));
  std::string statistics;
  // The result says only whether the file was finished; the statistics text is not checked.
  return capture.End(statistics);
}

}  // namespace CaptureReportTest
