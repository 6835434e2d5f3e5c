/*
 * Turns a run's snapshot into one JUnit suite and writes it to the report file. ReportedRun builds
 * the suite's properties and its lines outside the tests, and makes one case per recorded test
 * through ReportedTest. ReportedTest maps each outcome to a failure, a skip, an error or nothing,
 * and splits the test's lines by console. JUnitReportFile::Open tests the path before the run;
 * Write then puts the whole report in through WriteReport, which owns and closes the stream.
 */
#include "certifier/ci/junit_report.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <utility>

#include "junit/junit_document.h"
#include "platform/file.h"

namespace TrcValidator {
namespace {

constexpr const char* kSuiteName = "Certifier";
constexpr const char* kNotRunMessage = "The run ended before this test.";
constexpr const char* kFailedWithoutErrorLine = "Test FAILED";
constexpr const char* kCaptureProperty = "capture";  // a test case's capture file (--capture_dir)

// Keeps only the lines of the given console, each followed by a newline; with no matching lines
// the result is empty.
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

// Searches from the end for the last line that is not empty after JUnit::OneLine flattens it; the
// result is empty when every line is.
std::string LastNonEmptyLine(const std::vector<RecordedLine>& lines) {
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    const std::string line = JUnit::OneLine(it->text);
    if (!line.empty()) return line;
  }
  return {};
}

JUnit::TestCase ReportedTest(const RecordedTest& test, const RunSnapshot& run) {
  JUnit::TestCase reported;
  reported.classname = kSuiteName;
  reported.name = test.name;
  reported.seconds = test.seconds;
  if (!test.capture.empty()) reported.properties.emplace_back(kCaptureProperty, test.capture);
  const std::string firstError = test.errors.empty() ? std::string() : JUnit::OneLine(test.errors.front());
  switch (test.outcome) {
    case TestOutcome::Failed:
      reported.outcome = JUnit::Outcome::Failure;
      // With no ERROR lines the message falls back to the fixed text, and the joined body stays
      // empty.
      reported.message = firstError.empty() ? kFailedWithoutErrorLine : firstError;
      reported.body = JoinTexts(test.errors);
      break;
    case TestOutcome::NoVerdict:
      reported.outcome = JUnit::Outcome::Skipped;
      // A test without a verdict is skipped. Its reason is its first error line, or else its last
      // non-empty line.
      reported.message = firstError.empty() ? LastNonEmptyLine(test.lines) : firstError;
      break;
    case TestOutcome::NotRun:
    // A test still running when the snapshot was taken is reported like one the run never reached.
    case TestOutcome::Running:
      reported.outcome = JUnit::Outcome::Skipped;
      reported.message = kNotRunMessage;
      break;
    case TestOutcome::EndedTheRun:
      reported.outcome = JUnit::Outcome::Error;
      reported.message = JUnit::OneLine(run.earlyEndReason);
      reported.body = run.earlyEndReason;
      break;
    case TestOutcome::Passed:
      break;
  }
  // The notes go on a copy, so the snapshot is left as it is. For example, 3 dropped lines add "(3
  // more lines not kept)" to standard output.
  std::vector<RecordedLine> lines = test.lines;
  if (test.linesNotKept > 0) {
    lines.push_back(RecordedLine{Console::Out, "(" + std::to_string(test.linesNotKept) + " more lines not kept)"});
  }
  // The line CI servers take as a file attached to the test case.
  if (!test.capture.empty()) lines.push_back(RecordedLine{Console::Out, "[[ATTACHMENT|" + test.capture + "]]"});
  reported.out = JoinLines(lines, Console::Out);
  reported.err = JoinLines(lines, Console::Err);
  return reported;
}

JUnit::Suite ReportedRun(const RunSnapshot& run) {
  JUnit::Suite suite;
  suite.name = kSuiteName;
  suite.seconds = run.seconds;
  suite.timestamp = run.timestamp;
  suite.properties = run.properties;
  if (run.endedEarly) {
    suite.properties.emplace_back("ended_early", JUnit::OneLine(run.earlyEndReason));
  }
  bool testEndedTheRun = false;
  for (const RecordedTest& test : run.tests) {
    suite.cases.push_back(ReportedTest(test, run));
    testEndedTheRun = testEndedTheRun || test.outcome == TestOutcome::EndedTheRun;
  }
  // A run that ended before any test began still says why.
  suite.errorsOutsideCases = run.endedEarly && !testEndedTheRun ? 1 : 0;
  suite.out = JoinLines(run.otherLines, Console::Out);
  suite.err = JoinLines(run.otherLines, Console::Err);
  return suite;
}

// Writes the report to `stream`, which it closes; false with errno set.
bool WriteReport(FILE* stream, const RunSnapshot& run) {
  // A null stream returns false at once. On every other early return the unique_ptr closes the
  // stream. On success the stream is released and closed by hand, so a failure of fclose, which
  // flushes buffered output, becomes the result.
  std::unique_ptr<FILE, int (*)(FILE*)> file(stream, &std::fclose);
  if (!file) return false;
  if (!JUnit::WriteSuite(file.get(), ReportedRun(run))) return false;
  FILE* raw = file.release();
  return std::fclose(raw) == 0;
}

}  // namespace

bool JUnitReportFile::Open(const std::string& path, std::string& problem) {
  path_ = path;
  // Drops any descriptor kept from an earlier Open on this object.
  special_ = Platform::UniqueFd();
  Platform::FileStatus identity;
  if (!Platform::IdentifyPath(path, identity)) {
    problem = Platform::WriteOpenProblem(identity.kind, errno);
    return false;
  }
  // FIFOs and devices are opened now and kept until Write. Any other path is created or truncated
  // and closed at once, so a path that cannot be written fails before the run, and Write reopens
  // it by name.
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

// Opens and writes in one call, so the regular file is truncated only when the report is about to
// go in.
bool WriteJUnitReport(const std::string& path, const RunSnapshot& run) {
  JUnitReportFile file;
  std::string problem;
  return file.Open(path, problem) && file.Write(run);
}

}  // namespace TrcValidator
