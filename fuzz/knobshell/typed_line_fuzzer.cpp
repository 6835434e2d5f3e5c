// Lines as someone might type them, through the shell's checks and Tab: whatever the bytes, a line
// the checks let through never reaches a number conversion that fails, and Tab only ever offers
// whole words that start with what was typed, each once, in order.
//
// The input up to its first NUL byte is the line; the bytes after it, if any, the text before the
// cursor for Tab (the whole line when there is no NUL).

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "knobshell/app/server_link.h"
#include "knobshell/app/wait_command.h"
#include "knobshell/groups/command_groups.h"
#include "knobshell/groups/shell_state.h"
#include "knobshell/shell/command_completion.h"
#include "knobshell/shell/command_registry.h"
#include "tests/knobshell/knobshell_doubles.h"

namespace {

struct Shell {
  Shell() : state(runtime, server, output) {
    server.connected = true;
    server.answers["help"] = {0, "fsx.Mode <mode>\n"};
    Knobshell::RegisterCommandGroups(registry, state);
    Knobshell::RegisterTelemetryCommands(registry, state, nullptr);
    Knobshell::AddWaitCommand(registry, [](std::chrono::milliseconds) { return true; }, output,
                              nullptr);
    Knobshell::AddServerCommand(registry, link);
  }
  KnobshellTest::RecordingRuntime runtime;
  KnobshellTest::FakeServerChannel server;
  KnobshellTest::CapturedOutput output;
  Knobshell::ShellState state;
  Knobshell::ServerLink link{server, output, true, {}};
  Knobshell::CommandRegistry registry;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Shell* shell = new Shell;
  shell->runtime.calls.clear();  // only their number would grow
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string line = input.substr(0, nul);
  const std::string beforeCursor = nul == std::string::npos ? line : input.substr(nul + 1);

  // The file-name part of Tab reads folders; keep it away from the whole file system.
  if (beforeCursor.find('/') != std::string::npos || beforeCursor.find('~') != std::string::npos) {
    return 0;
  }

  const Knobshell::CommandRegistry::Resolution resolution = shell->registry.Resolve(line);
  // `telemetry` would start captures; `exit` and `help` have nothing to check.
  if (resolution.command != nullptr && resolution.path.front() != "telemetry" &&
      !shell->registry.Check(resolution)) {
    std::string text;
    shell->registry.Execute(resolution, text);
    if (text.find(" argument") != std::string::npos) {
      std::abort();  // the checks passed a word the command could not convert
    }
  }

  const Knobshell::CommandCompleter completer(shell->registry);
  const Knobshell::Completion completion = completer.Complete(beforeCursor);
  if (completion.wordStart > beforeCursor.size() ||
      completion.listed.size() != completion.candidates.size() ||
      !std::is_sorted(completion.candidates.begin(), completion.candidates.end()) ||
      std::adjacent_find(completion.candidates.begin(), completion.candidates.end()) !=
          completion.candidates.end()) {
    std::abort();
  }
  const std::string typed = beforeCursor.substr(completion.wordStart);
  for (const std::string& candidate : completion.candidates) {
    if (!candidate.starts_with(typed) || candidate.empty()) {
      std::abort();
    }
  }
  return 0;
}
