/*
 * Converts a capture's CaptureObject into a JsonCpp object, one member at a time, with each
 * member's kind choosing which field supplies its value. CaptureEventJson first builds that object
 * from a telemetry event, then converts it.
 */
#include "tests/support/capture_json.h"

#include <string>

#include "telemetry/capture/capture_event_json.h"

namespace TestSupport {

using VLM::Telemetry::CaptureObject;

Json::Value CaptureObjectJson(const CaptureObject& object) {
  Json::Value value(Json::objectValue);
  for (const CaptureObject::Member& member : object) {
    // operator[] creates the key, so a repeated key overwrites the earlier member's value.
    Json::Value& slot = value[std::string(member.key)];
    switch (member.kind) {
      case CaptureObject::Kind::Null:
        slot = Json::Value();
        break;
      case CaptureObject::Kind::Real:
        slot = member.real;
        break;
      case CaptureObject::Kind::Unsigned:
        slot = Json::Value(Json::UInt64(member.whole));
        break;
      case CaptureObject::Kind::Signed:
        // Signed shares the `whole` field with Unsigned and Bool and is read back as a signed
        // 64-bit value.
        slot = Json::Value(Json::Int64(static_cast<int64_t>(member.whole)));
        break;
      case CaptureObject::Kind::Bool:
        // Any nonzero `whole` becomes true.
        slot = member.whole != 0;
        break;
      case CaptureObject::Kind::Text:
        slot = member.text;
        break;
    }
  }
  return value;
}

bool CaptureEventJson(const VLM::Telemetry::TelemetryEvent& event, Json::Value& value) {
  CaptureObject object;
  // On failure `value` is left as the caller passed it.
  if (!VLM::Telemetry::CaptureEventObject(event, object)) {
    return false;
  }
  value = CaptureObjectJson(object);
  return true;
}

}  // namespace TestSupport
