#pragma once

namespace Knobshell {

class CommandRegistry;
class ShellState;

// Each adds one top-level group whose handlers change the runtime's debug properties and keep
// `shell`'s cached settings; `shell` must outlive the registry's use.
void RegisterPerfHudCommands(CommandRegistry& registry, ShellState& shell);
void RegisterStereoHudCommands(CommandRegistry& registry, ShellState& shell);
void RegisterLayerCommands(CommandRegistry& registry, ShellState& shell);
void RegisterLayerHudCommands(CommandRegistry& registry, ShellState& shell);
void RegisterServiceCommands(CommandRegistry& registry, ShellState& shell);

// perfhud, stereohud, layer, layerhud and service, in that order.
void RegisterCommandGroups(CommandRegistry& registry, ShellState& shell);

}  // namespace Knobshell
