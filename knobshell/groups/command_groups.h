#pragma once

namespace Knobshell {

class CommandRegistry;
class RealtimeEventOutput;
class ShellState;

// Each adds one top-level group whose handlers change the runtime's debug properties and keep
// `shell`'s cached settings; `shell` must outlive the registry's use.
void RegisterPerfHudCommands(CommandRegistry& registry, ShellState& shell);
void RegisterStereoHudCommands(CommandRegistry& registry, ShellState& shell);
void RegisterLayerCommands(CommandRegistry& registry, ShellState& shell);
void RegisterLayerHudCommands(CommandRegistry& registry, ShellState& shell);
void RegisterServiceCommands(CommandRegistry& registry, ShellState& shell);

// The realtime event capture: begin-capturing switches `eventOutput` on (null: it cannot be) and
// records the event stream into a JSON file, end-capturing writes the file's statistics and shows
// them. The process-wide capture is made here on first use. While a capture runs, the signals
// that end the shell complete its file first; `interruptCancelsLines` leaves Ctrl-C out of them.
void RegisterTelemetryCommands(CommandRegistry& registry, ShellState& shell,
                               RealtimeEventOutput* eventOutput,
                               bool interruptCancelsLines = false);
// Leaving the shell: stops a running stream and completes the capture's file, if one is open.
void EndTelemetryCapture(ShellState& shell);

// perfhud, stereohud, layer, layerhud and service, in that order.
void RegisterCommandGroups(CommandRegistry& registry, ShellState& shell);

}  // namespace Knobshell
