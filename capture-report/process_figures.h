#pragma once

// The figures the summary gives per application process, in one table that the summary, `check`
// and `compare` all read. A figure is named by its path in `summary --json` ("lost",
// "frameIntervalMs.p99") and measured in that document's unit, so a budget and the summary never
// disagree.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "capture-report/capture_analysis.h"

namespace CaptureReport {

// A count of the process's frames, e.g. "lost".
struct ProcessCount {
  const char* name;
  uint64_t (*value)(const CaptureAnalysis& analysis, const ProcessFrames& process);
  bool needsDisplay;  // counted only when the display's frame period is known
  bool budget;        // `check` takes a budget on it
  bool gated;         // `compare --max-regression` gates it
};

// A duration of each frame, summarised by the statistics below, e.g. "frameIntervalMs".
struct ProcessQuantity {
  const char* name;
  const char* label;  // the summary table's row
  DurationHistogram ProcessFrames::*histogram;
  bool gated;  // its percentiles are gated by `compare --max-regression`
};

struct Statistic {
  const char* name;
  double fraction;  // of the values at or below it; the largest value for "max"
  bool percentile;
};

std::span<const ProcessCount> ProcessCounts();
std::span<const ProcessQuantity> ProcessQuantities();
std::span<const Statistic> Statistics();

// The statistic of a histogram, in milliseconds (0 when it is empty, as the summary prints it).
double StatisticMs(const DurationHistogram& histogram, const Statistic& statistic);

// One figure: a count, or a statistic of a quantity.
class ProcessFigure {
 public:
  // The figure at `path`, e.g. "frameIntervalMs.p99"; nothing for a path the summary lacks.
  static std::optional<ProcessFigure> Find(std::string_view path);
  // Every figure, in the summary's order.
  static std::span<const ProcessFigure> All();

  const std::string& Path() const { return path_; }
  bool IsCount() const { return count_ != nullptr; }
  const char* UnitSuffix() const { return IsCount() ? "" : " ms"; }
  bool TakesBudget() const;
  bool Gated() const;

  // The figure for `process`; nothing when it was not measured: a statistic of no values, or
  // frames over budget with the display's frame period unknown.
  std::optional<double> Value(const CaptureAnalysis& analysis, const ProcessFrames& process) const;
  // Why Value gives nothing, as "no frame interval" or "the display's frame period is unknown".
  std::string NotMeasured() const;
  // "11.985 ms", "2": the value as the summary's table prints it, with the unit.
  std::string Format(double value) const;

 private:
  std::string path_;
  const ProcessCount* count_ = nullptr;
  const ProcessQuantity* quantity_ = nullptr;
  const Statistic* statistic_ = nullptr;
};

// "application 2 (process 4242)", "application 1 (no focus event in the capture)": the name
// `check` and `compare` give the `index`-th process of the summary (from 0). The capture names a
// process only by its id, which changes from run to run; its place in the summary does not.
std::string ProcessName(size_t index, const ProcessFrames& process);

}  // namespace CaptureReport
