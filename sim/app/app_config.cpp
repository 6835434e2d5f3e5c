/*
 * Turns the environment and command line into the sample app's settings and builds its help text.
 * LoadAppConfig checks the variables in a fixed order and commits them all at once.
 * ReadCommandLine only chooses between running, printing help and refusing. UsageText builds the
 * help from fixed prose, the variable list and each fault-table entry, wrapped to 100 columns by
 * AppendWrapped.
 */
#include "sim/app/app_config.h"

#include <charconv>
#include <string_view>
#include <utility>

#include "libvlm/include/VLM_CAPI.h"
#include "libvlm/src/vlm_capishim.h"

namespace SampleApp {
namespace {

bool ParseProcessId(std::string_view text, int64_t& pid) {
  // Requiring a first character from 1 to 9 refuses zero, signs, blanks and leading zeros before
  // from_chars sees them, so "007", "+5" and " 5" all fail.
  if (text.empty() || text.front() < '1' || text.front() > '9') return false;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), pid);
  // The whole text must be used up, so "12x" fails. The value must also fit 31 bits: "2147483648"
  // parses but is refused.
  return status == std::errc() && end == text.data() + text.size() && pid > 0 && pid <= 0x7fffffff;
}

// Wraps greedily at single spaces: a word moves to a new, indented line only if it would pass
// width. A word wider than the line still gets a line of its own and is not broken.
void AppendWrapped(std::string& text, std::string_view indent, std::string_view words, std::size_t width) {
  std::size_t column = indent.size();
  text += indent;
  std::size_t start = 0;
  bool first = true;
  while (start < words.size()) {
    std::size_t end = words.find(' ', start);
    if (end == std::string_view::npos) end = words.size();
    const std::string_view word = words.substr(start, end - start);
    // Example: at column 97, a 3-letter word gives 97 + 1 + 3 = 101 > 100, so it starts the next
    // line at the indent's column.
    if (!first && column + 1 + word.size() > width) {
      text += "\n";
      text += indent;
      column = indent.size();
      first = true;
    }
    if (!first) {
      text += ' ';
      ++column;
    }
    text += word;
    column += word.size();
    first = false;
    start = end + 1;
  }
  text += "\n";
}

}  // namespace

bool LoadAppConfig(const EnvironmentLookup& lookup, AppConfig& config, std::string& error) {
  // Built in a local so that a refused value leaves the caller's config untouched. When several
  // values are bad, the first in this order is the one reported.
  AppConfig loaded;
  if (const char* faults = lookup(kFaultsVariable)) {
    std::string why;
    if (!ParseFaults(faults, loaded.faults, why)) {
      error = std::string(kFaultsVariable) + ": " + why;
      return false;
    }
  }
  if (const char* verbose = lookup(kVerboseVariable)) {
    const std::string_view value(verbose);
    // Only "1" turns verbose output on. "0" or an empty value leaves it off, and anything else,
    // such as "yes", is refused.
    if (value == "1") {
      loaded.verbose = true;
    } else if (!value.empty() && value != "0") {
      error = std::string(kVerboseVariable) + ": bad value \"" + verbose + "\", expected 0 or 1";
      return false;
    }
  }
  if (const char* folder = lookup(kCopyFolderVariable)) loaded.copyFolder = folder;
  if (const char* parent = lookup(kSecondSessionVariable)) {
    if (!ParseProcessId(parent, loaded.secondSessionOf)) {
      error = std::string(kSecondSessionVariable) + ": bad value \"" + parent + "\", expected a process id";
      return false;
    }
  }
  // Only presence counts here, so even an empty value sets linger.
  loaded.linger = lookup(kLingerVariable) != nullptr;
  config = std::move(loaded);
  return true;
}

CommandLineAction ReadCommandLine(std::span<const char* const> arguments, std::string& error) {
  for (const char* argument : arguments) {
    // A null entry reads as an empty string, which is refused below like any other argument.
    const std::string_view text = argument ? argument : "";
    // Help anywhere wins, so {"x", "--help"} prints the usage instead of refusing "x".
    if (text == "--help" || text == "-h") return CommandLineAction::PrintHelp;
  }
  if (arguments.empty()) return CommandLineAction::Run;
  // Only the first argument is named in the error, however many were given.
  error = "unexpected argument \"" + std::string(arguments.front() ? arguments.front() : "") +
          "\"; the program is configured through its environment (see --help)";
  return CommandLineAction::Refuse;
}

std::string UsageText() {
  constexpr std::size_t kWidth = 100;
  std::string text;
  text += "Usage: vlm-sample-app [--help]\n\n";
  AppendWrapped(text, "",
                "A VR application for testing Certifier: it initialises the Velmor runtime (SDK 1.13), identifies its "
                "engine, creates a session and runs a 90 Hz frame loop. Every frame it reads the session status, "
                "answers recenter and quit requests, queries both eyes' render descriptions and, while visible and "
                "while the display is not lost, commits its swap chain and submits one layer whose render pose "
                "follows the eye offsets. SIGTERM (or SIGINT) ends the session and the program with status 0.",
                kWidth);
  text += "\nEnvironment:\n";
  // Kept in a named string because the table below stores only its c_str pointer, which must stay
  // valid through the loop.
  const std::string runtimeFolderHelp =
      "the folder of " + VLM::Loader::RuntimeLibraryFileName(VLM_MAJOR_VERSION) + " (else the library search path)";
  const std::pair<const char*, const char*> variables[] = {
      {"VLM_SAMPLE_APP_FAULTS=NAME[=VALUE],...", "misbehaviours to switch on (below); unset or empty: none"},
      {"VLM_SAMPLE_APP_VERBOSE=0|1", "1 prints progress on standard output; errors always go to standard error"},
      {"VLM_SAMPLE_APP_COPY_DIR=FOLDER", "where local-runtime-copy makes its copy (default: the program's folder)"},
      {"LIBVLM_DLL_DIR=FOLDER", runtimeFolderHelp.c_str()},
  };
  for (const auto& [name, help] : variables) {
    text += "  " + std::string(name) + "\n";
    AppendWrapped(text, "      ", help, kWidth);
  }
  text += "\nFaults:\n";
  for (const FaultInfo& info : FaultTable()) {
    std::string name = info.name;
    // FaultArgument::None adds no suffix; each other kind appends the placeholder for the value
    // written after the name.
    if (info.argument == FaultArgument::Milliseconds) name += "=MS";
    if (info.argument == FaultArgument::OptionalMilliseconds) name += "[=MS]";
    if (info.argument == FaultArgument::PropertyName) name += "=PROPERTY";
    text += "  " + name + "\n";
    AppendWrapped(text, "      ", info.help, kWidth);
  }
  text += "\n";
  AppendWrapped(text, "",
                "Exit status: 0 after a requested end, 1 when a runtime call the program needs fails, 2 for bad "
                "arguments or environment.",
                kWidth);
  return text;
}

}  // namespace SampleApp
