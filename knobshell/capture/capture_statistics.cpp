/*
 * Accumulates one capture's frame statistics from its event records and turns them into the
 * capture file's "Stats" object. Take reads each record through its typed view: timing records
 * feed four StatisticBlocks, compositor frames widen a frame-index range, and lost frames bump one
 * of two counters. Other types are ignored. ToJson derives the frame count from that range and
 * writes the counts, loss percentages and each block's figures.
 */
#include "knobshell/capture/capture_statistics.h"

#include <algorithm>

#include "telemetry/event_payloads.h"

namespace Knobshell {

using VLM::Telemetry::EventType;

void StatisticBlock::Take(double value) {
  min = std::min(min, value);
  max = std::max(max, value);
  sum += value;
  ++count;
}

void CaptureStatistics::Take(const VLM::Telemetry::TelemetryEvent& event) {
  switch (event.Type()) {
    case EventType::EndFrameAppTiming: {
      const VLM::Telemetry::EndFrameAppTimingEvent timing(event);
      queueAhead_.Take(timing.QueueAheadSeconds());
      // CPU render time is the span between the app's begin and end timestamps, e.g. 2.010 - 2.004
      // = 0.006 s.
      appCpuRender_.Take(timing.AppEndRenderingTime() - timing.AppBeginRenderingTime());
      appGpuRender_.Take(timing.AppGpuRenderDuration());
      break;
    }
    case EventType::BeginCompositorFrame:
      // Each compositor frame moves the upper end of the range, and the first one fixes the lower
      // end, so NumFrames counts the index span, including frames whose records never arrived:
      // first 100 and last 159 give 60.
      lastFrameIndex_ = VLM::Telemetry::BeginCompositorFrameEvent(event).CompositorFrameIndex();
      if (!framesSeen_) {
        firstFrameIndex_ = lastFrameIndex_;
        framesSeen_ = true;
      }
      break;
    case EventType::LostFrame:
      // The record's compositor flag picks which loss counter grows.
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

double CaptureStatistics::NumFrames() const {
  // Unsigned arithmetic first, as the frame counter is unsigned.
  return framesSeen_ ? static_cast<double>(lastFrameIndex_ - firstFrameIndex_ + 1) : 0.0;
}

Json::Value CaptureStatistics::ToJson() const {
  const double numFrames = NumFrames();
  Json::Value stats(Json::objectValue);
  stats["NumFrames"] = numFrames;
  stats["AppFramesLost"] = Json::UInt64(appFramesLost_);
  const auto percent = [numFrames](uint64_t lost) {
    // With 3 app frames lost out of 60, this gives 5.0.
    return numFrames == 0.0 ? 0.0 : static_cast<double>(lost) / numFrames * 100.0;
  };
  stats["AppFramesLostPercent"] = percent(appFramesLost_);
  stats["CompositorFramesLost"] = Json::UInt64(compositorFramesLost_);
  stats["CompositorFramesLostPercent"] = percent(compositorFramesLost_);
  const struct {
    const char* prefix;
    const StatisticBlock& block;
  } blocks[] = {
      {"AppCpuRenderDuration", appCpuRender_},
      {"AppGpuRenderDuration", appGpuRender_},
      {"QueueAheadSeconds", queueAhead_},
      {"CompositorCpuRenderDuration", compositorCpu_},
  };
  // Each block yields three keys, its prefix plus Avg, Min or Max, e.g. QueueAheadSecondsAvg.
  for (const auto& [prefix, block] : blocks) {
    const std::string name(prefix);
    stats[name + "Avg"] = block.Average();
    stats[name + "Min"] = block.Min();
    stats[name + "Max"] = block.Max();
  }
  return stats;
}

}  // namespace Knobshell
