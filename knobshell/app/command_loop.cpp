#include "knobshell/app/command_loop.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "knobshell/app/server_link.h"
#include "knobshell/app/shell_options.h"
#include "knobshell/app/wait_command.h"
#include "knobshell/groups/command_groups.h"
#include "knobshell/groups/shell_state.h"
#include "knobshell/runtime/runtime_properties.h"
#include "knobshell/runtime/runtime_result_text.h"
#include "knobshell/service/server_command_channel.h"
#include "knobshell/shell/command_completion.h"
#include "knobshell/shell/command_input.h"
#include "knobshell/shell/command_interrupt.h"
#include "knobshell/shell/command_registry.h"
#include "knobshell/shell/line_source.h"
#include "knobshell/shell/shell_output.h"
#include "libvlm/include/VLM_CAPI.h"

namespace Knobshell {

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = -1;
constexpr int kExitStopped = 1;  // -e stopped at a line, or a script's runtime did not start
constexpr int kExitInterrupted = 128 + 2;  // as a shell reports an end by SIGINT

// A line that begins with these four characters asks the service too, unless the local help
// answered it (see HandleLine).
const std::string kHelpPrefix = "help";

std::string SdkVersion() {
  return std::to_string(VLM_MAJOR_VERSION) + "." + std::to_string(VLM_MINOR_VERSION) + "." +
         std::to_string(VLM_PATCH_VERSION);
}

void SleepFor(const ShellEnvironment& environment, std::chrono::milliseconds delay) {
  if (environment.sleep) {
    environment.sleep(delay);
  } else {
    std::this_thread::sleep_for(delay);
  }
}

// How the loop treats the lines and the runtime, from the options and the input.
struct LoopMode {
  bool stopOnError;
  bool checked;      // lines are checked before they run (someone typing, or -e)
  bool typing;  // standard input is a terminal and no command file is read: nobody else waits
};

// The prompts of one run, from the first debug-session attempt to the line that ends it.
class CommandLoop {
 public:
  enum class End { Exit, ServiceUnreachable, Stopped, GaveUp, ReadFailed, Interrupted };

  // `interrupt`: Ctrl-C for someone typing, already caught; null: Ctrl-C is left as it is.
  // `editing`: lines come from the line editor, which takes Ctrl-C as a key while it reads.
  CommandLoop(const ShellEnvironment& environment, LineSource& lines, CommandRegistry& registry,
              ShellState& shell, ServerLink& link, LoopMode mode, CommandInterrupt* interrupt,
              bool editing)
      : environment_(environment), output_(environment.output), lines_(lines),
        registry_(registry), shell_(shell), link_(link), mode_(mode), interrupt_(interrupt),
        editing_(editing) {}

  End Run() {
    std::string line;
    for (;;) {
      if (!StartDebugSession()) {
        if (gaveUp_) {
          return End::GaveUp;
        }
        if (Interrupted()) {
          return End::Interrupted;  // Ctrl-C while the shell waited for the runtime
        }
        continue;
      }
      shell_.Refresh();
      if (link_.Enabled() && !environment_.server.IsConnected() &&
          !link_.ReconnectBeforePrompt()) {
        output_.Print("Failed to connect to service for server commands\n");
        return End::ServiceUnreachable;
      }
      if (Interrupted()) {
        return End::Interrupted;  // during the refresh or the reconnect: no line was running
      }
      const Read read = lines_.ReadLine(line);
      // The plain reader leaves Ctrl-C at the prompt to the terminal: it cancels nothing yet. The
      // editor takes it as a key, so one that comes as a signal while it reads was typed just as
      // the line ended, and is meant for that line.
      if (interrupt_ != nullptr && !editing_) {
        interrupt_->Clear();
      }
      switch (read) {
        case LineSource::Read::Line:
          break;
        case LineSource::Read::End:
          return End::Exit;  // the end of a command file or a closed console ends it like `exit`
        case LineSource::Read::Failed:
          return End::ReadFailed;
      }
      ++lineNumber_;
      StripLineEnd(line);
      const Outcome outcome = HandleLine(line);
      if (interrupt_ != nullptr) {
        interrupt_->Clear();  // the line is over, cancelled or not
      }
      switch (outcome) {
        case Outcome::Done:
          break;
        case Outcome::Exit:
          return End::Exit;
        case Outcome::Failed:
          if (mode_.stopOnError) {
            output_.Print("ERROR: line %d: %s\n", lineNumber_, line.c_str());
            return End::Stopped;
          }
          break;
      }
    }
  }

 private:
  enum class Outcome { Done, Failed, Exit };
  using Read = LineSource::Read;

  bool Interrupted() const { return interrupt_ != nullptr && interrupt_->Interrupted(); }

  // False after printing why and waiting for the retry: the runtime may not be running yet. A
  // run that is not typed gives up (gaveUp_) once the runtime has been failing for the wait
  // limit, printing the last reason; its last retry waits only until the limit.
  bool StartDebugSession() {
    const int32_t result = environment_.runtime.StartDebugSession();
    if (result >= 0) {
      failing_ = false;
      return true;
    }
    const std::chrono::steady_clock::time_point now = Now();
    if (!failing_) {
      failing_ = true;
      failingSince_ = now;
    }
    const auto waited = now - failingSince_;
    const std::chrono::milliseconds limit = environment_.timing.runtimeWaitLimit;
    if (!mode_.typing && waited >= limit) {
      gaveUp_ = true;
      output_.Print("ERROR: Unable to start debug session: %s\n",
                    DescribeRuntimeResult(result).c_str());
      return false;
    }
    output_.Print("ERROR: Unable to start debug session, retrying...\n");
    if (mode_.typing && result != lastReason_) {
      lastReason_ = result;  // each reason once: the same line every 3 s tells nothing new
      output_.Print("       %s\n", DescribeRuntimeResult(result).c_str());
    }
    // A missing entry point is a version mismatch whatever the service does. A runtime that cannot
    // reach its service is one for someone typing only when the service answered the shell, so
    // the note does not send them after versions when the service is simply not running.
    const bool serviceQuestion = result == vlmError_ServiceConnection;
    const bool mismatch = MeansVersionMismatch(result) &&
                          (!serviceQuestion || !mode_.typing || environment_.server.IsConnected());
    if (!noteShown_ && mismatch) {
      noteShown_ = true;
      output_.Print(
          "Note: This is probably due to mismatch between your installed runtime version\n"
          "      and the SDK version this tool is build against.\n"
          "      This tool is built against %s.\n\n",
          SdkVersion().c_str());
    }
    std::chrono::milliseconds delay = environment_.timing.debugSessionRetryDelay;
    if (!mode_.typing) {
      delay = std::min(delay, std::chrono::ceil<std::chrono::milliseconds>(limit - waited));
    }
    if (interrupt_ != nullptr) {
      interrupt_->Sleep(delay);  // Ctrl-C ends the wait; Run then leaves
    } else {
      SleepFor(environment_, delay);
    }
    return false;
  }

  std::chrono::steady_clock::time_point Now() const {
    return environment_.now ? environment_.now() : std::chrono::steady_clock::now();
  }

  void Refuse(const std::string& text) {
    if (environment_.errors != nullptr) {
      environment_.errors->Print("%s\n", text.c_str());
    }
  }

  // Runs one line and prints what it answered. The line is looked up once; a checked line is
  // refused by that lookup's arguments before it runs.
  Outcome HandleLine(const std::string& line) {
    const CommandRegistry::Resolution resolution = registry_.Resolve(line);
    if (mode_.checked) {
      if (const std::optional<std::string> why = registry_.Check(resolution)) {
        Refuse(*why);
        return Outcome::Failed;
      }
    }
    std::string text;
    CommandResult result = registry_.Execute(resolution, text);
    if (result == CommandResult::Exit) {
      return Outcome::Exit;
    }
    // A help line asks the service as well, below the local answer, unless the local help
    // answered a help about something ("help layerhud"). So does any line that merely begins with
    // "help": "helpme" is no local command but may be one of the service's.
    if (link_.Enabled() && line.starts_with(kHelpPrefix) &&
        !(line.size() > kHelpPrefix.size() && result == CommandResult::Ok)) {
      result = link_.Ask(line, true, text);
    }
    if (result == CommandResult::MissingArguments) {
      output_.Print("   Error: Missing Arguments\n");
    }
    if (!text.empty()) {
      output_.Print("%s\n", text.c_str());
    }
    const bool failed = result != CommandResult::Ok &&
                        !(result == CommandResult::InvalidCommand && line.empty());
    return failed ? Outcome::Failed : Outcome::Done;
  }

  const ShellEnvironment& environment_;
  ShellOutput& output_;
  LineSource& lines_;
  CommandRegistry& registry_;
  ShellState& shell_;
  ServerLink& link_;
  const LoopMode mode_;
  CommandInterrupt* const interrupt_;
  const bool editing_;
  bool noteShown_ = false;  // the version note is shown once per run
  int32_t lastReason_ = 0;  // the failed start whose reason someone typing was last shown
  // The first failed start since the session last started.
  // (A flag beside the time rather than an optional: g++ 12 takes the optional's time for unset.)
  bool failing_ = false;
  std::chrono::steady_clock::time_point failingSince_;
  bool gaveUp_ = false;  // the runtime did not start within the limit
  int lineNumber_ = 0;
};

}  // namespace

ShellTiming ShellTiming::ScaledBy(double factor) const {
  const auto scaled = [factor](std::chrono::milliseconds time) {
    return std::chrono::milliseconds(std::llround(static_cast<double>(time.count()) * factor));
  };
  return ShellTiming{scaled(debugSessionRetryDelay), scaled(runtimeWaitLimit)};
}

int RunKnobshell(const std::vector<std::string>& arguments, const ShellEnvironment& environment) {
  ShellOptions options;
  const OptionsOutcome outcome = ParseShellOptions(
      arguments, environment.output, options,
      environment.standardOutputIsTerminal ? UsageText::Full : UsageText::Classic);
  if (!outcome.run) {
    return outcome.exitCode;
  }
  CommandInput input = options.commandFile ? std::move(*options.commandFile)
                                           : CommandInput::Borrow(environment.standardInput);
  const bool typing = !input.IsFile() && environment.standardInputIsTerminal;
  if (options.serverCommandsEnabled && typing) {
    environment.output.Print("To send server-side commands, prefix them with \"server:...\"\n");
  }

  CommandInterrupt* const interrupt = typing ? environment.interrupt : nullptr;
  // Outlives the registry, whose "server:" node uses it.
  ServerLink link(environment.server, environment.output, options.serverCommandsEnabled,
                  environment.now);
  auto registry = std::make_unique<CommandRegistry>();
  auto shell = std::make_unique<ShellState>(environment.runtime, environment.server,
                                            environment.output);
  RegisterCommandGroups(*registry, *shell);
  RegisterTelemetryCommands(*registry, *shell, environment.realtimeEventOutput,
                            interrupt != nullptr);
  AddWaitCommand(
      *registry,
      [&environment, interrupt](std::chrono::milliseconds delay) {
        if (interrupt != nullptr) {
          return interrupt->Sleep(delay);
        }
        SleepFor(environment, delay);
        return true;
      },
      environment.output, environment.errors);
  AddServerCommand(*registry, link);

  const LoopMode mode{options.stopOnError, typing || options.stopOnError, typing};
  PromptedInput plainLines(input, environment.output);
  CommandCompleter completer(*registry);
  std::unique_ptr<LineSource> editor;
  if (typing && environment.makeLineEditor) {
    editor = environment.makeLineEditor(completer);
  }
  if (interrupt != nullptr) {
    interrupt->Catch();
  }
  CommandLoop loop(environment, editor ? *editor : plainLines, *registry, *shell, link, mode,
                   interrupt, editor != nullptr);
  const CommandLoop::End end = loop.Run();
  editor.reset();  // the terminal gets its own settings back before anything more is printed
  if (end == CommandLoop::End::ServiceUnreachable) {
    EndTelemetryCapture(*shell);
    shell.reset();
    registry.reset();
    return kExitFailure;
  }
  if (end == CommandLoop::End::ReadFailed) {
    environment.output.Print("ERROR: Unable to open file: %s\n", input.Path().c_str());
  }

  if (options.serverCommandsEnabled) {
    environment.server.Disconnect();
  }
  // Before the runtime goes away: the stream's end switches the event output off. The capture's
  // file is completed now rather than when the process ends, so it is whole once the shell is.
  EndTelemetryCapture(*shell);
  environment.runtime.Shutdown();
  input.Close();
  shell.reset();  // closes the service link if -d left the start-up connection open
  registry.reset();
  switch (end) {
    case CommandLoop::End::Interrupted:
      interrupt->EndBySignal();
      return kExitInterrupted;  // when the process did not end by the signal (tests)
    case CommandLoop::End::Stopped:
    case CommandLoop::End::GaveUp:
      return kExitStopped;
    case CommandLoop::End::ReadFailed:
      return kExitFailure;
    default:
      return kExitSuccess;
  }
}

}  // namespace Knobshell
