// The knobshell program: the shell of command_loop.h over the runtime loader, the service's
// debug-command endpoint, standard output and standard input.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "knobshell/app/command_loop.h"
#include "knobshell/runtime/realtime_event_output_capi.h"
#include "knobshell/runtime/runtime_properties_capi.h"
#include "knobshell/service/cmd_client.h"
#include "knobshell/shell/command_history.h"
#include "knobshell/shell/command_interrupt.h"
#include "knobshell/shell/line_editor.h"
#include "knobshell/shell/shell_output.h"
#include "platform/interrupt_catcher.h"
#include "platform/terminal.h"

#if defined(__SANITIZE_ADDRESS__)
#define KNOBSHELL_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KNOBSHELL_LEAK_CHECKED 1
#endif
#endif
#if defined(KNOBSHELL_LEAK_CHECKED)
// libedit copies the names and help texts of the editor functions the shell adds (wcsdup) and
// never frees them, not even in el_end; nothing else in the program calls wcsdup. Quietly, so
// the program's standard error stays its own.
extern "C" const char* __lsan_default_suppressions() { return "leak:wcsdup\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace {

// Ctrl-C for someone typing, over the process's SIGINT, caught from the shell's first prompt on.
class SignalInterrupt final : public Knobshell::CommandInterrupt {
 public:
  void Catch() override { catcher_.emplace(); }
  bool Interrupted() override { return catcher_ && catcher_->Interrupted(); }
  void Clear() override {
    if (catcher_) {
      catcher_->Clear();
    }
  }
  bool Sleep(std::chrono::milliseconds delay) override {
    if (!catcher_) {
      std::this_thread::sleep_for(delay);
      return true;
    }
    return catcher_->SleepUnlessInterrupted(delay);
  }
  void EndBySignal() override { Platform::InterruptCatcher::EndBySignal(); }

 private:
  std::optional<Platform::InterruptCatcher> catcher_;
};

// The shell's waits for the runtime. The test build (knobshell_scaled_timing) shortens them by the
// factor in VLM_TIMING_SCALE (above 0, at most 1), so that its cases that wait out a limit end
// sooner; Knobshell itself never reads that variable.
Knobshell::ShellTiming RunTiming() {
#ifdef VLM_TIMING_SCALE_FROM_ENV
  if (const char* text = std::getenv("VLM_TIMING_SCALE"); text != nullptr) {
    char* end = nullptr;
    const double factor = std::strtod(text, &end);
    if (end != text && *end == '\0' && factor > 0.0 && factor <= 1.0) {
      return Knobshell::ShellTiming().ScaledBy(factor);
    }
  }
#endif
  return Knobshell::ShellTiming();
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  Knobshell::StdioOutput output(stdout);
  Knobshell::StdioOutput errors(stderr);
  Knobshell::CapiRuntimeProperties runtime;
  Knobshell::CapiRealtimeEventOutput eventOutput;
  // Lives for the whole run, so a link-closed notice can arrive until the shell is gone.
  ServerCommands::CmdClient server(output);
  Knobshell::ShellEnvironment environment{
      runtime, server, output, stdin, Platform::StandardInputIsTerminal(), {}, &eventOutput};
  environment.errors = &errors;
  environment.standardOutputIsTerminal = Platform::StandardOutputIsTerminal();
  environment.timing = RunTiming();
  SignalInterrupt interrupt;
  environment.interrupt = &interrupt;
  // Editing needs the terminal on both sides: the editor draws the line it reads.
  if (environment.standardOutputIsTerminal) {
    environment.makeLineEditor = [](const Knobshell::CommandCompleter& completer) {
      return std::unique_ptr<Knobshell::LineSource>(Knobshell::LineEditor::Open(
          completer, Knobshell::CommandHistory(Knobshell::HistoryFilePath()), stdin, stdout,
          stderr));
    };
  }
  return Knobshell::RunKnobshell(arguments, environment);
}
