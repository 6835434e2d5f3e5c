/*
 * Reloads the cached performance HUD mode from the runtime property.
 */
#include "knobshell/groups/perf_hud_state.h"

#include "knobshell/runtime/runtime_properties.h"

namespace Knobshell {

void PerfHudState::Refresh() { mode = runtime_.GetInt(kModeProperty, 0); }

}  // namespace Knobshell
