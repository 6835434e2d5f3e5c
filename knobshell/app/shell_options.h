#pragma once

#include <optional>
#include <string>
#include <vector>

#include "knobshell/shell/command_input.h"

namespace Knobshell {

class ShellOutput;

struct ShellOptions {
  bool serverCommandsEnabled = true;
  bool stopOnError = false;                 // -e: the first failed line ends the shell with 1
  std::optional<CommandInput> commandFile;  // open when -f named a file
};

struct OptionsOutcome {
  bool run;      // false: end the program now with exitCode
  int exitCode;
};

// Which usage -h prints: the classic four lines, which scripts and other tools compare
// byte for byte, or those followed by the options added since, for someone at a terminal.
enum class UsageText { Classic, Full };

// Reads the command line (without the program name) left to right; words it does not know are
// passed over. -h/--help prints the usage and ends at once with 0; so does --version with
// "knobshell <version>". -f/--file opens the next word
// as the command file (a later one replaces an earlier one); a file that cannot be opened, or no
// word after the option, prints an error and ends with -1. -d/--disable-server-commands turns
// server commands off; -s/--enable-server-commands is accepted and changes nothing, so -d wins
// wherever it stands. -e/--stop-on-error makes the first failed or refused line end the shell.
OptionsOutcome ParseShellOptions(const std::vector<std::string>& arguments, ShellOutput& output,
                                 ShellOptions& options, UsageText usage = UsageText::Classic);

void PrintUsage(ShellOutput& output, UsageText usage = UsageText::Classic);

}  // namespace Knobshell
