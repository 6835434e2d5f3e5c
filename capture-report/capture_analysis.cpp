/*
 * Gathers the summary figures in one pass: OnEvent is called once per event in file order and
 * updates the time span, the VSync period average, per-process application frame statistics and
 * compositor counters. focus_.Take runs before the switch, so a frame is attributed to the focus
 * as it stands after that event. OnEvent always returns true and never sets `error`.
 */
#include "capture-report/capture_analysis.h"

#include <algorithm>

namespace CaptureReport {

namespace {

// Counts a skip ahead in a frame counter; a step back (a restarted counter) starts over.
template <typename Frames>
void StepIndex(Frames& frames, uint64_t index) {
  // With a previous index of 10 and a new one of 14, this adds one gap and 3 missing frames. An
  // equal or lower index counts nothing; callers then overwrite previousIndex, so a restarted
  // counter continues from its new value.
  if (frames.hasPrevious && index > frames.previousIndex + 1) {
    ++frames.gaps;
    frames.missingFrames += index - frames.previousIndex - 1;
  }
}

}  // namespace

double CaptureAnalysis::BudgetSeconds() const {
  return periods_ == 0 ? 0.0 : periodSum_ / static_cast<double>(periods_);
}

uint64_t CaptureAnalysis::OverBudget(const ProcessFrames& process) const {
  const double limit = OverBudgetLimitSeconds();
  // With no period known the limit is 0, and no frame is counted over budget.
  return limit > 0 ? process.interval.CountAbove(limit) : 0;
}

bool CaptureAnalysis::OnEvent(const CaptureEvent& event, const char*&) {
  if (events_ == 0) {
    firstTime_ = event.time;
    lastTime_ = event.time;
  }
  // Takes the max so that an event stamped earlier cannot shrink the span.
  lastTime_ = std::max(lastTime_, event.time);
  ++events_;
  if (focus_.Take(event)) {
    processes_.Adopt(focus_.ProcessId());  // the frames so far were this process's
  }
  switch (event.kind) {
    case EventKind::VSync:
      ++vsyncs_;
      // Per-frame period: a VSyncTime step of 0.0222 s over a FrameIndex step of 2 adds 0.0111 s.
      // A step whose index does not advance is counted as neither a period nor a stall, but it
      // still becomes the previous one.
      if (hasVSync_ && event.frameIndex > previousVSyncIndex_) {
        if (event.vsyncTime > previousVSyncTime_) {
          periodSum_ += (event.vsyncTime - previousVSyncTime_) /
                        static_cast<double>(event.frameIndex - previousVSyncIndex_);
          ++periods_;
        } else {
          ++vsyncTimeStalls_;
        }
      }
      hasVSync_ = true;
      previousVSyncTime_ = event.vsyncTime;
      previousVSyncIndex_ = event.frameIndex;
      break;
    case EventKind::EndFrameAppTiming: {
      ProcessFrames* process = processes_.Of(focus_.Known(), focus_.ProcessId(), ProcessEvent::Frame);
      // A null entry means the frame cannot be attributed, and it is skipped.
      if (process == nullptr) {
        break;
      }
      ++process->frames;
      StepIndex(*process, event.appFrameIndex);
      // A repeated or restarted index records no interval, but the CPU and GPU times below are
      // still recorded.
      if (process->hasPrevious && event.appFrameIndex > process->previousIndex) {
        process->interval.Record(event.appEndRenderingTime - process->previousEnd);
      }
      process->cpu.Record(event.appEndRenderingTime - event.appBeginRenderingTime);
      process->gpu.Record(event.appGpuRenderDuration);
      process->hasPrevious = true;
      process->previousIndex = event.appFrameIndex;
      process->previousEnd = event.appEndRenderingTime;
      break;
    }
    case EventKind::LostFrame:
      if (event.compositor) {
        ++compositor_.lost;
      } else {
        // Application lost frames go by the event's own processId, not by the focus.
        if (ProcessFrames* process = processes_.Of(true, event.processId, ProcessEvent::LostFrame)) {
          ++process->lost;
        }
      }
      break;
    case EventKind::BeginCompositorFrame:
      ++compositor_.frames;
      StepIndex(compositor_, event.compositorFrameIndex);
      compositor_.hasPrevious = true;
      compositor_.previousIndex = event.compositorFrameIndex;
      break;
    case EventKind::EndCompositorFrame:
      compositor_.distortionGpu.Record(event.distortionGpuDuration);
      break;
    case EventKind::AtwFrameStats:
      compositor_.cpu.Record(event.compositionCpuEnd - event.compositionCpuBegin);
      break;
    case EventKind::AppCompositorFocus:
    case EventKind::AppConnect:
    case EventKind::AppDisconnect:
    case EventKind::LatencyTiming:
    case EventKind::ClientConnectInfo:
      break;
  }
  return true;
}

}  // namespace CaptureReport
