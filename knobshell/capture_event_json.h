#pragma once

#include <json/value.h>

#include "telemetry/telemetry_event.h"

namespace Knobshell {

// The capture file's object for one record: the frame-timing and application events (types 4 to
// 7, 9, 10 and 13 to 17), under the event's name and field names, e.g. for a VSync
//   {"FrameIndex": 7, "Name": "VSync", "Time": 2.5, "TimewarpGPUEndTime": 2.51, "VSyncTime": 2.5}
// False, and `object` untouched, for every other type.
bool CaptureEventJson(const VLM::Telemetry::TelemetryEvent& event, Json::Value& object);

}  // namespace Knobshell
