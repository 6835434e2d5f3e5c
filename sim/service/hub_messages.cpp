#include "sim/service/hub_messages.h"

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <exception>
#include <memory>

#include "sim/service/runtime_model.h"

namespace Sim {
namespace {

std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

Json::Value Response(const std::string& sequenceId) {
  Json::Value response(Json::objectValue);
  response["messageType"] = "RESPONSE";
  response["sequenceId"] = sequenceId;
  response["payloadType"] = "NONE";
  response["payload"] = Json::Value(Json::objectValue);
  return response;
}

Json::Value Failure(const std::string& sequenceId, const std::string& message) {
  Json::Value response = Response(sequenceId);
  response["payloadType"] = "ERROR";
  response["payload"]["message"] = message;
  return response;
}

Json::Value FromOutcome(const std::string& sequenceId, const HomeFramework::Outcome& outcome) {
  return outcome.ok ? Response(sequenceId) : Failure(sequenceId, outcome.error);
}

// The member `name` of the request data when it is an object holding one of the wanted type.
const Json::Value* DataMember(const Json::Value& data, const char* name, bool (Json::Value::*isType)() const) {
  if (!data.isObject() || !data.isMember(name)) return nullptr;
  const Json::Value& member = data[name];
  return (member.*isType)() ? &member : nullptr;
}

Json::Value Handle(RuntimeModel& model, const std::string& name, const Json::Value& data, const std::string& id) {
  if (name == "/life_cycle/get_actual_location") {
    Json::Value response = Response(id);
    response["payloadType"] = "LIFE_CYCLE_LOCATION_UPDATE";
    response["payload"]["location"] = model.Location();
    return response;
  }
  if (name == "/life_cycle/get_top_app_render_pid") {
    Json::Value response = Response(id);
    response["payloadType"] = "PLAIN_PID";
    response["payload"]["pid"] = Json::Int64(model.TopRenderPid());
    return response;
  }
  if (name == "/life_cycle/request_location") {
    const Json::Value* location = DataMember(data, "location", &Json::Value::isString);
    if (location == nullptr) return Failure(id, "request_location needs a text \"location\"");
    return FromOutcome(id, model.RequestLocation(location->asString()));
  }
  if (name == "/life_cycle/prompt_response") {
    const Json::Value* response = DataMember(data, "response", &Json::Value::isInt64);
    if (response == nullptr) return Failure(id, "prompt_response needs an integer \"response\"");
    return FromOutcome(id, model.PromptResponse(response->asInt64()));
  }
  if (name == "/life_cycle/request_app_should_recenter") {
    const Json::Value* pid = DataMember(data, "pid", &Json::Value::isUInt64);
    if (pid == nullptr) return Failure(id, "request_app_should_recenter needs an integer \"pid\"");
    return FromOutcome(id, model.RequestRecenter(pid->asUInt64()));
  }
  if (name == "/life_cycle/proximity_sensor") {
    const Json::Value* wearing = DataMember(data, "wearing_hmd", &Json::Value::isBool);
    if (wearing == nullptr) return Failure(id, "proximity_sensor needs a boolean \"wearing_hmd\"");
    model.SetProximity(wearing->asBool());
    return Response(id);
  }
  return Failure(id, "unknown request: " + name.substr(0, 100));
}

}  // namespace

std::string HandleHubRequest(RuntimeModel& model, std::string_view requestText) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  builder["stackLimit"] = 64;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value request;
  std::string errors;
  bool parsed = false;
  try {
    parsed = reader->parse(requestText.data(), requestText.data() + requestText.size(), &request, &errors);
  } catch (const std::exception&) {
    // The reader throws on nesting deeper than its stack limit; such text is no request either.
    parsed = false;
  }
  if (!parsed || !request.isObject()) return Compact(Failure("0", "the request is not a JSON object"));
  const Json::Value& sequence = request["sequenceId"];
  const std::string id = sequence.isString() ? sequence.asString().substr(0, 64) : "0";
  const Json::Value& name = request["requestName"];
  if (!name.isString()) return Compact(Failure(id, "the request has no text \"requestName\""));
  return Compact(Handle(model, name.asString(), request["requestData"], id));
}

std::string LocationUpdateMessage(const std::string& location) {
  Json::Value message(Json::objectValue);
  message["messageType"] = "EVENT";
  message["payloadType"] = "LIFE_CYCLE_LOCATION_UPDATE";
  message["payload"]["location"] = location;
  return Compact(message);
}

}  // namespace Sim
