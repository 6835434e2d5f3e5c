/*
 * Parses capture-report's arguments and builds its usage texts from one table, kCommands, which
 * both names the valid commands (through Find) and groups them into report and gate families for
 * IsGate and UsageOf. ParseCommandLine checks the command first, then walks the remaining
 * arguments in one pass. TakeOption offers each argument to the options of that command and moves
 * the index past any value it consumes. Anything left over is a capture file. Once all arguments
 * are read, the per-command requirements are checked in a fixed order, so only the first problem
 * found is reported.
 */
#include "capture-report/command_line.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>

namespace CaptureReport {

namespace {

// Commands of the same family are listed together in a usage text; the family also decides IsGate.
enum class Family { Report, Gate };

struct CommandUsage {
  const char* name;
  Family family;
  const char* synopsis;  // after "capture-report "
  // Slots after the lines a command gives are null by aggregate initialisation, which is what
  // stops Usage's description loop; a fourth line needs a larger array.
  std::array<const char*, 3> description;  // its lines, null after the last
};

// One table for the usage and for which commands there are.
const CommandUsage kCommands[] = {
    {"summary", Family::Report, "summary CAPTURE.json [--json]",
     {"frame counts, frame interval and CPU/GPU time percentiles (ms), frames over the",
      "display's budget, lost frames and gaps, compositor timings"}},
    {"trace", Family::Report, "trace CAPTURE.json -o TRACE.json",
     {"a timeline in Trace Event Format for the Perfetto UI or chrome://tracing"}},
    {"plot", Family::Report, "plot CAPTURE.json -o PLOT.svg", {"a frame-time chart as a self-contained SVG"}},
    {"check", Family::Gate, "check CAPTURE.json --budget FIGURE=VALUE... [--process N] [--junit FILE]",
     {"each budget met or missed, a line each: a figure of the summary named by its path in",
      "summary --json (frameIntervalMs.p99=13, lost=0) at most VALUE in its unit, for every",
      "application process or the N-th; status 0 all met, 1 one missed, 2 bad input"}},
    {"compare", Family::Gate, "compare BASE.json NEW.json [--max-regression PERCENT] [--json]",
     {"each figure of two captures per application process (the N-th with the N-th) and its",
      "change; --max-regression PERCENT fails (status 1) when a percentile of the frame",
      "interval or the lost frames grew by more"}},
};

// Linear search over the table; null for any name not in it, which callers treat as an unknown
// command.
const CommandUsage* Find(const std::string& command) {
  for (const CommandUsage& usage : kCommands) {
    if (command == usage.name) {
      return &usage;
    }
  }
  return nullptr;
}

// The first included synopsis gets "usage: " and later ones seven spaces of the same width, so the
// synopses line up under each other.
std::string Usage(bool report, bool gate) {
  std::string text;
  const auto included = [&](const CommandUsage& usage) {
    return usage.family == Family::Report ? report : gate;
  };
  for (const CommandUsage& usage : kCommands) {
    if (included(usage)) {
      text += std::string(text.empty() ? "usage: " : "       ") + "capture-report " + usage.synopsis + "\n";
    }
  }
  text += "\n";
  for (const CommandUsage& usage : kCommands) {
    if (!included(usage)) {
      continue;
    }
    bool first = true;
    for (const char* line : usage.description) {
      if (line == nullptr) {
        break;
      }
      std::string name = first ? usage.name : "";
      // Pads the name, or blank continuation lines, to eight columns so every description starts
      // in the same column.
      name.resize(8, ' ');
      text += "  " + name + " " + line + "\n";
      first = false;
    }
  }
  return text;
}

// The value after the option at `i`; false when there is none.
bool TakeValue(const std::vector<std::string>& arguments, size_t& i, std::string& value,
               std::string& problem) {
  // `i` is the last index, so nothing follows the option; for example, "trace x.json -o" gives "-o
  // needs a file name".
  if (i + 1 == arguments.size()) {
    const bool file = arguments[i] == "-o" || arguments[i] == "--output";
    problem = arguments[i] + (file ? " needs a file name" : " needs a value");
    return false;
  }
  // Advances `i` onto the value so the caller's loop resumes after it; a value that starts with
  // '-' is taken as it is.
  value = arguments[++i];
  return true;
}

// The same for an option given at most once, whose value is not empty.
bool TakeSingleValue(const std::vector<std::string>& arguments, size_t& i, std::string& value,
                     std::string& problem) {
  // A non-empty value means the option was seen before; this works because an empty value is
  // rejected below and never kept.
  if (!value.empty()) {
    problem = arguments[i] + " given twice";
    return false;
  }
  if (!TakeValue(arguments, i, value, problem)) {
    return false;
  }
  if (value.empty()) {
    // `i` now points at the value, so the option's own name is one back.
    problem = arguments[i - 1] + " needs a value";
    return false;
  }
  return true;
}

// Takes `arguments[i]` (and its value) when it is an option of `line.command`: `taken` says
// whether it was one. False for an option whose value is missing or wrong.
bool TakeOption(const std::vector<std::string>& arguments, size_t& i, CommandLine& line, bool& taken,
                std::string& problem) {
  const std::string& argument = arguments[i];
  const std::string& command = line.command;
  // Set before the checks so every matched option reports itself; only the fall-through at the end
  // clears it.
  taken = true;
  if (argument == "--json" && (command == "summary" || command == "compare")) {
    line.json = true;
    return true;
  }
  if ((argument == "-o" || argument == "--output") && (command == "trace" || command == "plot")) {
    return TakeValue(arguments, i, line.output, problem);
  }
  if (command == "check" && argument == "--budget") {
    // Each --budget appends a fresh string for TakeValue to fill, so the option may repeat.
    return TakeValue(arguments, i, line.budgets.emplace_back(), problem);
  }
  if (command == "check" && argument == "--process") {
    return TakeSingleValue(arguments, i, line.process, problem);
  }
  if (command == "check" && argument == "--junit") {
    return TakeSingleValue(arguments, i, line.junit, problem);
  }
  if (command == "compare" && argument == "--max-regression") {
    return TakeSingleValue(arguments, i, line.maxRegression, problem);
  }
  taken = false;
  return true;
}

}  // namespace

bool IsGate(const std::string& command) {
  const CommandUsage* usage = Find(command);
  return usage != nullptr && usage->family == Family::Gate;
}

std::string UsageOf(const std::string& command) {
  const CommandUsage* usage = Find(command);
  if (usage == nullptr) {
    return FullUsage();
  }
  return Usage(usage->family == Family::Report, usage->family == Family::Gate);
}

std::string FullUsage() { return Usage(true, true); }

bool ParseDecimal(const std::string& text, double& value) {
  // Requiring a leading digit or '.' rejects a sign, a leading space and words such as "inf" or
  // "nan" before from_chars sees them.
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.')) {
    return false;
  }
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  // The whole text must be consumed, so "13ms" fails at 'm', and the fixed format stops "1e3" at
  // 'e'.
  return error == std::errc() && stop == end && std::isfinite(value);
}

bool ParseCommandLine(const std::vector<std::string>& arguments, CommandLine& line, std::string& problem) {
  if (arguments.empty()) {
    problem = "no command given";
    return false;
  }
  line.command = arguments[0];
  if (Find(line.command) == nullptr) {
    problem = "unknown command \"" + line.command + "\"";
    return false;
  }
  // compare is the only command that takes two captures, BASE then NEW.
  const size_t captures = line.command == "compare" ? 2 : 1;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    bool taken = false;
    // Options are tried before anything else, so they may come before, between or after the
    // capture files.
    if (!TakeOption(arguments, i, line, taken, problem)) {
      return false;
    }
    if (taken) {
      continue;
    }
    // A lone "-" is one character long, so it is taken as a capture name, not an option.
    if (argument.size() > 1 && argument[0] == '-') {
      problem = "unknown option \"" + argument + "\" for " + line.command;
      return false;
    }
    // An extra capture is rejected as soon as it appears, before any later argument is looked at.
    if (line.captures.size() == captures) {
      problem = captures == 1 ? "more than one capture file given" : "more than two capture files given";
      return false;
    }
    line.captures.push_back(argument);
  }
  // An empty argument still fills a capture slot, so it is caught here rather than by the count.
  if (line.captures.empty() || line.captures[0].empty()) {
    problem = "no capture file given";
    return false;
  }
  if (captures == 2 && (line.captures.size() < 2 || line.captures[1].empty())) {
    problem = "compare needs two capture files: BASE NEW";
    return false;
  }
  if ((line.command == "trace" || line.command == "plot") && line.output.empty()) {
    problem = line.command + " needs an output file: -o FILE";
    return false;
  }
  if (line.command == "check" && line.budgets.empty()) {
    problem = "check needs at least one budget: --budget FIGURE=VALUE";
    return false;
  }
  return true;
}

}  // namespace CaptureReport
