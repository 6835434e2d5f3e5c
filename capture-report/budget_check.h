#pragma once

// `check`'s budgets: a figure of the summary at most a value, for every application process of a
// capture or for one, each met or missed, with the measured value.
//   Budget budget;
//   ParseBudget("frameIntervalMs.p99=13", budget, problem);
//   CheckBudgets(analysis, {budget}, std::nullopt)[0].Line()
//     -> "frameIntervalMs.p99 at most 13 ms: met, 11.985 ms in application 1 (process 4242)"

#include <optional>
#include <string>
#include <vector>

#include "capture-report/capture_analysis.h"
#include "capture-report/process_figures.h"
#include "junit/junit_document.h"

namespace CaptureReport {

struct Budget {
  std::string text;  // as given: "frameIntervalMs.p99=13"
  ProcessFigure figure;
  std::string limitText;  // as given: "13"
  double limit = 0;
};

// Reads "FIGURE=VALUE": FIGURE a per-process figure of the summary that takes a budget, VALUE a
// decimal number of at least 0 (a whole one for a count). False with the reason in `problem`.
bool ParseBudget(const std::string& text, Budget& budget, std::string& problem);

// Reads --process N: a process's place in the summary, from 1. False with the reason.
bool ParseProcessNumber(const std::string& text, size_t& number, std::string& problem);

struct BudgetResult {
  const Budget* budget = nullptr;
  bool met = false;
  std::optional<double> measured;  // the largest among the processes it applies to
  std::string where;               // the process it was measured in, or why it was not measured

  std::string Line() const;
};

// Every budget for every application process (`process` nothing), or for the `*process`-th (from
// 0, below analysis.Processes().size()). A budget is met when the figure is at most its value in
// each process that measured it, and missed when no process measured it.
std::vector<BudgetResult> CheckBudgets(const CaptureAnalysis& analysis, const std::vector<Budget>& budgets,
                                       std::optional<size_t> process);

// The processes a check applies to, as its report names them: "every application process (2)" or
// "application 2 (process 4242)".
std::string CheckScope(const CaptureAnalysis& analysis, std::optional<size_t> process);

// The JUnit report of a check: one testcase per budget, failed when missed. `problem`, when not
// empty, is what kept the check from being made (every budget is in error with it) or what it
// could not cover (an error of the suite).
JUnit::Suite CheckReport(const std::string& capture, const std::string& scope, const std::vector<Budget>& budgets,
                         const std::vector<BudgetResult>& results, const std::string& problem, double seconds);

}  // namespace CaptureReport
