#include "certifier/ci/junit_report.h"

#include <tinyxml2.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <utility>

#include "platform/file.h"
#include "platform/host_name.h"

namespace TrcValidator {
namespace {

constexpr const char* kSuiteName = "Certifier";
constexpr const char* kNotRunMessage = "The run ended before this test.";
constexpr const char* kFailedWithoutErrorLine = "Test FAILED";
constexpr const char* kCaptureProperty = "capture";  // a test case's capture file (--capture_dir)

std::string FormatSeconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds < 0 ? 0.0 : seconds);
  return text;
}

std::string JoinLines(const std::vector<RecordedLine>& lines, Console console) {
  std::string text;
  for (const RecordedLine& line : lines) {
    if (line.console == console) text += line.text + "\n";
  }
  return text;
}

std::string JoinTexts(const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts) joined += text + "\n";
  return joined;
}

std::string LastNonEmptyLine(const std::vector<RecordedLine>& lines) {
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    const std::string line = OneLine(it->text);
    if (!line.empty()) return line;
  }
  return {};
}

// tinyxml2 escapes the markup characters; the text is made valid XML first.
class ReportWriter {
 public:
  explicit ReportWriter(FILE* file) : printer_(file) {}

  void Open(const char* element) { printer_.OpenElement(element); }
  void Close() { printer_.CloseElement(); }
  void Attribute(const char* name, const std::string& value) {
    printer_.PushAttribute(name, XmlSafeText(value).c_str());
  }
  void Text(const std::string& text) { printer_.PushText(XmlSafeText(text).c_str()); }
  void Declaration() { printer_.PushHeader(false, true); }

  // An element with a message attribute and an optional body.
  void Outcome(const char* element, const std::string& message, const std::string& body) {
    Open(element);
    Attribute("message", message);
    if (!body.empty()) Text(body);
    Close();
  }

  void Outputs(const std::vector<RecordedLine>& lines) {
    for (const auto& [element, console] :
         {std::pair{"system-out", Console::Out}, std::pair{"system-err", Console::Err}}) {
      const std::string text = JoinLines(lines, console);
      if (text.empty()) continue;
      Open(element);
      Text(text);
      Close();
    }
  }

 private:
  tinyxml2::XMLPrinter printer_;
};

void WriteTestCase(ReportWriter& writer, const RecordedTest& test, const RunSnapshot& run) {
  writer.Open("testcase");
  writer.Attribute("classname", kSuiteName);
  writer.Attribute("name", test.name);
  writer.Attribute("time", FormatSeconds(test.seconds));
  if (!test.capture.empty()) {
    writer.Open("properties");
    writer.Open("property");
    writer.Attribute("name", kCaptureProperty);
    writer.Attribute("value", test.capture);
    writer.Close();
    writer.Close();
  }
  const std::string firstError = test.errors.empty() ? std::string() : OneLine(test.errors.front());
  switch (test.outcome) {
    case TestOutcome::Failed:
      writer.Outcome("failure", firstError.empty() ? kFailedWithoutErrorLine : firstError, JoinTexts(test.errors));
      break;
    case TestOutcome::NoVerdict:
      writer.Outcome("skipped", firstError.empty() ? LastNonEmptyLine(test.lines) : firstError, "");
      break;
    case TestOutcome::NotRun:
    case TestOutcome::Running:
      writer.Outcome("skipped", kNotRunMessage, "");
      break;
    case TestOutcome::EndedTheRun:
      writer.Outcome("error", OneLine(run.earlyEndReason), run.earlyEndReason);
      break;
    case TestOutcome::Passed:
      break;
  }
  std::vector<RecordedLine> lines = test.lines;
  if (test.linesNotKept > 0) {
    lines.push_back(RecordedLine{Console::Out, "(" + std::to_string(test.linesNotKept) + " more lines not kept)"});
  }
  // The line CI servers take as a file attached to the test case.
  if (!test.capture.empty()) lines.push_back(RecordedLine{Console::Out, "[[ATTACHMENT|" + test.capture + "]]"});
  writer.Outputs(lines);
  writer.Close();
}

}  // namespace

std::string OneLine(const std::string& text) {
  std::string line;
  bool pendingSpace = false;
  for (const char c : text) {
    if (c == '\n' || c == '\r') {
      pendingSpace = !line.empty();
      continue;
    }
    if (pendingSpace) line += ' ';
    pendingSpace = false;
    line += c;
  }
  return line;
}

namespace {

// Writes the report to `stream`, which it closes; false with errno set.
bool WriteReport(FILE* stream, const RunSnapshot& run) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(stream, &std::fclose);
  if (!file) return false;

  int failures = 0, errors = 0, skipped = 0;
  for (const RecordedTest& test : run.tests) {
    failures += test.outcome == TestOutcome::Failed;
    errors += test.outcome == TestOutcome::EndedTheRun;
    skipped += test.outcome == TestOutcome::NoVerdict || test.outcome == TestOutcome::NotRun ||
               test.outcome == TestOutcome::Running;
  }
  // A run that ended before any test began still says why.
  const bool suiteError = run.endedEarly && errors == 0;

  ReportWriter writer(file.get());
  writer.Declaration();
  writer.Open("testsuite");
  writer.Attribute("name", kSuiteName);
  writer.Attribute("tests", std::to_string(run.tests.size()));
  writer.Attribute("failures", std::to_string(failures));
  writer.Attribute("errors", std::to_string(errors + (suiteError ? 1 : 0)));
  writer.Attribute("skipped", std::to_string(skipped));
  writer.Attribute("time", FormatSeconds(run.seconds));
  writer.Attribute("timestamp", run.timestamp);
  writer.Attribute("hostname", Platform::HostName());
  writer.Open("properties");
  for (const auto& [name, value] : run.properties) {
    writer.Open("property");
    writer.Attribute("name", name);
    writer.Attribute("value", value);
    writer.Close();
  }
  if (run.endedEarly) {
    writer.Open("property");
    writer.Attribute("name", "ended_early");
    writer.Attribute("value", OneLine(run.earlyEndReason));
    writer.Close();
  }
  writer.Close();
  for (const RecordedTest& test : run.tests) WriteTestCase(writer, test, run);
  writer.Outputs(run.otherLines);
  writer.Close();

  if (std::fflush(file.get()) != 0 || std::ferror(file.get()) != 0) return false;
  FILE* raw = file.release();
  return std::fclose(raw) == 0;
}

}  // namespace

bool JUnitReportFile::Open(const std::string& path, std::string& problem) {
  path_ = path;
  special_ = Platform::UniqueFd();
  Platform::FileStatus identity;
  if (!Platform::IdentifyPath(path, identity)) {
    problem = Platform::WriteOpenProblem(identity.kind, errno);
    return false;
  }
  if (identity.kind == Platform::FileKind::Fifo || identity.kind == Platform::FileKind::Device) {
    special_ = Platform::OpenSpecialForWriting(path);
    if (!special_) problem = Platform::WriteOpenProblem(identity.kind, errno);
    return special_.Valid();
  }
  FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) {
    problem = Platform::WriteOpenProblem(identity.kind, errno);
    return false;
  }
  std::fclose(file);
  return true;
}

bool JUnitReportFile::Write(const RunSnapshot& run) {
  if (special_) return WriteReport(Platform::StreamForWriting(std::move(special_)), run);
  return WriteReport(std::fopen(path_.c_str(), "w"), run);
}

bool WriteJUnitReport(const std::string& path, const RunSnapshot& run) {
  JUnitReportFile file;
  std::string problem;
  return file.Open(path, problem) && file.Write(run);
}

}  // namespace TrcValidator
