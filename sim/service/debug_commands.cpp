/*
 * Splits a command line into words, looks up the first by exact, case-sensitive name in kCommands
 * and passes the rest to that entry's function, which returns the reply text and status. Help
 * reads the same table, so a new entry also shows up in help. The words are views into the
 * caller's line and are valid only during Run.
 */
#include "sim/service/debug_commands.h"

#include <span>
#include <vector>

#include "sim/service/runtime_model.h"

namespace Sim {
namespace {

using Reply = DebugCommands::Reply;
using Words = std::span<const std::string_view>;

// " fsx.Mode\tSim45\n" gives "fsx.Mode" and "Sim45"; an empty or all-blank line gives no words.
std::vector<std::string_view> SplitWords(std::string_view line) {
  std::vector<std::string_view> words;
  constexpr std::string_view kBlanks = " \t\r\n";
  size_t position = line.find_first_not_of(kBlanks);
  while (position != std::string_view::npos) {
    const size_t end = line.find_first_of(kBlanks, position);
    words.push_back(line.substr(position, end == std::string_view::npos ? std::string_view::npos : end - position));
    position = end == std::string_view::npos ? end : line.find_first_not_of(kBlanks, end);
  }
  return words;
}

struct Command {
  std::string_view name;
  std::string_view usage;
  std::string_view help;
  Reply (*run)(RuntimeModel& model, Words arguments);
};

// Declared ahead because kCommands points to Help while Help walks kCommands.
Reply Help(RuntimeModel& model, Words arguments);

Reply FsxMode(RuntimeModel& model, Words arguments) {
  // No argument shows the mode; one argument the model accepts sets it and shows the result;
  // anything else gets the usage text.
  if (arguments.empty()) return {model.FsxMode(), DebugCommands::kOk};
  if (arguments.size() == 1 && model.SetFsxMode(arguments[0])) return {model.FsxMode(), DebugCommands::kOk};
  return {"Usage: fsx.Mode [off|Sim45|Clock45|auto]", DebugCommands::kBadArguments};
}

Reply DisplayHdmi(RuntimeModel& model, Words arguments) {
  if (arguments.size() != 1 || (arguments[0] != "0" && arguments[0] != "1")) {
    return {"Usage: display.hdmi 0|1", DebugCommands::kBadArguments};
  }
  const bool plug = arguments[0] == "1";
  // SetHdmi tells whether the state changed, so a repeat still succeeds but is reported as
  // "already" plugged in or unplugged.
  const bool changed = model.SetHdmi(plug);
  std::string text = plug ? "HDMI cable plugged in" : "HDMI cable unplugged";
  if (!changed) text = plug ? "HDMI cable already plugged in" : "HDMI cable already unplugged";
  return {text, DebugCommands::kOk};
}

Reply DisplayStatus(RuntimeModel& model, Words arguments) {
  if (!arguments.empty()) return {"Usage: display.status", DebugCommands::kBadArguments};
  return {model.DisplayState(), DebugCommands::kOk};
}

constexpr Command kCommands[] = {
    {"help", "help [command]", "List the service's commands, or show one command's usage", &Help},
    {"fsx.Mode", "fsx.Mode [off|Sim45|Clock45|auto]", "Show or set the frame synthesis mode", &FsxMode},
    {"display.hdmi", "display.hdmi 0|1", "Unplug (0) or plug in (1) the headset's HDMI cable", &DisplayHdmi},
    {"display.status", "display.status", "Show the headset display: ready, connecting or unplugged", &DisplayStatus},
};

std::string HelpLine(const Command& command) {
  return std::string(command.usage) + " - " + std::string(command.help);
}

Reply Help(RuntimeModel&, Words arguments) {
  if (arguments.empty()) {
    std::string text;
    for (const Command& command : kCommands) {
      if (!text.empty()) text += "\n";
      text += HelpLine(command);
    }
    return {text, DebugCommands::kOk};
  }
  for (const Command& command : kCommands) {
    // A name with further arguments after it matches nothing and falls through to "No help for".
    if (arguments.size() == 1 && command.name == arguments[0]) return {HelpLine(command), DebugCommands::kOk};
  }
  // The echoed word is cut to 64 characters, which keeps a long input from making a long reply.
  return {"No help for: " + std::string(arguments[0].substr(0, 64)), DebugCommands::kUnknownCommand};
}

}  // namespace

DebugCommands::Reply DebugCommands::Run(std::string_view line) const {
  const std::vector<std::string_view> words = SplitWords(line);
  if (words.empty()) return {"Empty command; try help", kUnknownCommand};
  for (const Command& command : kCommands) {
    // subspan(1) leaves out the command name; "fsx.mode" in lower case is unknown.
    if (command.name == words[0]) return command.run(model_, Words(words).subspan(1));
  }
  return {"Unknown command: " + std::string(words[0].substr(0, 64)), kUnknownCommand};
}

}  // namespace Sim
