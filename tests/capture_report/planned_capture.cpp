/*
 * Builds captures whose frame intervals, CPU and GPU times and lost-frame counts a test chooses.
 * PlannedCapture lays the processes end to end on one clock starting at 500 s. Each process gets
 * its focus event, then its frames, then its lost frames, all in order. The display's VSyncs are
 * appended after all processes, and Capture wraps the whole list.
 */
#include "tests/capture_report/planned_capture.h"

#include "tests/capture_report/capture_text.h"

namespace CaptureReportTest {

std::vector<double> Intervals(const std::vector<std::pair<size_t, double>>& runs) {
  std::vector<double> intervals;
  for (const auto& [count, ms] : runs) {
    // Appends `count` copies of `ms`; a count of zero adds nothing.
    intervals.insert(intervals.end(), count, ms);
  }
  return intervals;
}

std::string PlannedCapture(const std::vector<PlannedProcess>& processes, bool display) {
  constexpr double kStart = 500.0;
  constexpr double kPeriod = 0.010;
  std::vector<std::string> events;
  double end = kStart;
  for (const PlannedProcess& process : processes) {
    // Focus comes 1 ms after the previous process's last frame end. The new process's first frame
    // ends 1 ms after that focus.
    events.push_back(Focus(end + 0.001, process.processId));
    end += 0.002;
    // There is one frame more than there are intervals. Frame 0 ends at the current time, and each
    // later frame ends one interval after the one before. Frame indices start at 1.
    for (size_t frame = 0; frame <= process.intervalsMs.size(); ++frame) {
      if (frame > 0) {
        end += process.intervalsMs[frame - 1] / 1000.0;
      }
      // Each frame begins cpuMs before its end and is reported 0.2 ms after it.
      events.push_back(Frame(frame + 1, end - process.cpuMs / 1000.0, end, end + 0.0002, process.gpuMs / 1000.0));
    }
    for (size_t i = 0; i < process.lost; ++i) {
      // All lost frames share one time, 0.3 ms after the process's last frame end.
      events.push_back(LostFrame(end + 0.0003, process.processId));
    }
  }
  if (display) {
    // Adds VSyncs every 10 ms from 500 s up to the last frame end, with indices starting at 1000.
    // For example, a last end of 500.025 gives vsyncs at 500.00, 500.01 and 500.02.
    for (uint64_t index = 0; kStart + static_cast<double>(index) * kPeriod <= end; ++index) {
      events.push_back(VSync(kStart + static_cast<double>(index) * kPeriod, 1000 + index));
    }
  }
  return Capture(events);
}

}  // namespace CaptureReportTest
