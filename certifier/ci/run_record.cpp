/*
 * Keeps one process-wide RunRecord under a single mutex. StartRunRecord opens the report and lists
 * the selected tests, and Begin/EndRecordedTest move a current index through them. The line
 * listener files each WriteLine text under the current test or among the run's other lines.
 * SnapshotRun copies the record under the lock for the report writer. FinishRunEarly stops the
 * status line and the capture, marks the running test and writes the report from that copy; until
 * StartRunRecord sets started, the calls return at once.
 */
#include "certifier/ci/run_record.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "certifier/ci/junit_report.h"
#include "certifier/ci/per_test_captures.h"
#include "certifier/ci/progress_line.h"
#include "junit/junit_document.h"

namespace TrcValidator {
namespace {

// A test that prints without end (an application that floods the runtime with errors during the
// error capture) keeps its first lines and a count of the rest, so the report stays readable.
constexpr size_t kMostLinesPerTest = 5000;

struct RunRecord {
  std::mutex mutex;
  // Written once by the entry before the first test; read by WriteLine on any thread to skip the
  // lock while nothing is recorded.
  std::atomic<bool> started{false};
  // Opened by StartRunRecord; written once, by whichever ends the run (ClaimRunEnd keeps it one).
  std::optional<JUnitReportFile> report;
  std::chrono::steady_clock::time_point runStart;
  std::chrono::steady_clock::time_point testStart;
  // Index into run.tests of the test between BeginRecordedTest and its end; empty between tests,
  // so lines go to otherLines.
  std::optional<size_t> current;
  RunSnapshot run;
  std::string lastError;
};

RunRecord& Record() {
  static RunRecord record;
  return record;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

bool IsErrorText(const std::string& text) {
  // This is only a prefix test: rfind from position 0 matches just at the start, so a text that
  // mentions "ERROR: " later is not an error line.
  return text.rfind("ERROR: ", 0) == 0 || text.rfind("INTERNAL ERROR: ", 0) == 0;
}

bool StartRunRecord(const std::vector<std::string>& selectedTests, const std::string& reportPath,
                    std::string& problem) {
  RunRecord& record = Record();
  std::lock_guard<std::mutex> lock(record.mutex);
  if (!reportPath.empty()) {
    record.report.emplace();
    if (!record.report->Open(reportPath, problem)) {
      // No report is kept on failure, and started stays false, so the run records nothing.
      record.report.reset();
      return false;
    }
  }
  record.runStart = std::chrono::steady_clock::now();
  record.run.timestamp = JUnit::UtcTimestamp();
  for (const std::string& name : selectedTests) {
    RecordedTest test;
    test.name = name;
    record.run.tests.push_back(std::move(test));
  }
  // Set last: until here every recording call returns before taking the lock.
  record.started = true;
  return true;
}

bool WriteRunReport() {
  RunRecord& record = Record();
  if (!record.report) return true;
  // Cleared so that a failed Write that sets no errno is reported as "unknown error" rather than a
  // stale cause.
  errno = 0;
  if (record.report->Write(SnapshotRun())) return true;
  const int error = errno;
  WriteLine(Console::Err, "ERROR: Unable to write the JUnit report " + record.report->Path() + ": " +
                              (error != 0 ? std::strerror(error) : "unknown error"));
  return false;
}

bool RunRecordStarted() { return Record().started.load(); }

void SetRunProperty(const std::string& name, const std::string& value) {
  RunRecord& record = Record();
  if (!record.started.load()) return;
  std::lock_guard<std::mutex> lock(record.mutex);
  record.run.properties.emplace_back(name, value);
}

void BeginRecordedTest(size_t index) {
  RunRecord& record = Record();
  if (!record.started.load()) return;
  std::lock_guard<std::mutex> lock(record.mutex);
  // An index past the selected tests is ignored, and whichever test was current stays current.
  if (index >= record.run.tests.size()) return;
  record.current = index;
  record.testStart = std::chrono::steady_clock::now();
  record.run.tests[index].outcome = TestOutcome::Running;
}

void NoteRecordedTestCapture(const std::string& path) {
  RunRecord& record = Record();
  if (!record.started.load()) return;
  std::lock_guard<std::mutex> lock(record.mutex);
  if (record.current) record.run.tests[*record.current].capture = path;
}

void EndRecordedTest(std::optional<Verdict> verdict) {
  RunRecord& record = Record();
  if (!record.started.load()) return;
  std::lock_guard<std::mutex> lock(record.mutex);
  // Nothing to end when no test began or FinishRunEarly already closed it.
  if (!record.current) return;
  RecordedTest& test = record.run.tests[*record.current];
  test.seconds = SecondsSince(record.testStart);
  test.outcome = !verdict ? TestOutcome::NoVerdict : *verdict == Verdict::Failed ? TestOutcome::Failed : TestOutcome::Passed;
  record.current.reset();
}

namespace {

void RecordLine(Console console, const std::string& text) {
  RunRecord& record = Record();
  if (!record.started.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> lock(record.mutex);
  // Kept from every line, inside a test or not and past the per-test limit too, for
  // FinishRunEarly's reason.
  if (IsErrorText(text)) record.lastError = text;
  if (!record.current) {
    record.run.otherLines.push_back(RecordedLine{console, text});
    return;
  }
  RecordedTest& test = record.run.tests[*record.current];
  // With 5000 lines kept, the 5001st only raises linesNotKept and is not added to errors either.
  if (test.lines.size() >= kMostLinesPerTest) {
    ++test.linesNotKept;
    return;
  }
  test.lines.push_back(RecordedLine{console, text});
  if (IsErrorText(text)) test.errors.push_back(text);
}

class RecordedLines final : public LineListener {
 public:
  void OnLine(Console console, const std::string& text) override { RecordLine(console, text); }
};

}  // namespace

LineListener& RunRecordListener() {
  static RecordedLines listener;
  return listener;
}

RunSnapshot SnapshotRun() {
  RunRecord& record = Record();
  std::lock_guard<std::mutex> lock(record.mutex);
  // A copy taken under the lock, so the report is built while lines keep arriving.
  RunSnapshot snapshot = record.run;
  snapshot.seconds = SecondsSince(record.runStart);
  return snapshot;
}

void FinishRunEarly(const std::string& reason) {
  StopProgressLine();
  FinishTestCaptureEarly();
  RunRecord& record = Record();
  if (!record.started.load()) return;
  {
    std::lock_guard<std::mutex> lock(record.mutex);
    record.run.endedEarly = true;
    record.run.earlyEndReason = reason.empty() ? record.lastError : reason;
    if (record.current) {
      RecordedTest& test = record.run.tests[*record.current];
      test.seconds = SecondsSince(record.testStart);
      test.outcome = TestOutcome::EndedTheRun;
      record.current.reset();
    }
  }
  WriteRunReport();
}

}  // namespace TrcValidator
