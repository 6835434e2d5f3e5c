#pragma once

#include <json/value.h>

#include <string>

#include "telemetry/telemetry_event.h"

namespace VLM::Telemetry {

// The capture file's object for one record: the frame-timing and application events (types 4 to
// 7, 9, 10 and 13 to 17), under the event's name and field names, e.g. for a VSync
//   {"FrameIndex": 7, "Name": "VSync", "Time": 2.5, "TimewarpGPUEndTime": 2.51, "VSyncTime": 2.5}
// False, and `object` untouched, for every other type.
bool CaptureEventJson(const TelemetryEvent& event, Json::Value& object);

// The same object appended to `out` as text, byte for byte what JsonCpp's stream writer with its
// default settings writes for CaptureEventJson's value nested `depth` levels deep (members in
// ascending key order on lines of `depth` + 1 tabs, the closing brace after `depth` tabs), without
// building the value: the capture's fast path. False, and `out` untouched, for other types.
bool AppendCaptureEventText(const TelemetryEvent& event, int depth,
                            std::string& out);

// `value` as that writer writes a real: 17 significant digits in the general format, ".0" added
// when that has neither a point nor an exponent, "null" or "±1e+9999" when not finite.
void AppendJsonReal(std::string& out, double value);

}  // namespace VLM::Telemetry
