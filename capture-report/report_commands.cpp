#include "capture-report/report_commands.h"

#include <cerrno>
#include <string>

#include "capture-report/capture_analysis.h"
#include "capture-report/capture_reader.h"
#include "capture-report/frame_plot.h"
#include "capture-report/report_output.h"
#include "capture-report/summary_report.h"
#include "capture-report/trace_export.h"
#include "version/project_version.h"

namespace CaptureReport {

namespace {

constexpr int kDone = 0;
constexpr int kBadInput = 1;
constexpr int kUsage = 2;

const char kUsageText[] =
    "usage: capture-report summary CAPTURE.json [--json]\n"
    "       capture-report trace CAPTURE.json -o TRACE.json\n"
    "       capture-report plot CAPTURE.json -o PLOT.svg\n"
    "\n"
    "  summary  frame counts, frame interval and CPU/GPU time percentiles (ms), frames over the\n"
    "           display's budget, lost frames and gaps, compositor timings\n"
    "  trace    a timeline in Trace Event Format for the Perfetto UI or chrome://tracing\n"
    "  plot     a frame-time chart as a self-contained SVG\n";

struct CommandLine {
  std::string command;
  std::string capture;
  std::string output;
  bool json = false;
};

// False with the reason in `problem` for a line that does not fit the usage.
bool ParseCommandLine(const std::vector<std::string>& arguments, CommandLine& line,
                      std::string& problem) {
  if (arguments.empty()) {
    problem = "no command given";
    return false;
  }
  line.command = arguments[0];
  if (line.command != "summary" && line.command != "trace" && line.command != "plot") {
    problem = "unknown command \"" + line.command + "\"";
    return false;
  }
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--json" && line.command == "summary") {
      line.json = true;
    } else if ((argument == "-o" || argument == "--output") && line.command != "summary") {
      if (i + 1 == arguments.size()) {
        problem = argument + " needs a file name";
        return false;
      }
      line.output = arguments[++i];
    } else if (argument.size() > 1 && argument[0] == '-') {
      problem = "unknown option \"" + argument + "\" for " + line.command;
      return false;
    } else if (line.capture.empty()) {
      line.capture = argument;
    } else {
      problem = "more than one capture file given";
      return false;
    }
  }
  if (line.capture.empty()) {
    problem = "no capture file given";
    return false;
  }
  if (line.command != "summary" && line.output.empty()) {
    problem = line.command + " needs an output file: -o FILE";
    return false;
  }
  return true;
}

int ReadFailed(FILE* err, const std::string& path, const ReadError& error) {
  std::fprintf(err, "capture-report: %s\n", FormatReadError(path, error).c_str());
  return kBadInput;
}

// An output that leads to the capture file itself (the same name, a link, another path to it)
// would destroy the capture: it is refused before anything is opened.
bool OutputIsTheCapture(const CommandLine& line, const ReportOutput& output) {
  Platform::FileStatus capture;
  Platform::FileStatus target;
  return Platform::IdentifyPath(line.capture, capture) && output.Identify(target) &&
         capture.SameFile(target);
}

int OutputFailed(FILE* err, const std::string& path, const std::string& problem) {
  std::fprintf(err, "capture-report: %s: cannot write: %s\n", path.c_str(), problem.c_str());
  return kBadInput;
}

int Summary(const CommandLine& line, FILE* out, FILE* err) {
  CaptureAnalysis analysis;
  ReadError error;
  if (!ReadCapture(line.capture, analysis, error)) {
    return ReadFailed(err, line.capture, error);
  }
  const std::string text =
      line.json ? SummaryJson(line.capture, analysis) : SummaryText(line.capture, analysis);
  std::fputs(text.c_str(), out);
  return kDone;
}

int Trace(const CommandLine& line, ReportOutput& output, FILE* err) {
  std::string problem;
  FILE* file = output.Open(problem);
  if (file == nullptr) {
    return OutputFailed(err, output.Name(), problem);
  }
  TraceExport trace(file);
  ReadError error;
  if (!ReadCapture(line.capture, trace, error)) {
    return ReadFailed(err, line.capture, error);
  }
  trace.Finish();
  if (!output.Commit(trace.WriteError(), problem)) {
    return OutputFailed(err, output.Name(), problem);
  }
  return kDone;
}

int Plot(const CommandLine& line, ReportOutput& output, FILE* err) {
  CaptureAnalysis analysis;
  ReadError error;
  if (!ReadCapture(line.capture, analysis, error)) {
    return ReadFailed(err, line.capture, error);
  }
  FramePlot plot(analysis, line.capture);
  if (!ReadCapture(line.capture, plot, error)) {
    return ReadFailed(err, line.capture, error);  // the file changed between the passes
  }
  std::string problem;
  FILE* file = output.Open(problem);
  if (file == nullptr) {
    return OutputFailed(err, output.Name(), problem);
  }
  const std::string svg = plot.Svg();
  const int writeError = std::fwrite(svg.data(), 1, svg.size(), file) == svg.size() ? 0 : errno;
  if (!output.Commit(writeError, problem)) {
    return OutputFailed(err, output.Name(), problem);
  }
  return kDone;
}

}  // namespace

int RunCaptureReport(const std::vector<std::string>& arguments, FILE* out, FILE* err) {
  if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "help")) {
    std::fputs(kUsageText, out);
    return kDone;
  }
  if (!arguments.empty() && arguments[0] == "--version") {
    std::fprintf(out, "capture-report %s\n", VLM::kProjectVersion);
    return kDone;
  }
  CommandLine line;
  std::string problem;
  if (!ParseCommandLine(arguments, line, problem)) {
    std::fprintf(err, "capture-report: %s\n%s", problem.c_str(), kUsageText);
    return kUsage;
  }
  if (line.command == "summary") {
    return Summary(line, out, err);
  }
  ReportOutput output(line.output, out);
  if (OutputIsTheCapture(line, output)) {
    std::fprintf(err, "capture-report: the output %s is the capture file %s itself\n%s",
                 output.Name().c_str(), line.capture.c_str(), kUsageText);
    return kUsage;
  }
  if (line.command == "trace") {
    return Trace(line, output, err);
  }
  return Plot(line, output, err);
}

}  // namespace CaptureReport
