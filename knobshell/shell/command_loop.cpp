#include "knobshell/shell/command_loop.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "knobshell/groups/command_groups.h"
#include "knobshell/runtime/runtime_properties.h"
#include "knobshell/service/server_command_channel.h"
#include "knobshell/shell/command_completion.h"
#include "knobshell/shell/command_interrupt.h"
#include "knobshell/shell/command_input.h"
#include "knobshell/shell/command_registry.h"
#include "knobshell/shell/line_source.h"
#include "knobshell/shell/runtime_result_text.h"
#include "knobshell/shell/shell_options.h"
#include "knobshell/shell/shell_output.h"
#include "knobshell/shell/shell_state.h"
#include "libvlm/include/VLM_CAPI.h"
#include "platform/safe_text.h"

namespace Knobshell {

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = -1;
constexpr int kExitStopped = 1;  // -e stopped at a line, or a script's runtime did not start
constexpr int kExitInterrupted = 128 + 2;  // as a shell reports an end by SIGINT

const std::string kHelpPrefix = "help";
const std::string kServerPrefix = "server:";
const std::string kWaitCommand = "wait";

std::string SdkVersion() {
  return std::to_string(VLM_MAJOR_VERSION) + "." + std::to_string(VLM_MINOR_VERSION) + "." +
         std::to_string(VLM_PATCH_VERSION);
}

// How the loop treats the lines and the runtime, from the options and the input.
struct LoopMode {
  bool serverCommandsEnabled;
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
              ShellState& shell, LoopMode mode, CommandInterrupt* interrupt, bool editing)
      : environment_(environment), output_(environment.output), lines_(lines),
        registry_(registry), shell_(shell), mode_(mode), interrupt_(interrupt),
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
      if (mode_.serverCommandsEnabled && !environment_.server.IsConnected() &&
          !ReconnectBeforePrompt()) {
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

  // The service's command names for Tab, asked for once per connection.
  std::vector<std::string> ServerCommands() {
    if (!environment_.server.IsConnected()) {
      return {};
    }
    if (!serverCommandNames_) {
      int32_t status = 0;
      std::string reply;
      environment_.server.RunDbgCmd("help", status, reply);
      if (status != 0) {
        return {};
      }
      serverCommandNames_ = ServerCommandNames(reply);
    }
    return *serverCommandNames_;
  }

 private:
  enum class Outcome { Done, Failed, Exit };
  using Read = LineSource::Read;

  bool Interrupted() const { return interrupt_ != nullptr && interrupt_->Interrupted(); }

  // False when the service cannot be reached. A service that took the link but stayed silent
  // is passed over until its pause is over; the prompt does not wait for it.
  bool ReconnectBeforePrompt() {
    if (silentUntil_ && Now() < *silentUntil_) {
      return true;
    }
    return Reconnect(kPromptServiceAnswerLimit);
  }

  // False when the service cannot be reached. A new link may lead to another service: what was
  // learnt from the old one is forgotten.
  bool Reconnect(std::chrono::milliseconds answerLimit) {
    serverCommandNames_.reset();
    if (environment_.server.ConnectService(answerLimit) != 0) {
      return false;
    }
    if (environment_.server.IsConnected()) {
      silentPause_ = std::chrono::milliseconds::zero();
      silentUntil_.reset();
    } else {  // it took the link and let the switch go unanswered, which ended the link
      silentPause_ = silentPause_ == std::chrono::milliseconds::zero()
                         ? kSilentServiceFirstPause
                         : std::min(silentPause_ * 2, kSilentServiceLongestPause);
      silentUntil_ = Now() + silentPause_;
    }
    return true;
  }

  // False after printing why and waiting for the retry: the runtime may not be running yet. A
  // run that is not typed gives up (gaveUp_) once the runtime has been failing for the wait
  // limit, printing the last reason; its last retry waits only until the limit.
  bool StartDebugSession() {
    const int32_t result = environment_.runtime.StartDebugSession();
    if (result >= 0) {
      failingSince_.reset();
      return true;
    }
    const std::chrono::steady_clock::time_point now = Now();
    if (!failingSince_) {
      failingSince_ = now;
    }
    const auto waited = now - *failingSince_;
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
      Sleep(delay);
    }
    return false;
  }

  std::chrono::steady_clock::time_point Now() const {
    return environment_.now ? environment_.now() : std::chrono::steady_clock::now();
  }

  void Sleep(std::chrono::milliseconds delay) {
    if (environment_.sleep) {
      environment_.sleep(delay);
    } else {
      std::this_thread::sleep_for(delay);
    }
  }

  void Refuse(const std::string& text) {
    if (environment_.errors != nullptr) {
      environment_.errors->Print("%s\n", text.c_str());
    }
  }

  // `wait <seconds>`: a script's pause, for example while a capture records.
  Outcome Wait(const std::string& line) {
    // The first word after "wait"; words are separated by spaces, as everywhere in the shell.
    const std::size_t after = line.find(kWaitCommand) + kWaitCommand.size();
    const std::size_t start = line.find_first_not_of(' ', after);
    const std::string word =
        start == std::string::npos ? "" : line.substr(start, line.find(' ', start) - start);
    char* end = nullptr;
    errno = 0;
    const double seconds = std::strtod(word.c_str(), &end);
    if (word.empty() || end != word.c_str() + word.size() || errno == ERANGE ||
        !std::isfinite(seconds) || seconds < 0.0 || seconds > kMaxWaitSeconds) {
      Refuse("wait: expected seconds from 0 to " +
             std::to_string(static_cast<int>(kMaxWaitSeconds)) +
             (word.empty() ? ", got nothing" : ", got \"" + word + "\""));
      return Outcome::Failed;
    }
    const std::chrono::milliseconds delay(std::llround(seconds * 1000.0));
    if (interrupt_ == nullptr) {
      Sleep(delay);
    } else if (!interrupt_->Sleep(delay)) {
      output_.Print("\n");  // after the terminal's ^C, the prompt comes on a line of its own
    }
    return Outcome::Done;
  }

  // Refuses a line whose command cannot take its arguments; true when it was refused.
  bool Refused(const std::string& line) {
    const CommandRegistry::Resolution resolution = registry_.Resolve(line);
    if (resolution.command == nullptr) {
      return false;
    }
    const std::optional<std::string> why =
        CheckArguments(resolution.command->Syntax(), resolution.arguments);
    if (!why) {
      return false;
    }
    std::string path;
    for (const std::string& name : resolution.path) {
      path += path.empty() ? name : " " + name;
    }
    Refuse(path + ": " + *why);
    return true;
  }

  static bool IsWaitLine(const std::string& line) {
    const std::size_t first = line.find_first_not_of(' ');
    const std::size_t end = first + kWaitCommand.size();
    return first != std::string::npos && line.compare(first, kWaitCommand.size(), kWaitCommand) == 0 &&
           (line.size() == end || line[end] == ' ');
  }

  // Runs one line and prints what it answered.
  Outcome HandleLine(const std::string& line) {
    if (IsWaitLine(line)) {
      return Wait(line);
    }
    std::string text;
    bool isHelp = line.starts_with(kHelpPrefix);
    const bool isServer = line.starts_with(kServerPrefix);
    CommandResult result = CommandResult::Failed;
    if (!isServer) {
      if (mode_.checked && Refused(line)) {
        return Outcome::Failed;
      }
      result = registry_.Execute(line, text);
      if (result == CommandResult::Exit) {
        return Outcome::Exit;
      }
      if (isHelp && line.size() > kHelpPrefix.size() && result == CommandResult::Ok) {
        isHelp = false;  // help about a local command: the service is not asked
      }
    }
    if (isServer || isHelp) {
      if (!mode_.serverCommandsEnabled) {
        if (!isHelp) {
          output_.Print("   Error: Server commands not allowed!\n");
          return Outcome::Failed;
        }
      } else {
        result = AskService(isHelp ? line : line.substr(kServerPrefix.size()), isHelp, text);
      }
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

  // A help line adds the service's help below the local answer, whatever the status; a
  // "server:" line answers with the service's reply. A link that closed while the shell waited
  // at the prompt is opened again first, so the line reaches a restarted service.
  CommandResult AskService(const std::string& command, bool isHelp, std::string& text) {
    if (!environment_.server.IsConnected()) {
      // Prints why when it fails; the call below then reports the closed link.
      Reconnect(kServiceAnswerLimit);
    }
    int32_t status = 0;
    std::string reply;
    environment_.server.RunDbgCmd(command, status, reply);
    // The service's text goes to the operator's terminal: nothing in it may steer the terminal.
    reply = Platform::TerminalSafeLines(reply);
    CommandResult result = CommandResult::Ok;
    if (status != 0) {
      output_.Print("Server command failed with status: %d\n", status);
      result = CommandResult::Failed;
    }
    if (isHelp) {
      text += "\nServer-side command(s):\n\t";
      text += IndentServerHelp(reply);
    } else {
      text = reply;
    }
    return result;
  }

  const ShellEnvironment& environment_;
  ShellOutput& output_;
  LineSource& lines_;
  CommandRegistry& registry_;
  ShellState& shell_;
  const LoopMode mode_;
  CommandInterrupt* const interrupt_;
  const bool editing_;
  bool noteShown_ = false;  // the version note is shown once per run
  int32_t lastReason_ = 0;  // the failed start whose reason someone typing was last shown
  // The first failed start since the session last started.
  std::optional<std::chrono::steady_clock::time_point> failingSince_;
  bool gaveUp_ = false;  // the runtime did not start within the limit
  // A service that stayed silent after taking the link: how long it is left alone, and until when.
  std::chrono::milliseconds silentPause_{0};
  std::optional<std::chrono::steady_clock::time_point> silentUntil_;
  int lineNumber_ = 0;
  std::optional<std::vector<std::string>> serverCommandNames_;
};

}  // namespace

ShellTiming ShellTiming::ScaledBy(double factor) const {
  const auto scaled = [factor](std::chrono::milliseconds time) {
    return std::chrono::milliseconds(std::llround(static_cast<double>(time.count()) * factor));
  };
  return ShellTiming{scaled(debugSessionRetryDelay), scaled(runtimeWaitLimit)};
}

std::string IndentServerHelp(const std::string& reply) {
  std::string indented;
  indented.reserve(reply.size());
  for (std::size_t index = 0; index < reply.size(); ++index) {
    indented += reply[index];
    if (reply[index] == '\n' && index + 1 < reply.size()) {
      indented += '\t';
    }
  }
  return indented;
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

  auto registry = std::make_unique<CommandRegistry>();
  auto shell = std::make_unique<ShellState>(environment.runtime, environment.server,
                                            environment.output);
  RegisterCommandGroups(*registry, *shell);
  RegisterTelemetryCommands(*registry, *shell, environment.realtimeEventOutput,
                            typing && environment.interrupt != nullptr);

  const LoopMode mode{options.serverCommandsEnabled, options.stopOnError,
                      typing || options.stopOnError, typing};
  PromptedInput plainLines(input, environment.output);
  CommandLoop* running = nullptr;
  CommandCompleter completer(
      *registry, options.serverCommandsEnabled
                     ? std::function<std::vector<std::string>()>(
                           [&running] { return running->ServerCommands(); })
                     : std::function<std::vector<std::string>()>());
  std::unique_ptr<LineSource> editor;
  if (typing && environment.makeLineEditor) {
    editor = environment.makeLineEditor(completer);
  }
  CommandInterrupt* const interrupt = typing ? environment.interrupt : nullptr;
  if (interrupt != nullptr) {
    interrupt->Catch();
  }
  CommandLoop loop(environment, editor ? *editor : plainLines, *registry, *shell, mode, interrupt,
                   editor != nullptr);
  running = &loop;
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
