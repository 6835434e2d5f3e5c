/*
 * Reloads the three cached layer HUD settings from the runtime; show-all counts as on only when it
 * returns exactly 1.
 */
#include "knobshell/groups/layer_hud_state.h"

#include "knobshell/runtime/runtime_properties.h"

namespace Knobshell {

void LayerHudState::Refresh() {
  mode = runtime_.GetInt(kModeProperty, 0);
  currentLayer = runtime_.GetInt(kCurrentLayerProperty, 0);
  showAllLayers = IsExactlyOne(runtime_.GetBool(kShowAllProperty, 0));
}

}  // namespace Knobshell
