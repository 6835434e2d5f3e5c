// capture-report's reader on arbitrary bytes: every input is either read whole or refused with a
// message and a position inside the input; the summary, the timeline, the chart, the budget check
// and the comparison are built from whatever events it hands over, without a crash.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "capture-report/budget_check.h"
#include "capture-report/capture_analysis.h"
#include "capture-report/capture_comparison.h"
#include "capture-report/capture_reader.h"
#include "capture-report/frame_plot.h"
#include "capture-report/summary_report.h"
#include "capture-report/trace_export.h"

namespace {

// Both sinks at once, so one pass feeds the analysis and the timeline.
class Both final : public CaptureReport::EventSink {
 public:
  Both(CaptureReport::EventSink& a, CaptureReport::EventSink& b) : a_(a), b_(b) {}
  bool OnEvent(const CaptureReport::CaptureEvent& event, const char*& error) override {
    return a_.OnEvent(event, error) && b_.OnEvent(event, error);
  }

 private:
  CaptureReport::EventSink& a_;
  CaptureReport::EventSink& b_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  CaptureReport::CaptureAnalysis analysis;
  FILE* sink = std::fopen("/dev/null", "w");
  if (sink == nullptr) {
    return 0;
  }
  CaptureReport::TraceExport trace(sink);
  Both both(analysis, trace);
  CaptureReport::ReadError error;
  if (!CaptureReport::ReadCaptureText(text, size, both, error)) {
    if (error.message.empty() || error.line == 0) {
      std::abort();  // every refusal says why and where
    }
    // The position lies within the input: no more lines than line feeds plus one.
    uint64_t lines = 1;
    for (size_t i = 0; i < size; ++i) {
      lines += data[i] == '\n';
    }
    if (error.line > lines) {
      std::abort();
    }
  } else {
    trace.Finish();
    CaptureReport::SummaryText("fuzz.json", analysis);
    CaptureReport::SummaryJson("fuzz.json", analysis);
    CaptureReport::FramePlot plot(analysis, "fuzz.json");
    CaptureReport::ReadCaptureText(text, size, plot, error);
    plot.Svg();
    // A budget on every figure that takes one, and the capture compared with itself and with
    // nothing, through a gate: whatever figures the events gave.
    std::vector<CaptureReport::Budget> budgets;
    for (const CaptureReport::ProcessFigure& figure : CaptureReport::ProcessFigure::All()) {
      CaptureReport::Budget budget;
      std::string problem;
      if (figure.TakesBudget() && CaptureReport::ParseBudget(figure.Path() + "=1", budget, problem)) {
        budgets.push_back(budget);
      }
    }
    for (const CaptureReport::BudgetResult& result : CaptureReport::CheckBudgets(analysis, budgets, std::nullopt)) {
      result.Line();
    }
    const CaptureReport::CaptureAnalysis empty;
    for (const CaptureReport::CaptureAnalysis* other : {&std::as_const(analysis), &empty}) {
      const CaptureReport::Comparison comparison = CaptureReport::Compare(*other, analysis, 5.0);
      if (other == &analysis && comparison.GateMissed()) {
        std::abort();  // nothing grows against itself
      }
      CaptureReport::ComparisonText("base.json", *other, "fuzz.json", analysis, comparison);
      CaptureReport::ComparisonJson("base.json", *other, "fuzz.json", analysis, comparison);
    }
  }
  std::fclose(sink);
  return 0;
}
