#pragma once

#include <json/value.h>

#include "telemetry/capture/capture_object.h"
#include "telemetry/telemetry_event.h"

namespace TestSupport {

// The capture file's objects as JsonCpp values: JsonCpp's stream writer defines the file's bytes,
// so the suites and the bench hold the capture's own writer against it.
Json::Value CaptureObjectJson(const VLM::Telemetry::CaptureObject& object);

// CaptureEventObject's object for `event` as a value. False, and `value` untouched, for a type the
// capture leaves out.
bool CaptureEventJson(const VLM::Telemetry::TelemetryEvent& event, Json::Value& value);

}  // namespace TestSupport
