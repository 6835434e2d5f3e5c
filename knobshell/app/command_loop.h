#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Knobshell {

class CommandCompleter;
class CommandInterrupt;
class LineSource;
class RealtimeEventOutput;
class RuntimeProperties;
class ServerCommandChannel;
class ShellOutput;

inline constexpr std::chrono::milliseconds kDebugSessionRetryDelay{3000};
// A run whose commands are not typed (a command file, a pipe) waits this long for a runtime that
// does not start, then gives up; someone typing is kept waiting, since they can leave.
inline constexpr std::chrono::milliseconds kRuntimeWaitLimit{30000};

// How the shell waits for the runtime. The program's test build shortens both (ScaledBy), so its
// cases that only wait out the limit end sooner.
struct ShellTiming {
  std::chrono::milliseconds debugSessionRetryDelay = kDebugSessionRetryDelay;
  std::chrono::milliseconds runtimeWaitLimit = kRuntimeWaitLimit;

  // Both times multiplied by `factor` (above 0).
  ShellTiming ScaledBy(double factor) const;
};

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
  // The clock the waits for the runtime are measured on; empty: the steady clock.
  std::function<std::chrono::steady_clock::time_point()> now = {};
  ShellTiming timing = {};
  // Ctrl-C for someone typing; null, and for every run that is not typed: Ctrl-C acts as the
  // signal always did (a capture's file is completed, then the shell ends by it).
  CommandInterrupt* interrupt = nullptr;
};

// Knobshell from its options to its exit: builds the command tree and the shell state, then,
// before every prompt, (re)starts the debug session (retrying every 3 s), refreshes the cached
// settings and reconnects the service when server commands are on; reads a line after "=> " and
// routes it to help, the service ("server:...") or the command tree, printing what it answered.
// `arguments` excludes the program name. Returns the exit code: 0 after `exit`, at the end of
// the input and after the usage; -1 for an unusable or unreadable command file or when server
// commands are on and the service cannot be reached; 1 when -e stopped at a failed line or, with
// commands that are not typed, the debug session could not be started within kRuntimeWaitLimit.
//
// Someone typing at a terminal (standard input a terminal, no command file) has Ctrl-C cancel the
// running line (CommandInterrupt). Someone typing, and every run with -e, gets the shell's checks: a line whose arguments the command does not take, or that cannot
// run now, is refused with one line on `errors` and not run. Otherwise every line runs exactly as
// it always did.
int RunKnobshell(const std::vector<std::string>& arguments, const ShellEnvironment& environment);

}  // namespace Knobshell
