/*
 * Runs the two gating commands, check and compare, turning a command line into kGateMet,
 * kGateMissed or kGateBadInput. Each validates its options first, then reads its captures into a
 * CaptureAnalysis, prints its findings on `out` and problems on `err`. check evaluates the parsed
 * budgets against one process or all of them, and can also write a JUnit report through
 * ReportOutput, even after a failed read, so the job still gets a report. Both refuse to call a
 * gate met when an analysis left out application processes beyond kMaxApplicationProcesses.
 */
#include "capture-report/gate_commands.h"

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "capture-report/budget_check.h"
#include "capture-report/capture_analysis.h"
#include "capture-report/capture_comparison.h"
#include "capture-report/capture_reader.h"
#include "capture-report/report_output.h"

namespace CaptureReport {

namespace {

// Prints the problem followed by the command's usage, and returns bad input rather than a usage
// status, since the gate commands have only the three statuses.
int Refused(FILE* err, const std::string& problem, const std::string& command) {
  std::fprintf(err, "capture-report: %s\n%s", problem.c_str(), UsageOf(command).c_str());
  return kGateBadInput;
}

std::string LeftOutText(const CaptureAnalysis& analysis) {
  const LeftOut& leftOut = analysis.LeftOutEvents();
  // Reads, for example, "application processes after the first 64 left out (12 frames, 3 lost)".
  return "application processes after the first " + std::to_string(kMaxApplicationProcesses) + " left out (" +
         std::to_string(leftOut.frames) + " frames, " + std::to_string(leftOut.lostFrames) + " lost)";
}

bool ReadAnalysis(const std::string& path, CaptureAnalysis& analysis, std::string& problem) {
  ReadError error;
  if (ReadCapture(path, analysis, error)) {
    return true;
  }
  problem = FormatReadError(path, error);
  return false;
}

// The budgets of the command line, each figure at most once.
bool ParseBudgets(const std::vector<std::string>& texts, std::vector<Budget>& budgets, std::string& problem) {
  // Sizing `budgets` up front lets each ParseBudget fill its own slot; each new budget is then
  // compared only with the ones before it, so a clash names the earlier text first.
  budgets.resize(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    if (!ParseBudget(texts[i], budgets[i], problem)) {
      return false;
    }
    for (size_t j = 0; j < i; ++j) {
      // The comparison is on the parsed figure's path, not on the text, so two budgets written
      // differently but naming the same figure still clash.
      if (budgets[j].figure.Path() == budgets[i].figure.Path()) {
        problem = "two budgets on " + budgets[i].figure.Path() + ": \"" + budgets[j].text + "\" and \"" +
                  budgets[i].text + "\"";
        return false;
      }
    }
  }
  return true;
}

// Writes the check's JUnit report when one was asked for; false after a line on `err`.
bool WriteReport(std::optional<ReportOutput>& report, const JUnit::Suite& suite, FILE* err) {
  if (!report) {
    return true;
  }
  std::string problem;
  FILE* file = report->Open(problem);
  // 0 when the suite was written or nothing was opened; on a failed write, its errno, or EIO when
  // errno is 0, so Commit still sees a failure.
  const int writeError = file == nullptr ? 0 : (JUnit::WriteSuite(file, suite) ? 0 : (errno != 0 ? errno : EIO));
  // Commit is skipped when Open failed; one message covers both cases, with `problem` filled by
  // whichever step failed.
  if (file == nullptr || !report->Commit(writeError, problem)) {
    std::fprintf(err, "capture-report: %s: cannot write: %s\n", report->Name().c_str(), problem.c_str());
    return false;
  }
  return true;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int CheckCommand(const CommandLine& line, FILE* out, FILE* err) {
  // Started before any parsing, so the report's time covers the whole command, reading included.
  const auto start = std::chrono::steady_clock::now();
  const std::string& capture = line.captures[0];
  std::vector<Budget> budgets;
  std::string problem;
  if (!ParseBudgets(line.budgets, budgets, problem)) {
    return Refused(err, problem, line.command);
  }
  std::optional<size_t> process;
  if (!line.process.empty()) {
    size_t number = 0;
    if (!ParseProcessNumber(line.process, number, problem)) {
      return Refused(err, problem, line.command);
    }
    // The process number counts from 1 and `process` holds the 0-based index into
    // analysis.Processes(): a number of 2 selects index 1.
    process = number - 1;
  }
  std::optional<ReportOutput> report;
  if (!line.junit.empty()) {
    if (line.junit == "-") {
      return Refused(err, "--junit needs a file: standard output has the check's lines", line.command);
    }
    report.emplace(line.junit, out);
    // Checked before anything is read or opened, so a report path that leads to the capture,
    // directly or through a link, is refused instead of overwriting the input.
    if (report->LeadsTo(capture)) {
      return Refused(err, "the report " + line.junit + " is the capture file " + capture + " itself", line.command);
    }
  }

  CaptureAnalysis analysis;
  if (!ReadAnalysis(capture, analysis, problem)) {
    std::fprintf(err, "capture-report: %s\n", problem.c_str());
    // The report is still written, with an empty scope, no results and the read problem as its
    // message; a failure to write it is printed, but the status stays bad input.
    WriteReport(report, CheckReport(capture, "", budgets, {}, problem, SecondsSince(start)), err);
    return kGateBadInput;
  }
  const size_t processes = analysis.Processes().size();
  // Compared with the number of kept processes: asking for 3 in a capture with 2 gives "no
  // application 3: the capture has 2 application processes".
  if (process && *process >= processes) {
    problem = capture + ": no application " + std::to_string(*process + 1) + ": the capture has " +
              std::to_string(processes) + (processes == 1 ? " application process" : " application processes");
    std::fprintf(err, "capture-report: %s\n", problem.c_str());
    WriteReport(report, CheckReport(capture, "", budgets, {}, problem, SecondsSince(start)), err);
    return kGateBadInput;
  }

  const std::string scope = CheckScope(analysis, process);
  const std::vector<BudgetResult> results = CheckBudgets(analysis, budgets, process);
  size_t missed = 0;
  std::fprintf(out, "%s: %zu %s for %s\n", capture.c_str(), budgets.size(),
               budgets.size() == 1 ? "budget" : "budgets", scope.c_str());
  for (const BudgetResult& result : results) {
    std::fprintf(out, "%s\n", result.Line().c_str());
    missed += result.met ? 0 : 1;
  }
  // All met prints "met: 5 of 5"; otherwise it prints the missed count, e.g. "MISSED: 2 of 5".
  std::fprintf(out, missed == 0 ? "met: %zu of %zu\n" : "MISSED: %zu of %zu\n", missed == 0 ? budgets.size() : missed,
               budgets.size());
  // Budgets for every process cannot be known to be met when some were not read.
  std::string uncovered;
  // Only when all processes are checked: a selected process was already shown to be among the kept
  // ones, so left-out events cannot concern it.
  if (!process && analysis.LeftOutEvents().Any()) {
    uncovered = capture + ": " + LeftOutText(analysis) + ": not checked";
    std::fprintf(err, "capture-report: %s\n", uncovered.c_str());
  }
  // The report is written first, so it records the left-out message even when the status then
  // turns to bad input despite every budget being met.
  if (!WriteReport(report, CheckReport(capture, scope, budgets, results, uncovered, SecondsSince(start)), err) ||
      !uncovered.empty()) {
    return kGateBadInput;
  }
  return missed == 0 ? kGateMet : kGateMissed;
}

int CompareCommand(const CommandLine& line, FILE* out, FILE* err) {
  // Empty without a maximum regression; then compare only prints and always returns met.
  std::optional<double> gate;
  std::string problem;
  if (!line.maxRegression.empty()) {
    double percent = 0;
    if (!ParseMaxRegression(line.maxRegression, percent, problem)) {
      return Refused(err, problem, line.command);
    }
    gate = percent;
  }
  const std::string& basePath = line.captures[0];
  const std::string& newPath = line.captures[1];
  CaptureAnalysis base;
  CaptureAnalysis now;
  // The new capture is not read when the base one fails, and `problem` names whichever failed.
  if (!ReadAnalysis(basePath, base, problem) || !ReadAnalysis(newPath, now, problem)) {
    std::fprintf(err, "capture-report: %s\n", problem.c_str());
    return kGateBadInput;
  }
  const Comparison comparison = Compare(base, now, gate);
  const std::string text = line.json ? ComparisonJson(basePath, base, newPath, now, comparison)
                                     : ComparisonText(basePath, base, newPath, now, comparison);
  std::fputs(text.c_str(), out);
  if (gate) {
    // A gate cannot be known to be met for processes that were not read.
    bool uncovered = false;
    // Both captures are checked before returning, so each one that left processes out gets its own
    // line.
    for (const auto& [path, analysis] : {std::pair{&basePath, &base}, std::pair{&newPath, &now}}) {
      if (analysis->LeftOutEvents().Any()) {
        std::fprintf(err, "capture-report: %s: %s: not compared\n", path->c_str(), LeftOutText(*analysis).c_str());
        uncovered = true;
      }
    }
    if (uncovered) {
      return kGateBadInput;
    }
  }
  return gate && comparison.GateMissed() ? kGateMissed : kGateMet;
}

}  // namespace CaptureReport
