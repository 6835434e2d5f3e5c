#include "capture-report/capture_analysis.h"

#include <algorithm>

namespace CaptureReport {

namespace {

// Counts a skip ahead in a frame counter; a step back (a restarted counter) starts over.
template <typename Frames>
void StepIndex(Frames& frames, uint64_t index) {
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
  return limit > 0 ? process.interval.CountAbove(limit) : 0;
}

ProcessFrames* CaptureAnalysis::Process(bool known, uint64_t processId, const char*& error) {
  for (ProcessFrames& process : processes_) {
    if (process.known == known && (!known || process.processId == processId)) {
      return &process;
    }
  }
  if (processes_.size() == kMaxProcesses) {
    error = "frames of more than 64 application processes";
    return nullptr;
  }
  ProcessFrames& added = processes_.emplace_back();
  added.known = known;
  added.processId = known ? processId : 0;
  return &added;
}

bool CaptureAnalysis::OnEvent(const CaptureEvent& event, const char*& error) {
  if (events_ == 0) {
    firstTime_ = event.time;
    lastTime_ = event.time;
  }
  lastTime_ = std::max(lastTime_, event.time);
  ++events_;
  if (focus_.Take(event)) {
    // The frames so far were this process's: the unknown entry becomes its own.
    for (ProcessFrames& process : processes_) {
      if (!process.known) {
        process.known = true;
        process.processId = focus_.ProcessId();
      }
    }
  }
  switch (event.kind) {
    case EventKind::VSync:
      ++vsyncs_;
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
      ProcessFrames* process = Process(focus_.Known(), focus_.ProcessId(), error);
      if (process == nullptr) {
        return false;
      }
      ++process->frames;
      StepIndex(*process, event.appFrameIndex);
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
        ProcessFrames* process = Process(true, event.processId, error);
        if (process == nullptr) {
          return false;
        }
        ++process->lost;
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
