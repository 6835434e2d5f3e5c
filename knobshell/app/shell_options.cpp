/*
 * Parses the shell's command line in one pass and prints the usage, the version or an error when
 * the run should end instead of starting the shell. The outcome's run flag tells the caller
 * whether to go on with `options`.
 */
#include "knobshell/app/shell_options.h"

#include "knobshell/shell/shell_output.h"
#include "version/project_version.h"

namespace Knobshell {

void PrintUsage(ShellOutput& output, UsageText usage) {
  output.Print("USAGE: CLI [OPTIONS]\n\n");
  output.Print("   -h|--help                      Print this help message\n");
  output.Print("   -f|--file FILE                 Specify a file that contains debug commands\n");
  output.Print("   -d|--disable-server-commands   Disable generic server-side string commands\n");
  if (usage == UsageText::Full) {
    output.Print("   -e|--stop-on-error             End at the first failed command, with status 1\n");
  }
}

OptionsOutcome ParseShellOptions(const std::vector<std::string>& arguments, ShellOutput& output,
                                 ShellOptions& options, UsageText usage) {
  // Options are applied left to right, so anything before a -h, -f failure or --version is already
  // set in `options` when the parse returns early.
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string& word = arguments[index];
    if (word == "-h" || word == "--help") {
      PrintUsage(output, usage);
      return {false, 0};
    }
    if (word == "--version") {
      output.Print("knobshell %s\n", VLM::kProjectVersion);
      return {false, 0};
    }
    if (word == "-f" || word == "--file") {
      // A trailing -f or --file with no word after it ends the run with -1 and does not read past
      // the end.
      if (index + 1 == arguments.size()) {
        output.Print("ERROR: Missing file name after %s\n", word.c_str());
        return {false, -1};
      }
      const std::string& path = arguments[++index];
      // Any file opened by an earlier -f is released before the next one is opened.
      options.commandFile.reset();
      options.commandFile = CommandInput::Open(path);
      if (!options.commandFile) {
        output.Print("ERROR: Unable to open file: %s\n", path.c_str());
        return {false, -1};
      }
    } else if (word == "-d" || word == "--disable-server-commands") {
      options.serverCommandsEnabled = false;
    } else if (word == "-e" || word == "--stop-on-error") {
      options.stopOnError = true;
    }
  }
  // Unknown words fall through to here without an error.
  return {true, 0};
}

}  // namespace Knobshell
