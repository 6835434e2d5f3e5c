#include "sim/service/hub_messages.h"

#include <rapidjson/document.h>

#include <cmath>
#include <cstdint>
#include <optional>

#include "platform/json_text.h"
#include "sim/service/runtime_model.h"

namespace Sim {
namespace {

using JsonValue = rapidjson::Value;

// `text` as a JSON string, written as the framework's clients have always read it.
std::string Quoted(std::string_view text) {
  std::string quoted;
  Platform::AppendJsonString(quoted, text);
  return quoted;
}

// What a request may hold beyond the JSON grammar, as the framework's clients have always been
// able to send it: comments, trailing commas and text after the object (and a byte-order mark,
// which the reader's UTF-8 stream skips).
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseCommentsFlag |
                                 rapidjson::kParseTrailingCommasFlag | rapidjson::kParseStopWhenDoneFlag;

// A response's text; `payload` is the payload object's text. Members in name order, as the
// framework writes them.
std::string Response(const std::string& sequenceId, const char* payloadType = "NONE", const std::string& payload = "{}") {
  return "{\"messageType\":\"RESPONSE\",\"payload\":" + payload + ",\"payloadType\":" + Quoted(payloadType) +
         ",\"sequenceId\":" + Quoted(sequenceId) + "}";
}

std::string OneMember(const char* name, const std::string& valueText) {
  return "{" + Quoted(name) + ":" + valueText + "}";
}

std::string Failure(const std::string& sequenceId, const std::string& message) {
  return Response(sequenceId, "ERROR", OneMember("message", Quoted(message)));
}

std::string FromOutcome(const std::string& sequenceId, const HomeFramework::Outcome& outcome) {
  return outcome.ok ? Response(sequenceId) : Failure(sequenceId, outcome.error);
}

// The member `name` of an object; of repeated names the last one counts.
const JsonValue* Member(const JsonValue& object, const char* name) {
  if (!object.IsObject()) return nullptr;
  const JsonValue* found = nullptr;
  for (auto member = object.MemberBegin(); member != object.MemberEnd(); ++member) {
    if (member->name == name) found = &member->value;
  }
  return found;
}

std::string Text(const JsonValue& value) { return std::string(value.GetString(), value.GetStringLength()); }

// A whole number written as an integer or as a real without a fraction, as the framework counts it.
std::optional<int64_t> WholeNumber(const JsonValue* value) {
  if (value == nullptr || !value->IsNumber()) return std::nullopt;
  if (value->IsInt64()) return value->GetInt64();
  if (value->IsUint64()) return std::nullopt;  // above the signed range
  const double real = value->GetDouble();
  if (real >= -9223372036854775808.0 && real < 9223372036854775808.0 && std::trunc(real) == real) {
    return static_cast<int64_t>(real);
  }
  return std::nullopt;
}

std::optional<uint64_t> NonNegativeWholeNumber(const JsonValue* value) {
  if (value == nullptr || !value->IsNumber()) return std::nullopt;
  if (value->IsUint64()) return value->GetUint64();
  if (value->IsInt64()) return std::nullopt;  // negative
  const double real = value->GetDouble();
  if (real >= 0 && real < 18446744073709551616.0 && std::trunc(real) == real) return static_cast<uint64_t>(real);
  return std::nullopt;
}

std::string Handle(RuntimeModel& model, const std::string& name, const JsonValue* data, const std::string& id) {
  static const JsonValue kNull;
  const JsonValue& requestData = data != nullptr ? *data : kNull;
  if (name == "/life_cycle/get_actual_location") {
    return Response(id, "LIFE_CYCLE_LOCATION_UPDATE", OneMember("location", Quoted(model.Location())));
  }
  if (name == "/life_cycle/get_top_app_render_pid") {
    return Response(id, "PLAIN_PID", OneMember("pid", std::to_string(static_cast<int64_t>(model.TopRenderPid()))));
  }
  if (name == "/life_cycle/request_location") {
    const JsonValue* location = Member(requestData, "location");
    if (location == nullptr || !location->IsString()) return Failure(id, "request_location needs a text \"location\"");
    return FromOutcome(id, model.RequestLocation(Text(*location)));
  }
  if (name == "/life_cycle/prompt_response") {
    const std::optional<int64_t> response = WholeNumber(Member(requestData, "response"));
    if (!response) return Failure(id, "prompt_response needs an integer \"response\"");
    return FromOutcome(id, model.PromptResponse(*response));
  }
  if (name == "/life_cycle/request_app_should_recenter") {
    const std::optional<uint64_t> pid = NonNegativeWholeNumber(Member(requestData, "pid"));
    if (!pid) return Failure(id, "request_app_should_recenter needs an integer \"pid\"");
    return FromOutcome(id, model.RequestRecenter(*pid));
  }
  if (name == "/life_cycle/proximity_sensor") {
    const JsonValue* wearing = Member(requestData, "wearing_hmd");
    if (wearing == nullptr || !wearing->IsBool()) return Failure(id, "proximity_sensor needs a boolean \"wearing_hmd\"");
    model.SetProximity(wearing->GetBool());
    return Response(id);
  }
  return Failure(id, "unknown request: " + name.substr(0, 100));
}

}  // namespace

std::string HandleHubRequest(RuntimeModel& model, std::string_view requestText) {
  rapidjson::Document request;
  // Iterative, so nesting however deep costs heap, never the stack.
  request.Parse<kParseFlags>(requestText.data(), requestText.size());
  if (request.HasParseError() || !request.IsObject()) return Failure("0", "the request is not a JSON object");
  const JsonValue* sequence = Member(request, "sequenceId");
  const std::string id = sequence != nullptr && sequence->IsString() ? Text(*sequence).substr(0, 64) : "0";
  const JsonValue* name = Member(request, "requestName");
  if (name == nullptr || !name->IsString()) return Failure(id, "the request has no text \"requestName\"");
  return Handle(model, Text(*name), Member(request, "requestData"), id);
}

std::string LocationUpdateMessage(const std::string& location) {
  return "{\"messageType\":\"EVENT\",\"payload\":" + OneMember("location", Quoted(location)) +
         ",\"payloadType\":\"LIFE_CYCLE_LOCATION_UPDATE\"}";
}

}  // namespace Sim
