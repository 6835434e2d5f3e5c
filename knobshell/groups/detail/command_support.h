#pragma once

// Helpers shared by the command groups: the group table that registers them, argument reading
// and the setter results.

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "knobshell/runtime/runtime_properties.h"
#include "knobshell/shell/argument_conversion.h"
#include "knobshell/shell/command_registry.h"
#include "knobshell/shell/command_result.h"
#include "knobshell/shell/command_syntax.h"

namespace Knobshell::Detail {

using Arguments = std::vector<std::string>;
using CommandAction = std::function<CommandResult(const Arguments& arguments, std::string& output)>;

struct CommandEntry {
  const char* name;
  const char* usage;
  std::size_t minArguments;  // fewer give MissingArguments before the action runs
  CommandAction action;      // runs with at least minArguments arguments
  CommandSyntax syntax = {};  // what the arguments may be, for the shell's checks and for Tab
};

// Adds the top-level group `name` (empty usage, no handler) with one command per entry.
void AddGroup(CommandRegistry& registry, const char* name, std::vector<CommandEntry> entries);

// A runtime setter has succeeded only when it returned exactly 1.
inline CommandResult SetterResult(char returned) {
  return IsExactlyOne(returned) ? CommandResult::Ok : CommandResult::Failed;
}

// The setter's result; the cached field takes `value` only when the setter succeeded.
template <typename Field, typename Value>
CommandResult CacheOnSuccess(char returned, Field& cache, const Value& value) {
  if (!IsExactlyOne(returned)) {
    return CommandResult::Failed;
  }
  cache = value;
  return CommandResult::Ok;
}

// Converts the first N arguments; on the first that is no number, its message is the output.
template <std::size_t N>
bool ConvertFloats(const Arguments& arguments, std::array<float, N>& values, std::string& output) {
  for (std::size_t index = 0; index < N; ++index) {
    if (!ConvertFloat(arguments[index], values[index], output)) {
      return false;
    }
  }
  return true;
}

inline char ToRuntimeBool(bool value) { return value ? 1 : 0; }

}  // namespace Knobshell::Detail
