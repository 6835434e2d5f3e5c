/*
 * Registers the five command groups in call order, each handed the same shell state.
 */
#include "knobshell/groups/command_groups.h"

namespace Knobshell {

void RegisterCommandGroups(CommandRegistry& registry, ShellState& shell) {
  RegisterPerfHudCommands(registry, shell);
  RegisterStereoHudCommands(registry, shell);
  RegisterLayerCommands(registry, shell);
  RegisterLayerHudCommands(registry, shell);
  RegisterServiceCommands(registry, shell);
}

}  // namespace Knobshell
