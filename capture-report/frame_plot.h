#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capture-report/capture_analysis.h"
#include "capture-report/capture_event.h"
#include "capture-report/focus_tracker.h"
#include "capture-report/process_table.h"

namespace CaptureReport {

// The frame-time chart: frame interval (ms) over the capture's time, one polyline per application
// process, the display's budget, each process's p50 and p99 as dashed lines, frames that missed a
// vsync marked with a dot (its tooltip names the frame and its interval) and lost frames with a
// tick at the bottom; a self-contained SVG.
//
// It needs the whole capture's figures for its scales, so it is the second pass over the events
// after `analysis` has seen them all. Each process keeps the smallest and largest interval per
// pixel column, so memory does not grow with the capture.
class FramePlot final : public EventSink {
 public:
  static constexpr int kWidth = 1200;
  static constexpr int kHeight = 520;

  FramePlot(const CaptureAnalysis& analysis, std::string title);

  bool OnEvent(const CaptureEvent& event, const char*& error) override;
  std::string Svg() const;

 private:
  struct Column {
    float low = 0;
    float high = 0;
    bool any = false;
    bool missed = false;  // an interval over the budget's limit
    bool lost = false;
    // The frames that missed a vsync here, for the mark's tooltip: how many, and the longest.
    uint32_t missedFrames = 0;
    float missedMs = 0;
    uint64_t missedIndex = 0;
  };
  struct Series {
    bool known = false;  // the key, as the analysis had it at this point of its pass
    uint64_t processId = 0;
    std::vector<Column> columns;
    bool hasPrevious = false;
    uint64_t previousIndex = 0;
    double previousEnd = 0;
  };

  int ColumnOf(double time) const;
  double X(int column) const;
  double Y(double ms) const;
  Series* SeriesOf(bool known, uint64_t processId, ProcessEvent event);

  const CaptureAnalysis& analysis_;
  std::string title_;
  double yMaxMs_ = 0;
  double yStepMs_ = 0;
  // One per analysis_.Processes(), in the same order: this pass meets the processes as the
  // analysis's did, and keeps as many (more only when the file changed between the passes: those
  // are not drawn).
  ProcessTable<Series> series_;
  FocusTracker focus_;
};

}  // namespace CaptureReport
