/*
 * Forwards the realtime event output switch to the runtime's internal entry point, turning the
 * bool into the runtime's boolean.
 */
#include "knobshell/runtime/realtime_event_output_capi.h"

#include "libvlm/include/VLM_InternalEntryPoints.h"

namespace Knobshell {

int32_t CapiRealtimeEventOutput::Enable(bool enable) {
  return vlmi_EnableRealtimeEventOutput(enable ? vlmTrue : vlmFalse);
}

}  // namespace Knobshell
