/*
 * Holds the static tables of per-process figures: counts, duration quantities and their
 * statistics. From them it builds the flat list that budgets and comparisons look up by path.
 * All() lists the counts first, then crosses each quantity with each statistic, giving paths such
 * as "cpuMs.p90". A ProcessFigure only points into these static tables, so its pointers stay valid
 * for the whole run.
 */
#include "capture-report/process_figures.h"

#include <cstdio>
#include <vector>

namespace CaptureReport {

namespace {

// Fields: name, value, needsDisplay, budget, gated. Only "overBudget" needs the display's frame
// period, only "overBudget" and "lost" take a budget, and only "lost" is gated.
const ProcessCount kCounts[] = {
    {"frames", [](const CaptureAnalysis&, const ProcessFrames& p) { return p.frames; }, false, false, false},
    {"overBudget", [](const CaptureAnalysis& a, const ProcessFrames& p) { return a.OverBudget(p); }, true, true,
     false},
    {"lost", [](const CaptureAnalysis&, const ProcessFrames& p) { return p.lost; }, false, true, true},
    {"gaps", [](const CaptureAnalysis&, const ProcessFrames& p) { return p.gaps; }, false, false, false},
    {"missingFrames", [](const CaptureAnalysis&, const ProcessFrames& p) { return p.missingFrames; }, false, false,
     false},
};

// Only the frame interval's percentiles are gated; the CPU and GPU times are not.
const ProcessQuantity kQuantities[] = {
    {"frameIntervalMs", "frame interval", &ProcessFrames::interval, true},
    {"cpuMs", "CPU time", &ProcessFrames::cpu, false},
    {"gpuMs", "GPU time", &ProcessFrames::gpu, false},
};

// "max" carries 1.0, but StatisticMs reads it through MaxMs, and Gated excludes it because it is
// no percentile.
const Statistic kStatistics[] = {
    {"p50", 0.50, true},
    {"p90", 0.90, true},
    {"p99", 0.99, true},
    {"max", 1.0, false},
};

}  // namespace

std::span<const ProcessCount> ProcessCounts() { return kCounts; }
std::span<const ProcessQuantity> ProcessQuantities() { return kQuantities; }
std::span<const Statistic> Statistics() { return kStatistics; }

double StatisticMs(const DurationHistogram& histogram, const Statistic& statistic) {
  return statistic.percentile ? histogram.PercentileMs(statistic.fraction) : histogram.MaxMs();
}

std::span<const ProcessFigure> ProcessFigure::All() {
  // Built once, on the first call: 5 counts plus 3 quantities times 4 statistics gives 17 figures.
  static const std::vector<ProcessFigure> figures = [] {
    std::vector<ProcessFigure> all;
    for (const ProcessCount& count : kCounts) {
      ProcessFigure figure;
      figure.path_ = count.name;
      figure.count_ = &count;
      all.push_back(figure);
    }
    for (const ProcessQuantity& quantity : kQuantities) {
      for (const Statistic& statistic : kStatistics) {
        ProcessFigure figure;
        figure.path_ = std::string(quantity.name) + "." + statistic.name;
        figure.quantity_ = &quantity;
        figure.statistic_ = &statistic;
        all.push_back(figure);
      }
    }
    return all;
  }();
  return figures;
}

std::optional<ProcessFigure> ProcessFigure::Find(std::string_view path) {
  for (const ProcessFigure& figure : All()) {
    // A linear search for the exact path, so the spelling and case must match the summary's.
    if (figure.path_ == path) {
      return figure;
    }
  }
  return std::nullopt;
}

bool ProcessFigure::TakesBudget() const { return IsCount() ? count_->budget : true; }

bool ProcessFigure::Gated() const {
  // frameIntervalMs.p99 is gated; frameIntervalMs.max and every cpuMs or gpuMs figure are not.
  return IsCount() ? count_->gated : quantity_->gated && statistic_->percentile;
}

std::optional<double> ProcessFigure::Value(const CaptureAnalysis& analysis,
                                           const ProcessFrames& process) const {
  if (IsCount()) {
    // Written as !(x > 0), so a period of 0, a negative one or NaN all count as unknown.
    if (count_->needsDisplay && !(analysis.BudgetSeconds() > 0)) {
      return std::nullopt;
    }
    return static_cast<double>(count_->value(analysis, process));
  }
  // The member pointer picks this quantity's histogram out of the process.
  const DurationHistogram& histogram = process.*(quantity_->histogram);
  // An empty histogram gives no value here, where StatisticMs would give the summary's 0.
  if (histogram.Count() == 0) {
    return std::nullopt;
  }
  return StatisticMs(histogram, *statistic_);
}

std::string ProcessFigure::NotMeasured() const {
  if (IsCount()) {
    // A count goes unmeasured only through needsDisplay, so this is its only reason.
    return "the display's frame period is unknown";
  }
  return std::string("no ") + quantity_->label;
}

std::string ProcessFigure::Format(double value) const {
  char text[64];
  if (IsCount()) {
    // A count prints without decimals, "2"; a duration prints to the microsecond, 11.98541 giving
    // "11.985 ms".
    std::snprintf(text, sizeof text, "%.0f", value);
  } else {
    std::snprintf(text, sizeof text, "%.3f ms", value);
  }
  return text;
}

std::string ProcessName(size_t index, const ProcessFrames& process) {
  const std::string name = "application " + std::to_string(index + 1);
  if (!process.known) {
    return name + " (no focus event in the capture)";
  }
  return name + " (process " + std::to_string(process.processId) + ")";
}

}  // namespace CaptureReport
