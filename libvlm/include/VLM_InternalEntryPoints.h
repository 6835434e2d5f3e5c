#pragma once

// The runtime's internal entry points as the programs call them, beside the public vlm_ calls of
// VLM_CAPI.h. Each starts as a stub that answers -3002 and is bound by BindInternalEntryPoints
// after a successful vlm_Initialize.

#include <cstdint>

#include "libvlm/include/VLM_CAPI.h"
#include "libvlm/include/VLM_CAPI_Internal.h"

extern vlmi_EnableRealtimeEventOutputFn vlmi_EnableRealtimeEventOutput;
extern vlmi_RealtimeEventMarkerFn vlmi_RealtimeEventMarker;

// Walks the registered internal entry points and binds each through vlm_Lookup. 0 when every
// name was bound or unknown to the runtime (-3002: the stub stays); otherwise the first other
// failure, which stops the walk.
int32_t BindInternalEntryPoints();
