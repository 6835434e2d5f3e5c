#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "telemetry/capture/capture_object.h"
#include "telemetry/telemetry_event.h"

namespace VLM::Telemetry {

// Min, max, sum and count of one timing quantity. A fresh block has min at the largest finite
// double and max at its negative, so that the first value taken replaces both; an empty block has
// no figures at all.
struct StatisticBlock {
  static constexpr double kLargest = std::numeric_limits<double>::max();

  void Take(double value);
  // The mean of the values taken, none for an empty block. The sum carries its rounding error
  // along (compensated summation), so a capture of days keeps the mean of its first minutes'
  // precision; and a mean is never outside the values it is the mean of.
  std::optional<double> Average() const;
  std::optional<double> Min() const { return count == 0 ? std::nullopt : std::optional(min); }
  std::optional<double> Max() const { return count == 0 ? std::nullopt : std::optional(max); }

  double min = kLargest;
  double max = -kLargest;
  double sum = 0.0;
  double compensation = 0.0;  // what the additions to `sum` have rounded away
  uint64_t count = 0;
};

// The frame statistics of one capture: the compositor's frame range, the frames lost by the
// application and by the compositor, and the application's render times, queue-ahead time and the
// compositor's CPU time. Fed every record the capture receives, in delivery order.
class CaptureStatistics {
 public:
  void Take(const TelemetryEvent& event);
  // Events the stream dropped before the capture could take them.
  void SetEventsLost(uint64_t lost) { eventsLost_ = lost; }

  // The capture file's "Stats" object. A figure without a sample to stand on (the averages and
  // extremes of a block that took nothing, the percentages of a capture without frames) is null,
  // so that it cannot be taken for a measured 0. "EventsLost" is there only when events were lost.
  CaptureObject ToObject() const;

 private:
  double NumFrames() const;

  uint64_t firstFrameIndex_ = 0;
  uint64_t lastFrameIndex_ = 0;
  bool framesSeen_ = false;
  uint64_t appFramesLost_ = 0;
  uint64_t compositorFramesLost_ = 0;
  uint64_t eventsLost_ = 0;
  StatisticBlock queueAhead_;
  StatisticBlock appCpuRender_;
  StatisticBlock appGpuRender_;
  StatisticBlock compositorCpu_;
};

}  // namespace VLM::Telemetry
