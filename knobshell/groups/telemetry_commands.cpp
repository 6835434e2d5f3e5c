#include <cstdint>
#include <mutex>
#include <string>

#include "knobshell/capture/realtime_event_holder.h"
#include "knobshell/capture/telemetry_capture.h"
#include "knobshell/groups/command_groups.h"
#include "knobshell/groups/detail/command_support.h"
#include "knobshell/groups/shell_state.h"
#include "knobshell/runtime/realtime_event_output.h"
#include "platform/ending_signal_guard.h"
#include "telemetry/stream_constants.h"

namespace Knobshell {

namespace {

using Detail::Arguments;

VLM::Telemetry::StreamSettings KnobshellStream() {
  VLM::Telemetry::StreamSettings settings;
  settings.consumerWait = VLM::Telemetry::kKnobshellConsumerWait;
  return settings;
}

// Begin, end, and the finish a signal asks for, one at a time: the signal's finish runs on the
// watcher thread while the main thread may be running a command.
std::mutex& CaptureLock() {
  static std::mutex lock;
  return lock;
}

Platform::EndingSignalGuard& Signals() {
  static Platform::EndingSignalGuard signals;
  return signals;
}

// Stops the stream before the capture is finished: the consumer thread writes into the capture
// until it has been joined. The caller holds CaptureLock().
// The losses counted are those of this capture's stream, if one ran.
bool EndCapturingLocked(ShellState& shell, TelemetryCapture& capture, std::string& statistics) {
  const bool streamed = shell.events.StreamRunning();
  shell.events.StopStream();
  shell.events.RemoveListener(&capture);
  capture.RecordEventsLost(streamed ? shell.events.EventsLost() : 0);
  return capture.End(statistics);
}

// The capture is registered once however often it is begun: a second entry would see every
// batch twice.
void Register(RealtimeEventHolder& events, TelemetryCapture& capture) {
  events.RemoveListener(&capture);
  events.AddListener(&capture);
}

CommandResult BeginCapturing(ShellState& shell, RealtimeEventOutput* eventOutput,
                             bool interruptCancelsLines, TelemetryCapture& capture,
                             const std::string& path, std::string& output) {
  std::lock_guard<std::mutex> hold(CaptureLock());
  RealtimeEventHolder& events = shell.events;
  // Starting over would reset the file and statistics under the running consumer thread.
  if (events.StreamRunning()) {
    output = "Error: A capture is already running into " + capture.Path() +
             "; end it with \"telemetry end-capturing\" first";
    return CommandResult::Failed;
  }
  if (!capture.Begin(path)) {
    output = "Error: Unable to open file: " + path + ": " + capture.Failure();
    return CommandResult::Failed;
  }
  Register(events, capture);
  // From here until the capture ends, Ctrl-C and the like finish the file before the shell ends.
  ShellState* state = &shell;
  TelemetryCapture* open = &capture;
  Signals().Arm(
      [state, open] {
        std::lock_guard<std::mutex> finishing(CaptureLock());
        std::string discarded;
        EndCapturingLocked(*state, *open, discarded);
      },
      !interruptCancelsLines);
  // The file stays open without a stream, so end-capturing still writes a complete document.
  const RealtimeEventHolder::StreamStart start =
      eventOutput == nullptr ? RealtimeEventHolder::StreamStart::OutputRefused
                             : events.StartStream(*eventOutput, KnobshellStream());
  switch (start) {
    case RealtimeEventHolder::StreamStart::Started:
    case RealtimeEventHolder::StreamStart::AlreadyRunning:
      return CommandResult::Ok;
    case RealtimeEventHolder::StreamStart::OutputRefused:
      output = "Error: The runtime refused to switch on its realtime event output";
      return CommandResult::Failed;
    case RealtimeEventHolder::StreamStart::StreamUnreachable:
      output = "Error: Unable to connect to the realtime event stream";
      return CommandResult::Failed;
  }
  return CommandResult::Failed;
}

// Once the signals no longer finish the capture (a finish already under way is waited for, and
// then the process ends), the command ends it.
bool EndCapturing(ShellState& shell, TelemetryCapture& capture, std::string& statistics) {
  Signals().Disarm();
  std::lock_guard<std::mutex> hold(CaptureLock());
  return EndCapturingLocked(shell, capture, statistics);
}

}  // namespace

void RegisterTelemetryCommands(CommandRegistry& registry, ShellState& shell,
                               RealtimeEventOutput* eventOutput, bool interruptCancelsLines) {
  ShellState* state = &shell;
  TelemetryCapture* capture = &TelemetryCapture::Instance();
  Detail::AddGroup(
      registry, "telemetry",
      {
          {"begin-capturing", "<filename>", 1,
           [state, eventOutput, interruptCancelsLines, capture](const Arguments& arguments,
                                                                 std::string& output) {
             return BeginCapturing(*state, eventOutput, interruptCancelsLines, *capture,
                                   arguments[0], output);
           },
           Takes({PathParameter("filename")})},
          {"end-capturing", "", 0,
           [state, capture](const Arguments&, std::string& output) {
             std::string statistics;
             const bool written = EndCapturing(*state, *capture, statistics);
             output += statistics;
             if (const uint64_t lost = state->events.EventsLost(); lost > 0) {
               output += "\nWARNING: " + std::to_string(lost) + " events were lost";
             }
             if (!written) {
               output += "\nError: Unable to write the capture file " + capture->Path() + ": " +
                         capture->Failure();
               return CommandResult::Failed;
             }
             return CommandResult::Ok;
           }},
      });
}

void EndTelemetryCapture(ShellState& shell) {
  std::string discarded;
  EndCapturing(shell, TelemetryCapture::Instance(), discarded);
}

}  // namespace Knobshell
