#pragma once

// Captures whose figures a test knows beforehand: each application process gets the compositor's
// focus in turn and renders frames at chosen intervals, on a 100 Hz display (VSync every 10 ms,
// so an interval over 15 ms missed a vsync). Choose intervals the summary gives exactly: below
// 2.048 ms any whole microsecond; above, the middle of a bucket (e.g. 9.100, 10.004, 11.004,
// 12.004, 16.004 ms).

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace CaptureReportTest {

struct PlannedProcess {
  uint64_t processId = 0;
  std::vector<double> intervalsMs;  // from one frame's end to the next: one frame more than these
  double cpuMs = 1.5;
  double gpuMs = 1.25;
  size_t lost = 0;  // lost frames naming the process
};

// `count` intervals of `ms` each, for each pair, in order: Intervals({{50, 10.004}, {1, 16.004}}).
std::vector<double> Intervals(const std::vector<std::pair<size_t, double>>& runs);

// The capture of the processes one after another, with the display's VSyncs over the whole of it
// (none when `display` is false: its frame period is then unknown).
std::string PlannedCapture(const std::vector<PlannedProcess>& processes, bool display = true);

}  // namespace CaptureReportTest
