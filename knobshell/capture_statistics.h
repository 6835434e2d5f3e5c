#pragma once

#include <json/value.h>

#include <cstdint>
#include <limits>

#include "telemetry/telemetry_event.h"

namespace Knobshell {

// Min, max, sum and count of one timing quantity. A fresh block has min at the largest finite
// double and max at its negative, so an empty block reports those.
struct StatisticBlock {
  static constexpr double kLargest = std::numeric_limits<double>::max();

  void Take(double value);
  // sum / count; 0/0 (not a number) for an empty block, written as the JSON writer writes it.
  double Average() const { return sum / static_cast<double>(count); }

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

  // The capture file's "Stats" object. The percentages and averages divide without a zero check:
  // a capture without frames or timings shows what the JSON writer makes of 0/0.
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
