#include "capture-report/report_commands.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "capture-report/capture_analysis.h"
#include "capture-report/capture_reader.h"
#include "capture-report/frame_plot.h"
#include "capture-report/summary_report.h"
#include "capture-report/trace_export.h"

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

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

// The output goes to a file beside the target, renamed over it once complete, so a bad capture
// or a full disk never leaves a half-written trace or plot in its place.
class OutputFile {
 public:
  explicit OutputFile(std::string path) : path_(std::move(path)), partial_(path_ + ".partial") {}
  ~OutputFile() {
    if (file_) {
      file_.reset();
      std::remove(partial_.c_str());
    }
  }
  FILE* Open() {
    file_.reset(std::fopen(partial_.c_str(), "wb"));
    return file_.get();
  }
  // False with errno's text in `problem` when the file could not be completed.
  bool Commit(std::string& problem) {
    const bool written = std::fflush(file_.get()) == 0 && !std::ferror(file_.get());
    const int error = errno;
    const bool closed = std::fclose(file_.release()) == 0;
    if (!written || !closed) {
      problem = std::strerror(written ? errno : error);
      std::remove(partial_.c_str());
      return false;
    }
    if (std::rename(partial_.c_str(), path_.c_str()) != 0) {
      problem = std::strerror(errno);
      std::remove(partial_.c_str());
      return false;
    }
    return true;
  }
  const std::string& PartialPath() const { return partial_; }

 private:
  std::string path_;
  std::string partial_;
  std::unique_ptr<FILE, FileCloser> file_;
};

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

int Trace(const CommandLine& line, FILE* err) {
  OutputFile output(line.output);
  FILE* file = output.Open();
  if (file == nullptr) {
    return OutputFailed(err, line.output, std::strerror(errno));
  }
  TraceExport trace(file);
  ReadError error;
  if (!ReadCapture(line.capture, trace, error)) {
    return ReadFailed(err, line.capture, error);
  }
  std::string problem;
  if (!trace.Finish() || !output.Commit(problem)) {
    return OutputFailed(err, line.output, problem.empty() ? std::strerror(errno) : problem);
  }
  return kDone;
}

int Plot(const CommandLine& line, FILE* err) {
  CaptureAnalysis analysis;
  ReadError error;
  if (!ReadCapture(line.capture, analysis, error)) {
    return ReadFailed(err, line.capture, error);
  }
  FramePlot plot(analysis, line.capture);
  if (!ReadCapture(line.capture, plot, error)) {
    return ReadFailed(err, line.capture, error);  // the file changed between the passes
  }
  OutputFile output(line.output);
  FILE* file = output.Open();
  if (file == nullptr) {
    return OutputFailed(err, line.output, std::strerror(errno));
  }
  const std::string svg = plot.Svg();
  std::fwrite(svg.data(), 1, svg.size(), file);
  std::string problem;
  if (!output.Commit(problem)) {
    return OutputFailed(err, line.output, problem);
  }
  return kDone;
}

}  // namespace

int RunCaptureReport(const std::vector<std::string>& arguments, FILE* out, FILE* err) {
  if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "help")) {
    std::fputs(kUsageText, out);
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
  if (line.command == "trace") {
    return Trace(line, err);
  }
  return Plot(line, err);
}

}  // namespace CaptureReport
