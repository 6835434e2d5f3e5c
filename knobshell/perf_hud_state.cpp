/*
 * Refreshes the performance HUD's mode from the runtime's integer property, with 0 as the default.
 */
#include "knobshell/perf_hud_state.h"

#include "knobshell/runtime_properties.h"
#include "knobshell/shell_state.h"

namespace Knobshell {

void PerfHudState::Refresh() { mode = shell->Runtime().GetInt(kModeProperty, 0); }

}  // namespace Knobshell
