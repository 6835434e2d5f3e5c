#pragma once

#include "sim/app/app_config.h"

namespace SampleApp {

// The whole run after the configuration was read: signal handling, the faults that act before the
// runtime starts (local-runtime-copy, second-session-process), the runtime session and the frame
// loop. Returns the exit status; crash-after aborts instead.
int Run(const AppConfig& config);

}  // namespace SampleApp
