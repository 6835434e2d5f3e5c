#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Knobshell {

class CommandCompleter;
class LineSource;
class RealtimeEventOutput;
class RuntimeProperties;
class ServerCommandChannel;
class ShellOutput;

// What the shell runs against; the program gives it the runtime loader, the service's command
// client, standard output and standard input, and tests give it doubles.
struct ShellEnvironment {
  RuntimeProperties& runtime;
  ServerCommandChannel& server;
  ShellOutput& output;
  std::FILE* standardInput;
  bool standardInputIsTerminal;  // the server-command hint is only for someone typing
  std::function<void(std::chrono::milliseconds)> sleep;  // empty: the calling thread sleeps
  // The runtime's realtime event output, switched on for telemetry captures; null: captures
  // cannot start.
  RealtimeEventOutput* realtimeEventOutput = nullptr;
  // Where refusals go (standard error in the program); null: nowhere.
  ShellOutput* errors = nullptr;
  // Makes the line editor for someone at a terminal, completing with the completer it is given;
  // empty, or nothing made: lines are read plainly from standard input.
  std::function<std::unique_ptr<LineSource>(const CommandCompleter&)> makeLineEditor = {};
  // -h shows the options added since the classic usage only to someone reading at a terminal;
  // what goes into a pipe or a file is compared byte for byte.
  bool standardOutputIsTerminal = false;
};

inline constexpr std::chrono::milliseconds kDebugSessionRetryDelay{3000};
// With a command file, the debug session is given up after this many failed starts.
inline constexpr int kCommandFileSessionAttempts = 3;
// The longest `wait` a line may ask for, in seconds.
inline constexpr double kMaxWaitSeconds = 3600.0;

// Knobshell from its options to its exit: builds the command tree and the shell state, then,
// before every prompt, (re)starts the debug session (retrying every 3 s), refreshes the cached
// settings and reconnects the service when server commands are on; reads a line after "=> " and
// routes it to help, the service ("server:...") or the command tree, printing what it answered.
// `arguments` excludes the program name. Returns the exit code: 0 after `exit`, at the end of
// the input and after the usage; -1 for an unusable or unreadable command file or when server
// commands are on and the service cannot be reached; 1 when -e stopped at a failed line or a
// command file's debug session could not be started in kCommandFileSessionAttempts tries.
//
// Someone typing at a terminal (standard input a terminal, no command file), and every run with
// -e, gets the shell's checks: a line whose arguments the command does not take, or that cannot
// run now, is refused with one line on `errors` and not run. Otherwise every line runs exactly as
// it always did.
int RunKnobshell(const std::vector<std::string>& arguments, const ShellEnvironment& environment);

// The service's help reply as shown under the local help: a tab after every line feed but a
// final one, so each further line lines up with the first, which follows a tab.
std::string IndentServerHelp(const std::string& reply);

}  // namespace Knobshell
