#pragma once

#include "knobshell/runtime/realtime_event_output.h"

namespace Knobshell {

// The switch through the internal entry point the loader binds with the debug session
// (vlmi_EnableRealtimeEventOutput; -3002 while it is unbound).
class CapiRealtimeEventOutput final : public RealtimeEventOutput {
 public:
  int32_t Enable(bool enable) override;
};

}  // namespace Knobshell
