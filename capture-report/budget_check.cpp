/*
 * Parses budget and --process arguments, checks each budget against the per-process figures of a
 * CaptureAnalysis, and turns the outcome into a JUnit suite. ParseBudget fills a Budget.
 * CheckBudgets returns one BudgetResult per budget, in the same order, each pointing back into the
 * caller's budgets vector, so that vector must outlive the results. CheckReport pairs budgets[i]
 * with results[i] by index and reports any budget that has no result as an error.
 */
#include "capture-report/budget_check.h"

#include <charconv>
#include <cctype>
#include <cmath>

#include "capture-report/command_line.h"

namespace CaptureReport {

namespace {

constexpr const char* kSuiteName = "capture-report check";

// Joins the Path of each figure that takes a budget with ", ", so a rejected budget can list the
// valid choices.
std::string BudgetNames() {
  std::string names;
  for (const ProcessFigure& figure : ProcessFigure::All()) {
    if (figure.TakesBudget()) {
      names += (names.empty() ? "" : ", ") + figure.Path();
    }
  }
  return names;
}

}  // namespace

// Splits at the first '='. The fields of `budget` are written before the value is checked, so on
// false `budget` may be left partly filled.
bool ParseBudget(const std::string& text, Budget& budget, std::string& problem) {
  const size_t equals = text.find('=');
  if (equals == std::string::npos) {
    problem = "budget \"" + text + "\" is not FIGURE=VALUE";
    return false;
  }
  const std::string path = text.substr(0, equals);
  const std::optional<ProcessFigure> figure = ProcessFigure::Find(path);
  if (!figure || !figure->TakesBudget()) {
    problem = "budget \"" + text + "\": no figure \"" + path + "\" takes a budget; one of " + BudgetNames();
    return false;
  }
  budget.text = text;
  budget.figure = *figure;
  budget.limitText = text.substr(equals + 1);
  if (!ParseDecimal(budget.limitText, budget.limit)) {
    problem = "budget \"" + text + "\": the value is not a number of at least 0 (" +
              (figure->IsCount() ? "a count" : "milliseconds") + ")";
    return false;
  }
  // For a count, "3.5" is rejected because floor(3.5) is 3; "3.0" passes as 3.
  if (figure->IsCount() && budget.limit != std::floor(budget.limit)) {
    problem = "budget \"" + text + "\": " + path + " is a count: the value is a whole number";
    return false;
  }
  return true;
}

bool ParseProcessNumber(const std::string& text, size_t& number, std::string& problem) {
  const char* end = text.data() + text.size();
  const bool digits = !text.empty() && std::isdigit(static_cast<unsigned char>(text[0]));
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  // The whole text must be digits: "12x" leaves `stop` short of `end`, an overflow sets `error`,
  // and 0 is refused because places count from 1.
  if (!digits || error != std::errc() || stop != end || number == 0) {
    problem = "--process " + text + ": not a process's place in the summary (1 for the first)";
    return false;
  }
  return true;
}

std::string BudgetResult::Line() const {
  const ProcessFigure& figure = budget->figure;
  std::string line = figure.Path() + " at most " + budget->limitText + figure.UnitSuffix() + ": ";
  // An unmeasured result keeps met false, so it prints as "MISSED, not measured: ...".
  line += met ? "met, " : "MISSED, ";
  if (measured) {
    return line + figure.Format(*measured) + " in " + where;
  }
  return line + "not measured: " + where;
}

std::vector<BudgetResult> CheckBudgets(const CaptureAnalysis& analysis, const std::vector<Budget>& budgets,
                                       std::optional<size_t> process) {
  const std::vector<ProcessFrames>& processes = analysis.Processes();
  // With `process` set to 2, the loop visits only index 2; without it, every process. `*process`
  // must be below processes.size(), or processes[i] reads past the end.
  const size_t first = process.value_or(0);
  const size_t last = process ? *process + 1 : processes.size();
  std::vector<BudgetResult> results;
  for (const Budget& budget : budgets) {
    BudgetResult& result = results.emplace_back();
    result.budget = &budget;
    for (size_t i = first; i < last; ++i) {
      const std::optional<double> value = budget.figure.Value(analysis, processes[i]);
      // Keeps the largest value, and on ties the first process, because the test is strict. For
      // example, 11.9 in process 0 and 12.4 in process 1 give measured 12.4, with `where` naming
      // process 1.
      if (value && (!result.measured || *value > *result.measured)) {
        result.measured = value;
        result.where = ProcessName(i, processes[i]);
      }
    }
    if (result.measured) {
      result.met = *result.measured <= budget.limit;
    } else if (processes.empty()) {
      result.where = "no application frames in the capture";
    } else if (budget.figure.IsCount()) {
      result.where = budget.figure.NotMeasured();
    } else {
      result.where = budget.figure.NotMeasured() + " in " +
                     (process ? ProcessName(*process, processes[*process]) : "any application process");
    }
  }
  return results;
}

std::string CheckScope(const CaptureAnalysis& analysis, std::optional<size_t> process) {
  if (process) {
    // Same precondition as CheckBudgets: `*process` indexes Processes() unchecked.
    return ProcessName(*process, analysis.Processes()[*process]);
  }
  return "every application process (" + std::to_string(analysis.Processes().size()) + ")";
}

JUnit::Suite CheckReport(const std::string& capture, const std::string& scope, const std::vector<Budget>& budgets,
                         const std::vector<BudgetResult>& results, const std::string& problem, double seconds) {
  JUnit::Suite suite;
  suite.name = kSuiteName;
  suite.seconds = seconds;
  suite.timestamp = JUnit::UtcTimestamp();
  suite.properties = {{"capture", capture}};
  if (!scope.empty()) {
    suite.properties.emplace_back("processes", scope);
  }
  for (size_t i = 0; i < budgets.size(); ++i) {
    JUnit::TestCase& testCase = suite.cases.emplace_back();
    testCase.classname = kSuiteName;
    testCase.name = budgets[i].text;
    // When results run short of budgets, for instance none at all because the check could not be
    // made, each remaining budget becomes an error carrying `problem`.
    if (i >= results.size()) {
      testCase.outcome = JUnit::Outcome::Error;
      testCase.message = JUnit::OneLine(problem);
      continue;
    }
    const std::string line = results[i].Line();
    testCase.outcome = results[i].met ? JUnit::Outcome::Passed : JUnit::Outcome::Failure;
    // Only a failure gets a message; the result line always goes to the case's output.
    testCase.message = results[i].met ? "" : line;
    testCase.out = line + "\n";
  }
  // A problem alongside real results is something the check could not cover, so it is charged to
  // the suite, not to a case.
  if (!results.empty() && !problem.empty()) {
    suite.errorsOutsideCases = 1;
    suite.err = problem + "\n";
  }
  return suite;
}

}  // namespace CaptureReport
