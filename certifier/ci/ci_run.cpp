/*
 * Runs the CI extras of one run. The constructor registers the status line and the run record as
 * line listeners. Begin opens the JUnit record and the capture folder and starts the status line,
 * and sets start_, which AfterSummary measures from. BeginTest and EndTest bracket each selected
 * test in order, and End or EndEarly writes the report and gives the exit status. ordinal_
 * advances only in BeginTest, so each call names the next selected test.
 */
#include "certifier/ci/ci_run.h"

#include <iostream>
#include <utility>

#include "certifier/ci/per_test_captures.h"
#include "certifier/ci/progress_line.h"
#include "certifier/ci/run_record.h"
#include "certifier/console/output.h"
#include "libvlm/include/VLM_CAPI.h"

namespace TrcValidator {
namespace {

// The one-letter switches TCLAP lets the user combine ("-vL").
constexpr const char* kCombinableSwitches = "vlLh";

}  // namespace

// Index 0, the program name, is skipped. A long option counts only as exactly --list_tests. A
// short group counts when it holds L and every letter after the dash is one of vlLh: "-vL"
// matches, while "-Lx" and "-" do not.
bool ListTestsRequested(const std::vector<std::string>& arguments) {
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--list_tests") return true;
    if (argument.size() < 2 || argument[0] != '-' || argument[1] == '-') continue;
    if (argument.find('L') != std::string::npos &&
        argument.find_first_not_of(kCombinableSwitches, 1) == std::string::npos) {
      return true;
    }
  }
  return false;
}

int ListTests(const std::vector<std::string>& catalogueNames) {
  for (const std::string& name : catalogueNames) std::cout << name << '\n';
  std::cout.flush();
  return 0;
}

CiRun::CiRun(const CiArguments& arguments, std::vector<std::string> selectedTests, const std::string& applicationPath,
             const std::vector<std::string>& commandLine)
    : junitPath_(arguments.junit.getValue()),
      exitNonzeroOnFailure_(arguments.exitNonzeroOnFailure.getValue()),
      captureDir_(arguments.captureDir.getValue()),
      selected_(std::move(selectedTests)),
      applicationPath_(applicationPath) {
  // Both do nothing until Begin starts them. The status line first: it is cleared before the
  // record takes the line and comes back after.
  AddLineListener(ProgressLineListener());
  AddLineListener(RunRecordListener());
  // Joins the arguments after the program name with single spaces: {"certifier", "--junit",
  // "r.xml"} gives "--junit r.xml".
  for (size_t i = 1; i < commandLine.size(); ++i) commandLine_ += (i > 1 ? " " : "") + commandLine[i];
}

bool CiRun::Begin() {
  start_ = std::chrono::steady_clock::now();
  if (!junitPath_.empty()) {
    std::string problem;
    if (!StartRunRecord(selected_, junitPath_, problem)) {
      WriteLine(Console::Err, "ERROR: Unable to open JUnit report file " + junitPath_ + ": " + problem);
      return false;
    }
    SetRunProperty("path", applicationPath_);
    SetRunProperty("certifier_version", kCertifierVersion);
    SetRunProperty("options", commandLine_);
  }
  if (!captureDir_.empty()) {
    std::string problem;
    if (!StartTestCaptures(captureDir_, problem)) {
      WriteLine(Console::Err, "ERROR: Unable to create capture folder " + captureDir_ + ": " + problem);
      return false;
    }
  }
  StartProgressLine();
  return true;
}

void CiRun::RuntimeReady() {
  // Only the report names the runtime's version: a run without one makes no call it does not need.
  if (junitPath_.empty()) return;
  const char* version = vlm_GetVersionString();
  SetRunProperty("runtime_version", version != nullptr ? version : "");
}

void CiRun::BeginTest() {
  // Past the last selected test nothing is touched. The status line numbers tests from 1, so the
  // third of five shows 3 of 5.
  if (ordinal_ >= selected_.size()) return;
  SetProgressTest(static_cast<int>(ordinal_ + 1), static_cast<int>(selected_.size()), selected_[ordinal_]);
  BeginRecordedTest(ordinal_);
  NameNextTestCapture(selected_[ordinal_]);
  ++ordinal_;
}

void CiRun::EndTest(std::optional<Verdict> verdict) {
  EndTestCapture();
  EndRecordedTest(verdict);
  SetProgressTest(0, 0, "");
}

void CiRun::AfterSummary(const std::vector<TestResult>& results) {
  StopProgressLine();
  if (results.empty()) return;
  int failed = 0;
  // Any result that is not Failed counts as passed: with 5 results and 2 failed, the closing count
  // shows 3 and 2.
  for (const TestResult& result : results) failed += result.verdict == Verdict::Failed;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
  PrintClosingCount(static_cast<int>(results.size()) - failed, failed, elapsed.count());
}

int CiRun::End(int status, const std::vector<TestResult>& results) {
  // A report that cannot be written makes the status 1, whatever the run's own status was. A
  // nonzero run status is kept. Only a status of 0 with the switch set becomes 2, when any result
  // failed.
  if (!WriteRunReport()) return 1;
  if (status != 0 || !exitNonzeroOnFailure_) return status;
  for (const TestResult& result : results) {
    if (result.verdict == Verdict::Failed) return kExitTestsFailed;
  }
  return status;
}

int CiRun::EndEarly() {
  FinishRunEarly();
  return 1;
}

}  // namespace TrcValidator
