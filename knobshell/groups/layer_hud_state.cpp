#include "knobshell/groups/layer_hud_state.h"

#include "knobshell/runtime/runtime_properties.h"
#include "knobshell/shell/shell_state.h"

namespace Knobshell {

void LayerHudState::Refresh() {
  RuntimeProperties& runtime = shell->Runtime();
  mode = runtime.GetInt(kModeProperty, 0);
  currentLayer = runtime.GetInt(kCurrentLayerProperty, 0);
  showAllLayers = IsExactlyOne(runtime.GetBool(kShowAllProperty, 0));
}

}  // namespace Knobshell
