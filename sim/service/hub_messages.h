#pragma once

#include <string>
#include <string_view>

namespace Sim {

class RuntimeModel;

// The home framework's JSON messages. A request ("toHub") is an object with "requestName",
// "requestData" and "sequenceId"; every request, even one that cannot be parsed, gets exactly one
// answer with "messageType" "RESPONSE" (and the request's "sequenceId" when it had one):
//
//   /life_cycle/get_actual_location      payloadType "LIFE_CYCLE_LOCATION_UPDATE", payload {"location"}
//   /life_cycle/get_top_app_render_pid   payloadType "PLAIN_PID", payload {"pid"}
//   /life_cycle/request_location         requestData {"location": text}
//   /life_cycle/prompt_response          requestData {"response": integer}
//   /life_cycle/request_app_should_recenter  requestData {"pid": integer}
//   /life_cycle/proximity_sensor         requestData {"wearing_hmd": boolean}
//
// A request that fails (unknown name, missing or mistyped data, nothing to do) answers with
// payloadType "ERROR" and payload {"message": why}; the others with payloadType "NONE" and an empty
// payload, unless they return data as above.

// Carries out one request against the runtime and returns the response's text.
std::string HandleHubRequest(RuntimeModel& model, std::string_view requestText);

// The framework's own message when its location changes: messageType "EVENT", payloadType
// "LIFE_CYCLE_LOCATION_UPDATE", payload {"location"}.
std::string LocationUpdateMessage(const std::string& location);

}  // namespace Sim
