#pragma once

#include <string>

#include "telemetry/capture/capture_object.h"
#include "telemetry/telemetry_event.h"

namespace VLM::Telemetry {

// The capture file's object for one record: the frame-timing and application events (types 4 to
// 7, 9, 10 and 13 to 17), under the event's name and field names, e.g. for a VSync
//   {"FrameIndex": 7, "Name": "VSync", "Time": 2.5, "TimewarpGPUEndTime": 2.51, "VSyncTime": 2.5}
// False, and `object` untouched, for every other type.
bool CaptureEventObject(const TelemetryEvent& event, CaptureObject& object);

// The same object appended to `out` as written nested `depth` levels deep (see
// CaptureObject::Write): the capture's path. False, and `out` untouched, for other types.
bool AppendCaptureEventText(const TelemetryEvent& event, int depth, std::string& out);

}  // namespace VLM::Telemetry
