#pragma once

// Helpers shared by the library's exports.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "libvlm/include/VLM_CAPI.h"
#include "sim/runtime/handles.h"
#include "sim/runtime/last_error.h"
#include "sim/runtime/runtime_link.h"

namespace SimRuntime {

// The service's id of a live session; on an unknown handle the failure is recorded (and
// reported) under the call's name.
std::optional<int64_t> RequireSession(vlmSession session, std::string_view call);

// A failure the service answered with: it has already published it.
inline int32_t ServiceFailure(int64_t code, std::string_view text) { return Fail(code, text, true); }

// The display's refresh rate; the compositor's vsync k is at k / kRefreshRate seconds on the
// shared monotonic clock.
inline constexpr double kRefreshRate = 90.0;
// The time of the first vsync after `time`.
double NextVsync(double time);

// The headset as the simulation describes it.
vlmHmdDesc HeadsetDescription();
// The stationary headset's state at `time` for a tracking origin.
vlmTrackingState StationaryTrackingState(vlmTrackingOrigin origin, double time);

}  // namespace SimRuntime
