#pragma once

// What a run gives a CI job on top of the console output: the options (--junit FILE,
// --list_tests/-L, --exit_nonzero_on_failure, --capture_dir DIR), the JUnit report at the end and
// at early ends, each test's capture, the
// status line and the closing count on a terminal, and the exit status 2 for failed tests when
// asked. Without the options and without a terminal on standard error, none of it prints anything.

#include <tclap/CmdLine.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "certifier/ci/verdict.h"
#include "version/project_version.h"

namespace TrcValidator {

// What --version prints and the JUnit report records: the project's version.
inline constexpr const char* kCertifierVersion = VLM::kProjectVersion;
// The exit status of a completed run in which a selected test failed, with --exit_nonzero_on_failure.
inline constexpr int kExitTestsFailed = 2;

struct CiArguments {
  TCLAP::SwitchArg listTests{"L", "list_tests", "Print the names of the tests in catalogue order and exit"};
  TCLAP::ValueArg<std::string> junit{"", "junit", "Write a JUnit XML report of the run to this file", false, "",
                                     "string"};
  TCLAP::SwitchArg exitNonzeroOnFailure{"", "exit_nonzero_on_failure",
                                        "Exit with status 2 when a selected test failed"};
  TCLAP::ValueArg<std::string> captureDir{"", "capture_dir",
                                          "Keep each test's events as a capture in this folder, one <test name>.json "
                                          "per test",
                                          false, "", "string"};
  void Add(TCLAP::CmdLine& cmd) {
    cmd.add(listTests);
    cmd.add(junit);
    cmd.add(exitNonzeroOnFailure);
    cmd.add(captureDir);
  }
};

// True when the command line asks for the test list (-L, --list_tests, or -L among combined
// switches), which makes --path unnecessary. Decided before TCLAP parses, since TCLAP needs to know
// whether --path is required.
bool ListTestsRequested(const std::vector<std::string>& arguments);

// Prints the catalogue's names, one per line; the exit status (0).
int ListTests(const std::vector<std::string>& catalogueNames);

class CiRun {
 public:
  // `selectedTests`: the names of the tests the run goes through, in catalogue order.
  // `commandLine`: the program's arguments as given, its name first (recorded in the report).
  // Adds the status line and the run record to the console output's listeners (see output.h): the
  // entry constructs the one CiRun on the main thread before the run's other threads print.
  CiRun(const CiArguments& arguments, std::vector<std::string> selectedTests, const std::string& applicationPath,
        const std::vector<std::string>& commandLine);

  // Before the runtime is touched: the report file must be writable. False after printing the
  // ERROR line (the run ends with status 1).
  bool Begin();
  void RuntimeReady();
  // The next selected test begins.
  void BeginTest();
  // The test has ended with `verdict`; none: it ended before its verdict (a preparation that found
  // nothing to test).
  void EndTest(std::optional<Verdict> verdict);
  void AfterSummary(const std::vector<TestResult>& results);
  // The run's exit status from `status` (the run's own): the report is written, and a run with
  // failed tests ends with 2 when asked to.
  int End(int status, const std::vector<TestResult>& results);
  // The run could not go on before its first test: the report with the reason; the status (1).
  int EndEarly();

 private:
  std::string junitPath_;
  bool exitNonzeroOnFailure_;
  std::string captureDir_;
  std::vector<std::string> selected_;
  std::string applicationPath_;
  std::string commandLine_;
  size_t ordinal_ = 0;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace TrcValidator
