#pragma once

// `compare`: the figures of two captures (BASE, the last good build's, and NEW) side by side per
// application process, with the change in value and in percent; with a largest allowed
// regression, a gate on the percentiles of the frame interval and the lost frames.
//
// The capture names a process only by its id, which changes from run to run, so processes are
// matched by their name in `check` and `compare`: their place in the summary ("application 1" is
// the first in each capture).

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "capture-report/capture_analysis.h"
#include "capture-report/process_figures.h"

namespace CaptureReport {

struct FigureChange {
  const ProcessFigure* figure = nullptr;
  std::optional<double> base;
  std::optional<double> now;
  std::optional<double> change;   // now - base, when both were measured
  std::optional<double> percent;  // of base; none when base is 0 and now is not
  bool regressed = false;         // by more than the gate allows (gated figures, with a gate)
};

struct ProcessChange {
  size_t index = 0;  // its place in the summaries, from 0
  const ProcessFrames* base = nullptr;  // null: only in NEW
  const ProcessFrames* now = nullptr;   // null: only in BASE
  std::vector<FigureChange> figures;    // every figure, in the summary's order
};

struct Comparison {
  std::vector<ProcessChange> processes;
  std::optional<double> maxRegressionPercent;  // the gate, when one is set
  size_t gated = 0;      // the gate's checks: each gated figure, a process in one capture as one
  size_t regressed = 0;  // of those, the figures that grew by more and the processes in one capture
  bool GateMissed() const { return regressed > 0; }
};

// Reads --max-regression PERCENT: a decimal number of at least 0. False with the reason.
bool ParseMaxRegression(const std::string& text, double& percent, std::string& problem);

Comparison Compare(const CaptureAnalysis& base, const CaptureAnalysis& now,
                   std::optional<double> maxRegressionPercent);

// The comparison as tables, one per process, then the gate's lines when there is a gate.
std::string ComparisonText(const std::string& basePath, const CaptureAnalysis& base, const std::string& newPath,
                           const CaptureAnalysis& now, const Comparison& comparison);

// The same as one JSON object.
std::string ComparisonJson(const std::string& basePath, const CaptureAnalysis& base, const std::string& newPath,
                           const CaptureAnalysis& now, const Comparison& comparison);

}  // namespace CaptureReport
