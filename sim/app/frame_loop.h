#pragma once

// The 90 Hz frame loop on the monotonic clock: every frame it reads the session status, plans the
// frame with FramePolicy and carries the plan out through the runtime's C API.

#include "platform/close_request_watch.h"
#include "sim/app/app_config.h"
#include "sim/app/runtime_session.h"

namespace SampleApp {

class ParentWatch;

// How the loop ended.
enum class LoopEnd {
  Quit,            // asked to (runtime, the graceful close or Ctrl-C, the first process gone) or a fault's own end
  RuntimeFailure,  // the session status could no longer be read; printed
  Crash,           // crash-after: the caller aborts
};

// Runs until the session should end; `closeRequests` is asked every frame. `parent` is the first
// process when this is the second one of second-session-process, else null.
LoopEnd RunFrameLoop(RuntimeSession& runtime, const AppConfig& config, const Platform::CloseRequestWatch& closeRequests,
                     const ParentWatch* parent);

}  // namespace SampleApp
