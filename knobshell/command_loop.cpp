#include "knobshell/command_loop.h"

#include <memory>
#include <string>
#include <thread>

#include "knobshell/command_groups.h"
#include "knobshell/command_input.h"
#include "knobshell/command_registry.h"
#include "knobshell/runtime_properties.h"
#include "knobshell/server_command_channel.h"
#include "knobshell/shell_options.h"
#include "knobshell/shell_output.h"
#include "knobshell/shell_state.h"
#include "libvlm/include/VLM_CAPI.h"

namespace Knobshell {

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = -1;

const std::string kHelpPrefix = "help";
const std::string kServerPrefix = "server:";

std::string SdkVersion() {
  return std::to_string(VLM_MAJOR_VERSION) + "." + std::to_string(VLM_MINOR_VERSION) + "." +
         std::to_string(VLM_PATCH_VERSION);
}

// The prompts of one run, from the first debug-session attempt to the line that ends it.
class CommandLoop {
 public:
  enum class End { Exit, ServiceUnreachable };

  CommandLoop(const ShellEnvironment& environment, CommandInput& input, CommandRegistry& registry,
              ShellState& shell, bool serverCommandsEnabled)
      : environment_(environment), output_(environment.output), input_(input),
        registry_(registry), shell_(shell), serverCommandsEnabled_(serverCommandsEnabled) {}

  End Run() {
    std::string line;
    for (;;) {
      if (!StartDebugSession()) {
        continue;
      }
      shell_.Refresh();
      if (serverCommandsEnabled_ && !environment_.server.IsConnected() &&
          environment_.server.ConnectService() != 0) {
        output_.Print("Failed to connect to service for server commands\n");
        return End::ServiceUnreachable;
      }
      output_.Print("=> ");
      if (!input_.ReadLine(line)) {
        return End::Exit;  // the end of a command file or a closed console ends it like `exit`
      }
      StripLineEnd(line);
      if (HandleLine(line)) {
        return End::Exit;
      }
    }
  }

 private:
  // False after printing why and waiting for the retry: the runtime may not be running yet.
  bool StartDebugSession() {
    const int32_t result = environment_.runtime.StartDebugSession();
    if (result >= 0) {
      return true;
    }
    output_.Print("ERROR: Unable to start debug session, retrying...\n");
    if (!noteShown_ && (result == vlmError_LibSymbols || result == vlmError_ServiceConnection)) {
      noteShown_ = true;
      output_.Print(
          "Note: This is probably due to mismatch between your installed runtime version\n"
          "      and the SDK version this tool is build against.\n"
          "      This tool is built against %s.\n\n",
          SdkVersion().c_str());
    }
    if (environment_.sleep) {
      environment_.sleep(kDebugSessionRetryDelay);
    } else {
      std::this_thread::sleep_for(kDebugSessionRetryDelay);
    }
    return false;
  }

  // Runs one line and prints what it answered; true when the line was `exit`.
  bool HandleLine(const std::string& line) {
    std::string text;
    bool isHelp = line.starts_with(kHelpPrefix);
    const bool isServer = line.starts_with(kServerPrefix);
    CommandResult result = CommandResult::Failed;
    if (!isServer) {
      result = registry_.Execute(line, text);
      if (result == CommandResult::Exit) {
        return true;
      }
      if (isHelp && line.size() > kHelpPrefix.size() && result == CommandResult::Ok) {
        isHelp = false;  // help about a local command: the service is not asked
      }
    }
    if (isServer || isHelp) {
      if (!serverCommandsEnabled_) {
        if (!isHelp) {
          output_.Print("   Error: Server commands not allowed!\n");
          return false;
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
    return false;
  }

  // A help line adds the service's help below the local answer, whatever the status; a
  // "server:" line answers with the service's reply.
  CommandResult AskService(const std::string& command, bool isHelp, std::string& text) {
    int32_t status = 0;
    std::string reply;
    environment_.server.RunDbgCmd(command, status, reply);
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
  CommandInput& input_;
  CommandRegistry& registry_;
  ShellState& shell_;
  const bool serverCommandsEnabled_;
  bool noteShown_ = false;  // the version note is shown once per run
};

}  // namespace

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
  const OptionsOutcome outcome = ParseShellOptions(arguments, environment.output, options);
  if (!outcome.run) {
    return outcome.exitCode;
  }
  CommandInput input = options.commandFile ? std::move(*options.commandFile)
                                           : CommandInput::Borrow(environment.standardInput);
  if (options.serverCommandsEnabled && !input.IsFile() && environment.standardInputIsTerminal) {
    environment.output.Print("To send server-side commands, prefix them with \"server:...\"\n");
  }

  auto registry = std::make_unique<CommandRegistry>();
  auto shell = std::make_unique<ShellState>(environment.runtime, environment.server,
                                            environment.output);
  RegisterCommandGroups(*registry, *shell);
  RegisterTelemetryCommands(*registry, *shell, environment.realtimeEventOutput);

  CommandLoop loop(environment, input, *registry, *shell, options.serverCommandsEnabled);
  if (loop.Run() == CommandLoop::End::ServiceUnreachable) {
    EndTelemetryCapture(*shell);
    shell.reset();
    registry.reset();
    return kExitFailure;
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
  return kExitSuccess;
}

}  // namespace Knobshell
