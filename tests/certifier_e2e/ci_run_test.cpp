// Certifier run by a CI job: the JUnit report of a run with failures and of a run that ended
// early, the exit status 2 on request, no wait for an operator when standard input is at its end,
// and the status line on a terminal that leaves the printed lines as they are through a pipe.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>

#include "tests/certifier/junit_check.h"
#include "tests/certifier_e2e/certifier_run.h"
#include "tests/certifier_e2e/console_text.h"
#include "tests/certifier_e2e/orphan_catcher.h"

namespace CertifierE2E {
namespace {

// The limit for waiting on any one expected line of output.
constexpr int kLineLimitMs = 60000;

// Kept in the runtime's own run folder, so each test's report is separate from every other test's.
std::string ReportPath(const SimulatedRuntime& runtime) { return runtime.RunDir() + "/certifier-report.xml"; }

// Two application faults make the first and third tests fail while the middle one passes;
// --exit_nonzero_on_failure turns that into status 2, and the report carries each failing test's
// error line as its message and body.
TEST(CertifierJUnit, TwoFaultsFailWithStatusTwoAndTheReportCarriesTheirErrorLines) {
  SimulatedRuntime runtime;
  ASSERT_TRUE(runtime.Start(WithBreakerBox("old-sdk,ignore-recenter")));
  const std::string report = ReportPath(runtime);
  const TestSupport::ProcessResult run = RunCertifier(
      runtime, OnlyTests({"TestSdkVersion", "TestVelmorDLLIncludes", "TestResponseToRecenterRequest"},
                         {"--junit", report, "--exit_nonzero_on_failure"}));
  const std::string transcript = Transcript(run);

  // Status 2 is expected here only because --exit_nonzero_on_failure was given.
  EXPECT_EQ(run.exitStatus, 2) << transcript;
  EXPECT_EQ(SummaryOf(run.out), (std::vector<std::string>{"TestSdkVersion: Failed", "TestVelmorDLLIncludes: Passed",
                                                          "TestResponseToRecenterRequest: Failed"}))
      << transcript;
  const std::string sdkError = "ERROR: The application is built against an older SDK version";
  const std::string recenterError =
      "ERROR: Failed to receive a call for vlm_RecenterTrackingOrigin or vlm_ClearShouldRecenterFlag within 1 second "
      "of recentering request";
  // The SDK error goes to standard output and the recenter error to standard error; the report's
  // recenter case is checked below for its err field for that reason.
  ASSERT_TRUE(HasLines(run.out, sdkError)) << transcript;
  ASSERT_TRUE(HasLines(run.err, recenterError)) << transcript;

  ASSERT_EQ(JUnitCheck::SchemaErrors(report), "");
  const std::optional<JUnitCheck::Suite> suite = JUnitCheck::ReadSuite(report);
  ASSERT_TRUE(suite.has_value());
  // Three cases, two failures, no errors and none skipped: the passing middle test counts in tests
  // only.
  EXPECT_EQ(JUnitCheck::CountsOf(*suite), (JUnitCheck::Counts{.tests = 3, .failures = 2, .errors = 0, .skipped = 0}));
  EXPECT_EQ(suite->properties.at("path"), SampleAppPath());
  EXPECT_EQ(suite->properties.at("runtime_version"), "1.13.0 (simulated runtime)");
  // The options property is searched for each option as text, so its order and any other options
  // in it do not matter; --use_breaker comes from OnlyTests' default.
  const std::string& given = suite->properties.at("options");
  const std::vector<std::string> options = {"--use_breaker", "--junit " + report, "--exit_nonzero_on_failure"};
  for (const std::string& option : options) {
    EXPECT_NE(given.find(option), std::string::npos) << option << " in " << given;
  }
  ASSERT_EQ(JUnitCheck::Names(*suite),
            (std::vector<std::string>{"TestSdkVersion", "TestVelmorDLLIncludes", "TestResponseToRecenterRequest"}));

  const JUnitCheck::TestCase& sdk = suite->cases[0];
  EXPECT_EQ(sdk.outcome, "failure");
  EXPECT_EQ(sdk.message, sdkError);
  EXPECT_EQ(sdk.body, sdkError + "\n");
  EXPECT_TRUE(HasLines(sdk.out, "Starting TestSdkVersion")) << sdk.out;
  EXPECT_TRUE(HasLines(sdk.out, sdkError)) << sdk.out;
  EXPECT_EQ(suite->cases[1].outcome, "passed");
  EXPECT_TRUE(HasLines(suite->cases[1].out, "Test PASSED")) << suite->cases[1].out;
  const JUnitCheck::TestCase& recenter = suite->cases[2];
  EXPECT_EQ(recenter.outcome, "failure");
  EXPECT_EQ(recenter.message, recenterError);
  EXPECT_EQ(recenter.body, recenterError + "\n");
  EXPECT_EQ(recenter.err, recenterError + "\n");
  // Every case must carry a time above zero, passed or failed.
  for (const JUnitCheck::TestCase& testCase : suite->cases) EXPECT_GT(testCase.time, 0.0) << testCase.name;
  // The summary belongs to the suite's own output, not to any one case.
  EXPECT_TRUE(HasLines(suite->out, "Summary:")) << suite->out;
}

// A --path naming nothing in the run folder makes the first test unable to start its application,
// which ends the run early; the report still lists both tests, the first as an error with the
// reason and the second as skipped.
TEST(CertifierJUnit, ApplicationThatCannotStartStillGetsAReportWithTheReason) {
  SimulatedRuntime runtime;
  ASSERT_TRUE(runtime.Start(WithBreakerBox()));
  const std::string report = ReportPath(runtime);
  CertifierOptions options =
      OnlyTests({"TestSdkVersion", "TestVelmorDLLIncludes"}, {"--junit", report, "--exit_nonzero_on_failure"});
  options.path = runtime.RunDir() + "/no-such-program";
  const TestSupport::ProcessResult run = RunCertifier(runtime, options);

  // The console says what it says without the options.
  EXPECT_EQ(run.exitStatus, 1) << Transcript(run);
  // Only the first test's start line is printed before the run ends.
  EXPECT_EQ(run.out, "Starting TestSdkVersion\n") << Transcript(run);
  // The system message ends with a carriage return before its line feed, then an empty line
  // follows.
  EXPECT_EQ(run.err, "ERROR: Could not start the application.\nSystem Error Code: 2\nNo such file or directory\r\n\n");

  ASSERT_EQ(JUnitCheck::SchemaErrors(report), "");
  const std::optional<JUnitCheck::Suite> suite = JUnitCheck::ReadSuite(report);
  ASSERT_TRUE(suite.has_value());
  // The failed start counts as an error, not a failure, and the test never reached counts as
  // skipped.
  EXPECT_EQ(JUnitCheck::CountsOf(*suite), (JUnitCheck::Counts{.tests = 2, .failures = 0, .errors = 1, .skipped = 1}));
  ASSERT_EQ(suite->cases.size(), 2u);
  // The message is one line: the three error lines joined with spaces, with no carriage return
  // left.
  const std::string reason = "ERROR: Could not start the application. System Error Code: 2 No such file or directory";
  EXPECT_EQ(suite->cases[0].outcome, "error");
  EXPECT_EQ(suite->cases[0].message, reason);
  EXPECT_EQ(suite->cases[0].body,
            "ERROR: Could not start the application.\nSystem Error Code: 2\nNo such file or directory\n")
      << "the carriage return is a line end to an XML reader";
  EXPECT_EQ(suite->cases[1].outcome, "skipped");
  EXPECT_EQ(suite->cases[1].message, "The run ended before this test.");
  // The suite's ended_early property holds the same text as the first case's message.
  EXPECT_EQ(suite->properties.at("ended_early"), reason);
}

// A run ended by a signal writes its report as every early end does; the main thread prints
// nothing more once the signal's end has begun (no verdict for the application being quit, no
// next test, no summary).
TEST(CertifierJUnit, RunEndedBySignalStillGetsAReport) {
  SimulatedRuntime runtime;
  ASSERT_TRUE(runtime.Start(WithBreakerBox()));
  const std::string report = ReportPath(runtime);
  CertifierOptions options = OnlyTests({"TestSdkVersion", "ErrorCaptureMode"}, {"--junit", report});
  options.loadTimeMs = std::nullopt;  // ErrorCaptureMode waits for Escape, which never comes
  TestSupport::ChildProcess certifier;
  // The build named for these CI tests, run with pipes; nothing is written to its input after the
  // one Enter below.
  ASSERT_TRUE(certifier.Start(CERTIFIER_PATH_FOR_CI_TESTS, CertifierArguments(options),
                              {.environment = runtime.Environment()}));
  ASSERT_TRUE(certifier.WaitForOutput("Starting ErrorCaptureMode\n", kLineLimitMs)) << certifier.Output();
  // Later waits search only from this offset, so lines printed by the first test cannot satisfy
  // them.
  const size_t from = certifier.Output().find("Starting ErrorCaptureMode\n");
  ASSERT_TRUE(certifier.WaitForOutput("Press the Enter key to start.\n", kLineLimitMs, from)) << certifier.Output();
  ASSERT_TRUE(certifier.Write("\n"));
  // This line comes after Enter, so the test is under way when the signal is sent.
  ASSERT_TRUE(certifier.WaitForOutput("INFO: Dismissing the health and safety warning\n", kLineLimitMs, from))
      << certifier.Output();
  ASSERT_EQ(kill(certifier.Pid(), SIGTERM), 0);
  const std::optional<int> status = certifier.WaitForExit(90000);
  ASSERT_TRUE(status.has_value()) << certifier.Output();
  // A process ended by a signal reports 128 plus its number: 128 + 15 = 143 for SIGTERM.
  EXPECT_EQ(*status, 128 + SIGTERM) << certifier.Output() << certifier.Errors();
  const std::string after = certifier.Output().substr(from);
  // No "Test PASSED" or "Test FAILED" after the second test's start line, and no summary.
  EXPECT_EQ(after.find("Test "), std::string::npos) << after;
  EXPECT_EQ(after.find("Summary:"), std::string::npos) << after;

  ASSERT_EQ(JUnitCheck::SchemaErrors(report), "");
  const std::optional<JUnitCheck::Suite> suite = JUnitCheck::ReadSuite(report);
  ASSERT_TRUE(suite.has_value());
  ASSERT_EQ(suite->cases.size(), 2u);
  EXPECT_EQ(suite->cases[0].name, "TestSdkVersion");
  EXPECT_EQ(suite->cases[0].outcome, "passed");
  EXPECT_EQ(suite->cases[1].name, "ErrorCaptureMode");
  // The first test finished before the signal and keeps its verdict; only the running test becomes
  // an error.
  EXPECT_EQ(suite->cases[1].outcome, "error") << "the test the signal ended";
  EXPECT_EQ(suite->cases[1].message, "Ended by signal 15 (Terminated)");
  EXPECT_EQ(suite->properties.at("ended_early"), "Ended by signal 15 (Terminated)");
}

// A reader that goes away (`certifier … | head -1`, a log collector that ends) ends the run as
// SIGTERM would: the application and what it started are ended, the report is complete, and the
// status is that of the signal (SIGPIPE).
TEST(CertifierClosedOutput, ReaderThatGoesAwayEndsTheRunAndLeavesNothingBehind) {
  SimulatedRuntime runtime;
  ASSERT_TRUE(runtime.Start(WithBreakerBox("leave-child")));
  const std::string report = ReportPath(runtime);
  const CertifierOptions options = OnlyTests({"TestSdkVersion", "TestVelmorDLLIncludes"}, {"--junit", report});
  // bash -c runs the script with "bash" as $0 and Certifier's path and arguments as "$@"; head
  // takes one line and exits, so Certifier's next write meets a closed pipe, and PIPESTATUS[0]
  // puts Certifier's own status on standard error.
  std::vector<std::string> script = {
      "-c", "\"$@\" | head -n 1; echo \"certifier status ${PIPESTATUS[0]}\" >&2", "bash", CERTIFIER_PATH_FOR_CI_TESTS};
  for (const std::string& argument : CertifierArguments(options)) script.push_back(argument);
  TestSupport::ProcessOptions process;
  process.environment = runtime.Environment();
  process.workingFolder = runtime.RunDir();
  process.timeoutMs = 90000;
  // Set up before the run and asked after it, so that processes still running once the run has
  // ended are found; the leave-child fault makes the application start a child.
  OrphanCatcher orphans;
  const TestSupport::ProcessResult run = TestSupport::RunProcess("/bin/bash", script, process);
  const std::vector<pid_t> leftRunning = orphans.CollectRunning();

  EXPECT_FALSE(run.timedOut) << Transcript(run);
  // Only the first line reached the reader before head exited.
  EXPECT_EQ(run.out, "Starting TestSdkVersion\n");
  // 128 + 13 = 141, the status of a process ended by SIGPIPE.
  EXPECT_TRUE(HasLines(run.err, "certifier status " + std::to_string(128 + SIGPIPE))) << Transcript(run);
  EXPECT_TRUE(leftRunning.empty()) << leftRunning.size() << " processes left running\n" << Transcript(run);
  ASSERT_EQ(JUnitCheck::SchemaErrors(report), "");
  const std::optional<JUnitCheck::Suite> suite = JUnitCheck::ReadSuite(report);
  ASSERT_TRUE(suite.has_value());
  ASSERT_EQ(suite->cases.size(), 2u);
  // The closed output ends the first test, so it is an error and the second is skipped, as after
  // SIGTERM.
  EXPECT_EQ(suite->cases[0].outcome, "error") << "the test the closed output ended";
  EXPECT_EQ(suite->cases[0].message, "Ended by signal 13 (Broken pipe)");
  EXPECT_EQ(suite->cases[1].outcome, "skipped");
}

// A run to its end ends what the application started too: nothing keeps the run's outputs open
// (a `certifier … | cat` would wait for it) or outlives it.
TEST(CertifierClosedOutput, WhatTheApplicationStartedEndsWithEachTest) {
  SimulatedRuntime runtime;
  ASSERT_TRUE(runtime.Start(WithBreakerBox("leave-child")));
  OrphanCatcher orphans;
  // Both tests start the application with its leave-child fault; the 90 s limit stands well below
  // a run that waits for a leftover child.
  const TestSupport::ProcessResult run =
      RunCertifier(runtime, OnlyTests({"TestVelmorDLLIncludes", "TestLaunchIntoVR"}), 90000);
  const std::vector<pid_t> leftRunning = orphans.CollectRunning();
  EXPECT_FALSE(run.timedOut) << Transcript(run);
  EXPECT_EQ(run.exitStatus, 0) << Transcript(run);
  EXPECT_EQ(SummaryOf(run.out),
            (std::vector<std::string>{"TestVelmorDLLIncludes: Passed", "TestLaunchIntoVR: Passed"}))
      << Transcript(run);
  // Both tests must still pass and nothing the application started may be left running.
  EXPECT_TRUE(leftRunning.empty()) << leftRunning.size() << " processes left running\n" << Transcript(run);
}

// --- no terminal, no hang

const std::string kEnterPrompt = "Advance past any loading screens and press the Enter key to begin testing.\n";
// The error expected when the Enter prompt meets end of input; the cable test's own error below
// names --use_breaker instead.
const std::string kNoOperatorForEnter =
    "ERROR: Standard input is at end of file, so no operator can answer the prompt; run with --load_time_ms to go "
    "without it.\n";

// Like Transcript, but for a process that was driven step by step and has no ProcessResult.
std::string Shown(const TestSupport::ChildProcess& certifier) {
  return "--- standard output ---\n" + certifier.Output() + "--- standard error ---\n" + certifier.Errors();
}

TEST(CertifierWithoutOperator, EndOfInputAtTheEnterPromptEndsTheRunAndQuitsTheApplication) {
  SimulatedRuntime runtime;
  ASSERT_TRUE(runtime.Start(WithBreakerBox()));
  CertifierOptions options = OnlyTests({"TestResponseToRecenterRequest", "TestAppShouldQuit"});
  options.loadTimeMs = std::nullopt;
  OrphanCatcher orphans;
  TestSupport::ChildProcess certifier;
  ASSERT_TRUE(certifier.Start(CERTIFIER_PATH_FOR_CI_TESTS, CertifierArguments(options),
                              {.environment = runtime.Environment()}));
  // Standard input is closed before any prompt, so the first Enter prompt meets end of file.
  certifier.EndInput();

  ASSERT_TRUE(certifier.WaitForOutput(kEnterPrompt, kLineLimitMs)) << Shown(certifier);
  // Timed from the prompt, not from the start, so the time it takes the application to start does
  // not count toward the 10 s bound below.
  const auto prompted = std::chrono::steady_clock::now();
  const std::optional<int> status = certifier.WaitForExit(kLineLimitMs);
  const auto ended = std::chrono::steady_clock::now();
  const std::vector<pid_t> leftRunning = orphans.CollectRunning();

  ASSERT_TRUE(status.has_value()) << "still waiting for a key\n" << Shown(certifier);
  EXPECT_EQ(*status, 1) << Shown(certifier);
  EXPECT_LT(ended - prompted, std::chrono::seconds(10)) << Shown(certifier);
  EXPECT_TRUE(leftRunning.empty()) << "the application outlived Certifier\n" << Shown(certifier);
  EXPECT_EQ(certifier.Errors(), kNoOperatorForEnter);
  // The size check comes first because compare throws when its start lies past the end of the
  // string; the output must end with the prompt itself.
  EXPECT_TRUE(certifier.Output().size() >= kEnterPrompt.size() &&
              certifier.Output().compare(certifier.Output().size() - kEnterPrompt.size(), kEnterPrompt.size(),
                                         kEnterPrompt) == 0)
      << "nothing after the prompt: no verdict, no summary\n"
      << Shown(certifier);
}

TEST(CertifierWithoutOperator, KeysOnAPipeCountUntilTheInputEnds) {
  SimulatedRuntime runtime;
  ASSERT_TRUE(runtime.Start(WithBreakerBox()));
  CertifierOptions options = OnlyTests({"TestResponseToRecenterRequest", "ErrorCaptureMode"});
  options.loadTimeMs = std::nullopt;
  TestSupport::ChildProcess certifier;
  ASSERT_TRUE(certifier.Start(CERTIFIER_PATH_FOR_CI_TESTS, CertifierArguments(options),
                              {.environment = runtime.Environment()}));
  // This one Enter is taken by the first test's prompt; ErrorCaptureMode's own "Press the Enter
  // key to start." then meets end of file.
  ASSERT_TRUE(certifier.Write("\n"));  // starts the first test; then the input ends
  certifier.EndInput();

  const std::optional<int> status = certifier.WaitForExit(kLineLimitMs);
  ASSERT_TRUE(status.has_value()) << "still waiting for a key\n" << Shown(certifier);
  EXPECT_EQ(*status, 1) << Shown(certifier);
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(certifier.Output(),
                              {"Starting TestResponseToRecenterRequest",
                               kEnterPrompt.substr(0, kEnterPrompt.size() - 1),
                               "INFO: Starting test...", "Test PASSED", "Starting ErrorCaptureMode",
                               "Press the Enter key to start."},
                              missing))
      << "missing \"" << missing << "\"\n"
      << Shown(certifier);
  // ErrorCaptureMode never gets past its prompt, so it never listens, and the run ends without a
  // summary.
  EXPECT_EQ(certifier.Output().find("Listening for errors..."), std::string::npos) << Shown(certifier);
  EXPECT_EQ(SummaryOf(certifier.Output()), std::nullopt) << Shown(certifier);
  EXPECT_EQ(certifier.Errors(), kNoOperatorForEnter);
}

TEST(CertifierWithoutOperator, EndOfInputWithoutABreakerBoxEndsTheCableTest) {
  SimulatedRuntime runtime;
  // Empty service switches put no box on any port; adapters keeps its default of "two".
  ASSERT_TRUE(runtime.Start(RuntimeSetup{}));  // no box on any port
  OrphanCatcher orphans;
  const TestSupport::ProcessResult run = RunCertifier(runtime, OnlyTests({"TestResponseToDisplayLost"}));
  const std::vector<pid_t> leftRunning = orphans.CollectRunning();
  const std::string transcript = Transcript(run);

  EXPECT_FALSE(run.timedOut) << transcript;
  EXPECT_EQ(run.exitStatus, 1) << transcript;
  EXPECT_TRUE(leftRunning.empty()) << "the application outlived Certifier\n" << transcript;
  // With no box found, the cable test turns to the operator's prompt, and the error that follows
  // ends the run with status 1 and no summary.
  EXPECT_TRUE(HasLines(run.out, "Please unplug the HDMI cable of the headset from the CPU.")) << transcript;
  EXPECT_EQ(SummaryOf(run.out), std::nullopt) << transcript;
  EXPECT_EQ(run.err,
            "ERROR: Unable to set up breaker box, will not use breaker box for tests.\n"
            "ERROR: Standard input is at end of file, so no operator can answer the prompt; run with --use_breaker "
            "with a breaker box to go without it.\n");
}

// --- the status line on a terminal

struct TerminalRun {
  // Stays -1 unless a run's result fills it in.
  int exitStatus = -1;
  // Standard output and error go to one terminal, so this holds both, interleaved as written.
  std::string bytes;  // everything the terminal received
};

// Runs Certifier with standard input, output and error on one pseudo-terminal, as an operator's
// terminal window would.
TerminalRun RunOnTerminal(const SimulatedRuntime& runtime, const std::vector<std::string>& arguments, int timeoutMs) {
  TestSupport::ProcessOptions process;
  process.environment = runtime.Environment();
  process.workingFolder = runtime.RunDir();
  process.streams = TestSupport::Streams::Terminal;
  process.terminalRows = 50;
  process.terminalColumns = 200;
  process.timeoutMs = timeoutMs;
  const TestSupport::ProcessResult result = TestSupport::RunProcess(CERTIFIER_PATH_FOR_CI_TESTS, arguments, process);
  return {result.exitStatus, result.out};
}

// What stays on a terminal's screen from `bytes`: carriage return, line feed and "erase to the
// end of the line" are obeyed, other control sequences are dropped.
std::vector<std::string> FinalScreen(const std::string& bytes) {
  // One empty row to start; row and column are the cursor, both starting at 0.
  std::vector<std::string> rows(1);
  size_t row = 0, column = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    // A carriage return moves to column 0 without clearing, so later text overwrites: "abc\rX"
    // leaves "Xbc".
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      // A line feed moves down one row and keeps the column; a new row is added when the cursor
      // passes the last one.
      if (++row == rows.size()) rows.emplace_back();
    } else if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      // A CSI sequence runs to its final byte in 0x40 to 0x7e; only 'K' acts, cutting the row at
      // the cursor, and i is set to that byte so the loop steps past it. An unfinished sequence
      // runs to the end of the bytes.
      size_t end = i + 2;
      while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
      if (end < bytes.size() && bytes[end] == 'K' && rows[row].size() > column) rows[row].resize(column);
      i = end;
    } else {
      std::string& line = rows[row];
      // Pads with spaces when the cursor is past the row's end: row "ab" with the cursor at column
      // 5 becomes "ab   " before the character goes in.
      if (line.size() < column) line.resize(column, ' ');
      if (column < line.size()) {
        line[column] = c;
      } else {
        line += c;
      }
      ++column;
    }
  }
  // A final line feed leaves an empty last row, which is dropped so the last row is the last line
  // printed.
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

// The lines of a run, comparable with another run's: the event thread's lines may come before or
// after the main thread's in either run, and how often the health-and-safety screen is dismissed
// depends on timing, so the lines are compared as a sorted list without that one.
std::vector<std::string> ComparableLines(const std::vector<std::string>& lines) {
  std::vector<std::string> kept;
  for (const std::string& line : lines) {
    if (line != "INFO: Dismissing the health and safety warning") kept.push_back(line);
  }
  std::sort(kept.begin(), kept.end());
  return kept;
}

// The same one-test run on a terminal and through a pipe: the terminal gets a status line
// rewritten in place and a closing tally, the pipe gets neither, and once the status line is
// erased the screen holds the same lines as the pipe.
TEST(CertifierProgress, StatusLineShowsOnATerminalAndLeavesThePrintedLinesAsThroughAPipe) {
  SimulatedRuntime runtime;
  ASSERT_TRUE(runtime.Start(WithBreakerBox()));
  const std::vector<std::string> arguments = CertifierArguments(OnlyTests({"TestSdkVersion"}));

  const TerminalRun terminal = RunOnTerminal(runtime, arguments, kShortRunLimitMs);
  // The same run with both outputs on one pipe, in the order they were written.
  std::vector<std::string> shellArguments = {"-c", "exec \"$0\" \"$@\" 2>&1", CERTIFIER_PATH_FOR_CI_TESTS};
  shellArguments.insert(shellArguments.end(), arguments.begin(), arguments.end());
  TestSupport::ProcessOptions process;
  process.environment = runtime.Environment();
  process.workingFolder = runtime.RunDir();
  process.timeoutMs = kShortRunLimitMs;
  const TestSupport::ProcessResult piped = TestSupport::RunProcess("/bin/sh", shellArguments, process);

  ASSERT_EQ(terminal.exitStatus, 0) << terminal.bytes;
  ASSERT_EQ(piped.exitStatus, 0) << Transcript(piped);
  // The status line starts with a carriage return so each update overwrites the last; [1/1] counts
  // tests run of tests chosen.
  EXPECT_NE(terminal.bytes.find("\r[1/1] TestSdkVersion \u00b7 watching the application \u00b7 "), std::string::npos)
      << terminal.bytes;
  // The erase-to-end-of-line after the limit clears leftovers of a longer earlier status.
  EXPECT_NE(terminal.bytes.find(" / 10 s\x1b[K"), std::string::npos) << terminal.bytes;
  EXPECT_EQ(piped.out.find('\x1b'), std::string::npos) << "nothing extra without a terminal\n" << piped.out;

  std::vector<std::string> screen = FinalScreen(terminal.bytes);
  ASSERT_FALSE(screen.empty());
  // The last row is the closing tally, printed only on a terminal (see the check on the piped
  // output at the end), so it is removed before the rows are compared.
  EXPECT_TRUE(LineMatches(screen.back(), "1 passed, 0 failed in {n} s")) << screen.back();
  screen.pop_back();
  EXPECT_EQ(ComparableLines(screen), ComparableLines(Lines(piped.out)));
  // The main thread's lines in their order, on the screen as through the pipe.
  const std::vector<std::string> mainThreadLines = {
      "Starting TestSdkVersion",
      "Please verify that the SDK version reported above is at least 1.8 if the application is supposed to make any "
      "Grasp, Haptics or boundary system calls",
      "INFO: Cleaning up...", "Test PASSED", "", "Summary:", "TestSdkVersion: Passed"};
  std::string screenText;
  // The rows are joined back into text because HasLinesInOrder takes a single string.
  for (const std::string& line : screen) screenText += line + "\n";
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(screenText, mainThreadLines, missing)) << "missing \"" << missing << "\"\n" << screenText;
  EXPECT_TRUE(HasLinesInOrder(piped.out, mainThreadLines, missing)) << "missing \"" << missing << "\"\n" << piped.out;
  // No tally line through a pipe.
  EXPECT_EQ(piped.out.find("passed,"), std::string::npos) << piped.out;
}

}  // namespace
}  // namespace CertifierE2E
