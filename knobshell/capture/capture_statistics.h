#pragma once

#include <json/value.h>

#include <cstdint>
#include <limits>

#include "telemetry/telemetry_event.h"

namespace Knobshell {

// Min, max, sum and count of one timing quantity. A fresh block has min at the largest finite
// double and max at its negative, so that the first value taken replaces both; an empty block
// reports 0 for all three figures.
struct StatisticBlock {
  static constexpr double kLargest = std::numeric_limits<double>::max();

  void Take(double value);
  // sum / count, and 0 for an empty block.
  double Average() const { return count == 0 ? 0.0 : sum / static_cast<double>(count); }
  double Min() const { return count == 0 ? 0.0 : min; }
  double Max() const { return count == 0 ? 0.0 : max; }

  double min = kLargest;
  double max = -kLargest;
  double sum = 0.0;
  uint64_t count = 0;
};

// The frame statistics of one capture: the compositor's frame range, the frames lost by the
// application and by the compositor, and the application's render times, queue-ahead time and the
// compositor's CPU time. Fed every record the capture receives, in delivery order.
class CaptureStatistics {
 public:
  void Take(const VLM::Telemetry::TelemetryEvent& event);

  // The capture file's "Stats" object. A capture without frames or timings writes 0 for the
  // percentages, averages and extremes it has nothing for, so the file never holds null or
  // the largest double.
  Json::Value ToJson() const;

 private:
  double NumFrames() const;

  uint64_t firstFrameIndex_ = 0;
  uint64_t lastFrameIndex_ = 0;
  bool framesSeen_ = false;
  uint64_t appFramesLost_ = 0;
  uint64_t compositorFramesLost_ = 0;
  StatisticBlock queueAhead_;
  StatisticBlock appCpuRender_;
  StatisticBlock appGpuRender_;
  StatisticBlock compositorCpu_;
};

}  // namespace Knobshell
