#pragma once

// What a run did, test by test, for the reports a CI job reads: each selected test's lines (as
// WriteLine printed them), its ERROR lines, its duration and its outcome, and how the run ended.
// It records only after StartRunRecord; until then every call is a no-op, so a run without the
// report options keeps nothing.
//
// Threads: lines arrive from the main thread, the event thread and the IPC threads; the tests'
// beginnings and ends from the main thread; an early end from either of the first two. Everything
// is guarded by one lock.

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "certifier/ci/verdict.h"
#include "certifier/console/output.h"

namespace TrcValidator {

struct RecordedLine {
  Console console;
  std::string text;  // as WriteLine got it: may span several lines
};

enum class TestOutcome { NotRun, Running, Passed, Failed, NoVerdict, EndedTheRun };

struct RecordedTest {
  std::string name;
  TestOutcome outcome = TestOutcome::NotRun;
  double seconds = 0.0;
  std::vector<RecordedLine> lines;
  std::vector<std::string> errors;  // the texts that begin with "ERROR: " or "INTERNAL ERROR: "
  size_t linesNotKept = 0;          // printed after the record's limit per test
  std::string capture;              // the file keeping its events (--capture_dir); empty: none
};

struct RunSnapshot {
  std::vector<RecordedTest> tests;  // the selected tests, in catalogue order
  std::vector<RecordedLine> otherLines;  // printed outside every test
  std::vector<std::pair<std::string, std::string>> properties;
  std::string timestamp;  // the run's start, UTC, "YYYY-MM-DDTHH:MM:SS"
  double seconds = 0.0;   // from the start to the snapshot
  bool endedEarly = false;
  std::string earlyEndReason;  // the last ERROR text before the early end
};

// True when the text is an ERROR line of the run ("ERROR: …" or "INTERNAL ERROR: …").
bool IsErrorText(const std::string& text);

// Starts recording a run of the named tests; `reportPath` is where WriteRunReport and
// FinishRunEarly write the JUnit report (empty: nowhere). The report's file is opened now: false,
// with the reason in `problem` and nothing recorded, when it cannot be.
bool StartRunRecord(const std::vector<std::string>& selectedTests, const std::string& reportPath,
                    std::string& problem);
bool RunRecordStarted();
void SetRunProperty(const std::string& name, const std::string& value);

// The `index`-th selected test begins / has ended with the verdict EndTest recorded (none: the
// test ended before it was recorded, as the adapter check on a one-adapter machine does).
void BeginRecordedTest(size_t index);
void EndRecordedTest(std::optional<Verdict> verdict);
// The running test's events are kept in the capture file `path`.
void NoteRecordedTestCapture(const std::string& path);

// The listener CiRun adds to the console output: every line WriteLine writes, kept once the
// record has started.
LineListener& RunRecordListener();

RunSnapshot SnapshotRun();

// Writes the JUnit report, when one was asked for, from the run as recorded now. False after an
// ERROR line saying why it could not be written.
bool WriteRunReport();

// The run ends before its summary (an application that cannot be started, a refused request, a
// runtime that cannot be brought up, no operator): the status line goes, the running test is
// marked as the one that ended the run, its capture is finished, and the JUnit report is written
// when one was asked for; a report that cannot be written is said on standard error. The report gives `reason` as the
// cause, or, when it is empty, the last ERROR line. Any thread.
void FinishRunEarly(const std::string& reason = "");

}  // namespace TrcValidator
