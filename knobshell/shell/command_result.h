#pragma once

#include <cstdint>

namespace Knobshell {

// What a command handler, and so one line of the command tree, came to. The shell prints only
// MissingArguments by itself; every other outcome speaks through the handler's output text.
enum class CommandResult : int32_t {
  Failed = 0,            // the runtime or service refused, or a value was out of range
  Ok = 1,
  InvalidCommand = 2,    // an empty line, or a word that names nothing
  MissingArguments = 4,  // fewer positional arguments than the command needs
  HelpNotFound = 5,      // help about a path that does not exist
  Exit = 6,
};

}  // namespace Knobshell
