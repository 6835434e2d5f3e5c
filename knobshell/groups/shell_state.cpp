/*
 * Builds the sub-states in member order, so the service state, built last, connects the channel
 * after the others exist; Refresh reloads all four caches.
 */
#include "knobshell/groups/shell_state.h"

namespace Knobshell {

ShellState::ShellState(RuntimeProperties& runtime, ServerCommandChannel& server,
                       ShellOutput& output)
    : runtime_(runtime), server_(server), output_(output), perfHud(runtime), stereoGuide(runtime),
      layerHud(runtime), layerModifiers(MakeLayerModifiers()), service(runtime, server, output) {}

void ShellState::Refresh() {
  perfHud.Refresh();
  stereoGuide.Refresh();
  layerHud.Refresh();
  service.Refresh();
}

}  // namespace Knobshell
