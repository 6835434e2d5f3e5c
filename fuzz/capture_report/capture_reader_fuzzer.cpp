// capture-report's reader on arbitrary bytes: every input is either read whole or refused with a
// message and a position inside the input; the summary, the timeline and the chart are built from
// whatever events it hands over, without a crash.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "capture-report/capture_analysis.h"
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
  }
  std::fclose(sink);
  return 0;
}
