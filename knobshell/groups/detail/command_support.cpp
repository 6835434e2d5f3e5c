/*
 * Builds one group node under the registry root and wraps each entry's action in a handler that
 * checks the argument count first, so actions may index their first minArguments arguments freely.
 */
#include "knobshell/groups/detail/command_support.h"

#include <utility>

namespace Knobshell::Detail {

void AddGroup(CommandRegistry& registry, const char* name, std::vector<CommandEntry> entries) {
  CommandNode& group = registry.Root().Add(name, "");
  for (CommandEntry& entry : entries) {
    // The count and action move into the handler; the entry's syntax moves out afterwards.
    CommandNode& command = group.Add(
        entry.name, entry.usage,
        [minArguments = entry.minArguments, action = std::move(entry.action)](
            CommandRegistry& running, std::string& output) {
          const Arguments& arguments = running.Arguments();
          if (arguments.size() < minArguments) {
            return CommandResult::MissingArguments;
          }
          return action(arguments, output);
        });
    command.SetSyntax(std::move(entry.syntax));
  }
}

}  // namespace Knobshell::Detail
