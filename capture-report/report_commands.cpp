/*
 * Dispatches the program's commands: help and version first, then the parsed command line.
 * summary, check and compare write straight to `out`; trace and plot go through a ReportOutput.
 * trace streams the capture into a TraceExport as it is read, while plot reads the file twice:
 * first into a CaptureAnalysis, then into a FramePlot that needs the analysis's totals. A failure
 * prints one line on `err` and returns kBadInput; a command line that is not understood returns
 * kUsage.
 */
#include "capture-report/report_commands.h"

#include <cerrno>
#include <string>

#include "capture-report/capture_analysis.h"
#include "capture-report/capture_reader.h"
#include "capture-report/command_line.h"
#include "capture-report/frame_plot.h"
#include "capture-report/gate_commands.h"
#include "capture-report/report_output.h"
#include "capture-report/summary_report.h"
#include "capture-report/trace_export.h"
#include "version/project_version.h"

namespace CaptureReport {

namespace {

int ReadFailed(FILE* err, const std::string& path, const ReadError& error) {
  std::fprintf(err, "capture-report: %s\n", FormatReadError(path, error).c_str());
  return kBadInput;
}

int OutputFailed(FILE* err, const std::string& path, const std::string& problem) {
  std::fprintf(err, "capture-report: %s: cannot write: %s\n", path.c_str(), problem.c_str());
  return kBadInput;
}

int Summary(const CommandLine& line, FILE* out, FILE* err) {
  CaptureAnalysis analysis;
  ReadError error;
  if (!ReadCapture(line.captures[0], analysis, error)) {
    return ReadFailed(err, line.captures[0], error);
  }
  const std::string text =
      line.json ? SummaryJson(line.captures[0], analysis) : SummaryText(line.captures[0], analysis);
  std::fputs(text.c_str(), out);
  return kDone;
}

int Trace(const CommandLine& line, ReportOutput& output, FILE* err) {
  std::string problem;
  // Opened before reading, because TraceExport writes while events arrive; a failed read returns
  // with the output uncommitted, and ReportOutput's destructor removes its partial file.
  FILE* file = output.Open(problem);
  if (file == nullptr) {
    return OutputFailed(err, output.Name(), problem);
  }
  TraceExport trace(file);
  ReadError error;
  if (!ReadCapture(line.captures[0], trace, error)) {
    return ReadFailed(err, line.captures[0], error);
  }
  // Finish runs before Commit, so the trace's last writes are made and any error from them reaches
  // Commit through WriteError.
  trace.Finish();
  if (!output.Commit(trace.WriteError(), problem)) {
    return OutputFailed(err, output.Name(), problem);
  }
  return kDone;
}

int Plot(const CommandLine& line, ReportOutput& output, FILE* err) {
  CaptureAnalysis analysis;
  ReadError error;
  if (!ReadCapture(line.captures[0], analysis, error)) {
    return ReadFailed(err, line.captures[0], error);
  }
  // The capture's path is the chart's title.
  FramePlot plot(analysis, line.captures[0]);
  if (!ReadCapture(line.captures[0], plot, error)) {
    return ReadFailed(err, line.captures[0], error);  // the file changed between the passes
  }
  std::string problem;
  // Opened only after both passes succeed, so a capture that cannot be read leaves no partial file
  // behind.
  FILE* file = output.Open(problem);
  if (file == nullptr) {
    return OutputFailed(err, output.Name(), problem);
  }
  const std::string svg = plot.Svg();
  // A short write hands its errno to Commit; should errno be 0, Commit's flush can still see the
  // stream's error flag and report EIO.
  const int writeError = std::fwrite(svg.data(), 1, svg.size(), file) == svg.size() ? 0 : errno;
  if (!output.Commit(writeError, problem)) {
    return OutputFailed(err, output.Name(), problem);
  }
  return kDone;
}

}  // namespace

int RunCaptureReport(const std::vector<std::string>& arguments, FILE* out, FILE* err) {
  // Help and version are recognised only as the first argument.
  if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "help")) {
    std::fputs(FullUsage().c_str(), out);
    return kDone;
  }
  if (!arguments.empty() && arguments[0] == "--version") {
    std::fprintf(out, "capture-report %s\n", VLM::kProjectVersion);
    return kDone;
  }
  CommandLine line;
  std::string problem;
  if (!ParseCommandLine(arguments, line, problem)) {
    std::fprintf(err, "capture-report: %s\n%s", problem.c_str(),
                 UsageOf(arguments.empty() ? "" : arguments[0]).c_str());
    return kUsage;
  }
  // The gate commands are dispatched before the output is set up, since none of the three writes
  // to a ReportOutput.
  if (line.command == "summary") {
    return Summary(line, out, err);
  }
  if (line.command == "check") {
    return CheckCommand(line, out, err);
  }
  if (line.command == "compare") {
    return CompareCommand(line, out, err);
  }
  ReportOutput output(line.output, out);
  // Refused before the capture is read or anything is opened, and treated as a usage error.
  if (output.LeadsTo(line.captures[0])) {
    std::fprintf(err, "capture-report: the output %s is the capture file %s itself\n%s",
                 output.Name().c_str(), line.captures[0].c_str(), UsageOf(line.command).c_str());
    return kUsage;
  }
  if (line.command == "trace") {
    return Trace(line, output, err);
  }
  // Any other command that ParseCommandLine accepted reaches plot.
  return Plot(line, output, err);
}

}  // namespace CaptureReport
