/*
 * Connects the server-command channel for the service cache's lifetime, reloads the cached
 * properties from the runtime and asks the service for its frame-synthesis mode, mapping the reply
 * word to a number.
 */
#include "knobshell/groups/service_state.h"

#include <string>

#include "knobshell/runtime/runtime_properties.h"
#include "knobshell/service/server_command_channel.h"
#include "knobshell/shell/shell_output.h"

namespace Knobshell {

ServiceState::ServiceState(RuntimeProperties& runtime, ServerCommandChannel& server,
                           ShellOutput& output)
    : runtime_(runtime), server_(server), output_(output) {
  server_.ConnectService();  // the channel prints why it failed; the shell goes on
}

ServiceState::~ServiceState() {
  if (server_.IsConnected()) {
    server_.Disconnect();
  }
}

void ServiceState::Refresh() {
  debugHmdType = runtime_.GetInt(kDebugHmdTypeProperty, 0);
  pixelsPerDisplayPixelOverride = runtime_.GetFloat(kPixelsPerDisplayPixelOverrideProperty, 0.0f);
  // Any nonzero answer counts as on here, unlike the exactly-1 rule the layer HUD uses; the GPU
  // scaling flag is read with 1 rather than 0 as its second argument, matching its field's initial
  // true.
  adaptiveCompositorKickoff = runtime_.GetBool(kAdaptiveCompositorKickoffProperty, 0) != 0;
  adaptiveGpuPerfScale = runtime_.GetBool(kAdaptiveGpuPerfScaleProperty, 1) != 0;
  compositorSaveFrameMode = runtime_.GetInt(kCompositorSaveFrameModeProperty, 0);
  frameSynthesisMode = QueryFrameSynthesisMode();
}

int32_t ServiceState::QueryFrameSynthesisMode() {
  // Without a connection the service is not asked and the mode reads as 0.
  if (!server_.IsConnected()) {
    return 0;
  }
  int32_t status = 0;
  std::string reply;
  server_.RunDbgCmd(kFrameSynthesisModeCommand, status, reply);
  if (status != 0) {
    // Refresh runs this, so a failing status is printed on each refresh while the link stays up.
    output_.Print("Server command failed with status: %d\n", status);
    return 0;
  }
  if (reply == "Sim45") {
    return 1;
  }
  if (reply == "Clock45") {
    return 2;
  }
  if (reply == "auto") {
    return 3;
  }
  return 0;  // "off" and anything the service may answer that the shell does not know
}

}  // namespace Knobshell
