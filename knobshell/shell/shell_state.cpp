/*
 * Holds the shell's shared references and helpers, each helper given the state itself; Refresh
 * updates perf HUD, stereo guide, layer HUD and service in that order.
 */
#include "knobshell/shell/shell_state.h"

namespace Knobshell {

ShellState::ShellState(RuntimeProperties& runtime, ServerCommandChannel& server,
                       ShellOutput& output)
    : runtime_(runtime), server_(server), output_(output), perfHud(*this), stereoGuide(*this),
      layerHud(*this), layerModifiers(MakeLayerModifiers()), service(*this) {}

void ShellState::Refresh() {
  perfHud.Refresh();
  stereoGuide.Refresh();
  layerHud.Refresh();
  service.Refresh();
}

}  // namespace Knobshell
