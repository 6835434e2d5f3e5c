#include "knobshell/groups/perf_hud_state.h"

#include "knobshell/runtime/runtime_properties.h"
#include "knobshell/shell/shell_state.h"

namespace Knobshell {

void PerfHudState::Refresh() { mode = shell->Runtime().GetInt(kModeProperty, 0); }

}  // namespace Knobshell
