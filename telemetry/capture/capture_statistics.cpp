/*
 * Accumulates a capture's statistics from its events and renders them as the Stats object. Take
 * uses four event types. App timing feeds three running blocks, compositor frame begins record the
 * first and last frame index, lost frames are counted for the app or the compositor, and ATW stats
 * feed the compositor CPU block. ToObject turns the loss counts into percentages of the frames
 * seen. It then writes the average, minimum and maximum of each block, with null where a block has
 * no sample.
 */
#include "telemetry/capture/capture_statistics.h"

#include <algorithm>
#include <cmath>

#include "telemetry/event_payloads.h"

namespace VLM::Telemetry {

// Neumaier's variant of compensated summation: the error of each addition is kept, whichever of
// the two terms is the larger.
void StatisticBlock::Take(double value) {
  min = std::min(min, value);
  max = std::max(max, value);
  const double next = sum + value;
  if (std::isfinite(next)) {
    // A worked case: with sum 1e16 and value 1.0, next is 1e16 and the compensation gains (1e16 -
    // 1e16) + 1 = 1, the part the addition lost. The step is skipped when next is not finite,
    // where the difference would be NaN.
    compensation += std::fabs(sum) >= std::fabs(value) ? (sum - next) + value : (value - next) + sum;
  }
  sum = next;
  ++count;
}

std::optional<double> StatisticBlock::Average() const {
  if (count == 0) {
    return std::nullopt;
  }
  // Once sum has overflowed or turned into NaN, the compensation is ignored and that sum is the
  // result.
  const double total = std::isfinite(sum) ? sum + compensation : sum;
  const double mean = total / static_cast<double>(count);
  // Dividing rounds once more: a mean of equal values must not come out an ulp beside them.
  return std::isnan(mean) ? mean : std::clamp(mean, min, max);
}

void CaptureStatistics::Take(const TelemetryEvent& event) {
  switch (event.Type()) {
    case EventType::EndFrameAppTiming: {
      const VLM::Telemetry::EndFrameAppTimingEvent timing(event);
      queueAhead_.Take(timing.QueueAheadSeconds());
      // The CPU render time is derived as end minus begin, while the GPU time comes straight from
      // the event.
      appCpuRender_.Take(timing.AppEndRenderingTime() - timing.AppBeginRenderingTime());
      appGpuRender_.Take(timing.AppGpuRenderDuration());
      break;
    }
    case EventType::BeginCompositorFrame:
      lastFrameIndex_ = VLM::Telemetry::BeginCompositorFrameEvent(event).CompositorFrameIndex();
      // Only the first frame begin sets firstFrameIndex_; every begin moves lastFrameIndex_.
      if (!framesSeen_) {
        firstFrameIndex_ = lastFrameIndex_;
        framesSeen_ = true;
      }
      break;
    case EventType::LostFrame:
      ++(VLM::Telemetry::LostFrameEvent(event).Compositor() ? compositorFramesLost_
                                                             : appFramesLost_);
      break;
    case EventType::AtwFrameStats: {
      const VLM::Telemetry::AtwFrameStatsEvent stats(event);
      compositorCpu_.Take(stats.ActualCpuCompositionEndSec() - stats.ActualCpuCompositionBeginSec());
      break;
    }
    default:
      break;
  }
}

// A worked case: a first index of 100 and a last of 189 give 90 frames. The count covers the whole
// range, including frames whose begins were not seen.
double CaptureStatistics::NumFrames() const {
  // Unsigned arithmetic first, as the frame counter is unsigned.
  return framesSeen_ ? static_cast<double>(lastFrameIndex_ - firstFrameIndex_ + 1) : 0.0;
}

CaptureObject CaptureStatistics::ToObject() const {
  const double numFrames = NumFrames();
  CaptureObject stats;
  stats.Real("NumFrames", numFrames);
  stats.Unsigned("AppFramesLost", appFramesLost_);
  // A share of no frames is no figure, whatever was lost.
  const auto percent = [numFrames](uint64_t lost) {
    // A worked case: 3 lost out of 90 frames gives about 3.33 percent.
    return numFrames == 0.0 ? std::nullopt
                            : std::optional(static_cast<double>(lost) / numFrames * 100.0);
  };
  stats.Figure("AppFramesLostPercent", percent(appFramesLost_));
  stats.Unsigned("CompositorFramesLost", compositorFramesLost_);
  stats.Figure("CompositorFramesLostPercent", percent(compositorFramesLost_));
  // EventsLost is left out when it is zero, so the object then has one member fewer.
  if (eventsLost_ > 0) {
    stats.Unsigned("EventsLost", eventsLost_);
  }
  const struct {
    const char* average;
    const char* min;
    const char* max;
    const StatisticBlock& block;
  } blocks[] = {
      {"AppCpuRenderDurationAvg", "AppCpuRenderDurationMin", "AppCpuRenderDurationMax", appCpuRender_},
      {"AppGpuRenderDurationAvg", "AppGpuRenderDurationMin", "AppGpuRenderDurationMax", appGpuRender_},
      {"QueueAheadSecondsAvg", "QueueAheadSecondsMin", "QueueAheadSecondsMax", queueAhead_},
      {"CompositorCpuRenderDurationAvg", "CompositorCpuRenderDurationMin",
       "CompositorCpuRenderDurationMax", compositorCpu_},
  };
  // Each block adds three members, and all three are null when the block has no sample.
  for (const auto& [average, min, max, block] : blocks) {
    stats.Figure(average, block.Average());
    stats.Figure(min, block.Min());
    stats.Figure(max, block.Max());
  }
  return stats;
}

}  // namespace VLM::Telemetry
