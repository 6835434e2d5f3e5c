#pragma once

// capture-report's command line: the command, its captures and its options, checked against the
// usage of that command; and the usage texts.

#include <string>
#include <vector>

namespace CaptureReport {

// The exit statuses. summary, trace and plot: 0 done, 1 a capture that could not be read or an
// output that could not be written, 2 a command line that is not understood. check and compare,
// for a CI job: 0 every budget met (or no gate), 1 one missed, 2 anything that keeps the answer
// from being known (the command line, a capture, the report file).
enum ExitStatus : int {
  kDone = 0,
  kBadInput = 1,
  kUsage = 2,
  kGateMet = 0,
  kGateMissed = 1,
  kGateBadInput = 2,
};

struct CommandLine {
  std::string command;
  std::vector<std::string> captures;  // one; two for compare (BASE, NEW)
  std::string output;                 // trace, plot: -o
  bool json = false;                  // summary, compare
  std::vector<std::string> budgets;   // check: each --budget as given
  std::string process;                // check: --process as given, empty for every process
  std::string junit;                  // check: --junit
  std::string maxRegression;          // compare: --max-regression as given, empty for no gate
};

// False with the reason in `problem` for a line that does not fit the usage.
bool ParseCommandLine(const std::vector<std::string>& arguments, CommandLine& line, std::string& problem);

// The usage of the commands `command` belongs with (the reports: summary, trace, plot; the
// gates: check, compare), for an error in its command line; every command's for an unknown one.
std::string UsageOf(const std::string& command);
// Every command's usage, for --help.
std::string FullUsage();

bool IsGate(const std::string& command);

// A plain decimal number of at least 0, as a budget or a percentage is given ("13", "0.5"): no
// sign, exponent, infinity or spaces. False for anything else.
bool ParseDecimal(const std::string& text, double& value);

}  // namespace CaptureReport
