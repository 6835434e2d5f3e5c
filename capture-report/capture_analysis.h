#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "capture-report/capture_event.h"
#include "capture-report/duration_histogram.h"
#include "capture-report/focus_tracker.h"
#include "capture-report/process_table.h"

namespace CaptureReport {

// The frames of one application process, attributed as FocusTracker says; known is false for
// frames of a process the capture never names.
struct ProcessFrames {
  uint64_t processId = 0;
  bool known = false;
  uint64_t frames = 0;         // EndFrameAppTiming events
  uint64_t lost = 0;           // LostFrame events of the application naming this process
  uint64_t gaps = 0;           // places where AppFrameIndex skips ahead
  uint64_t missingFrames = 0;  // frame indices skipped over
  DurationHistogram interval;  // AppEndRenderingTime to the next frame's
  DurationHistogram cpu;       // AppEndRenderingTime - AppBeginRenderingTime
  DurationHistogram gpu;       // AppGpuRenderDuration

  // The previous frame, for the interval and the gaps.
  bool hasPrevious = false;
  uint64_t previousIndex = 0;
  double previousEnd = 0;
};

struct CompositorFrames {
  uint64_t frames = 0;  // BeginCompositorFrame events
  uint64_t lost = 0;    // LostFrame events of the compositor
  uint64_t gaps = 0;
  uint64_t missingFrames = 0;
  DurationHistogram cpu;            // AtwFrameStats: composition end - begin
  DurationHistogram distortionGpu;  // EndCompositorFrame: DistortionGpuDuration

  bool hasPrevious = false;
  uint64_t previousIndex = 0;
};

// The figures of the summary, gathered in one pass over the events in file order.
class CaptureAnalysis final : public EventSink {
 public:
  bool OnEvent(const CaptureEvent& event, const char*& error) override;

  uint64_t Events() const { return events_; }
  double FirstTime() const { return firstTime_; }
  double DurationSeconds() const { return events_ == 0 ? 0.0 : lastTime_ - firstTime_; }

  uint64_t VSyncs() const { return vsyncs_; }
  // The display's frame period in seconds from the VSync events (their VSyncTime step divided by
  // the FrameIndex step, averaged); 0 when the capture holds fewer than two.
  double BudgetSeconds() const;
  // Steps from one VSync event to the next where the FrameIndex advanced but the VSyncTime did
  // not: the times go backwards or stand still.
  uint64_t VSyncTimeStalls() const { return vsyncTimeStalls_; }
  // A frame is over budget when its interval missed a vsync: longer than 1.5 periods.
  double OverBudgetLimitSeconds() const { return 1.5 * BudgetSeconds(); }
  uint64_t OverBudget(const ProcessFrames& process) const;

  // The first kMaxApplicationProcesses processes, in the order of their first frame or lost
  // frame; the frames of others are left out.
  const std::vector<ProcessFrames>& Processes() const { return processes_.Entries(); }
  const LeftOut& LeftOutEvents() const { return processes_.LeftOutEvents(); }
  const CompositorFrames& Compositor() const { return compositor_; }

 private:

  uint64_t events_ = 0;
  double firstTime_ = 0;
  double lastTime_ = 0;

  uint64_t vsyncs_ = 0;
  bool hasVSync_ = false;
  double previousVSyncTime_ = 0;
  uint64_t previousVSyncIndex_ = 0;
  double periodSum_ = 0;
  uint64_t periods_ = 0;
  uint64_t vsyncTimeStalls_ = 0;

  FocusTracker focus_;
  ProcessTable<ProcessFrames> processes_;
  CompositorFrames compositor_;
};

}  // namespace CaptureReport
