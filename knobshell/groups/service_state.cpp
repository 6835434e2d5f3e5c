#include "knobshell/groups/service_state.h"

#include <string>

#include "knobshell/runtime/runtime_properties.h"
#include "knobshell/service/server_command_channel.h"
#include "knobshell/shell/shell_output.h"
#include "knobshell/shell/shell_state.h"

namespace Knobshell {

ServiceState::ServiceState(ShellState& owner) : shell(&owner) {
  shell->Server().ConnectService();  // the channel prints why it failed; the shell goes on
}

ServiceState::~ServiceState() {
  ServerCommandChannel& server = shell->Server();
  if (server.IsConnected()) {
    server.Disconnect();
  }
}

void ServiceState::Refresh() {
  RuntimeProperties& runtime = shell->Runtime();
  debugHmdType = runtime.GetInt(kDebugHmdTypeProperty, 0);
  pixelsPerDisplayPixelOverride = runtime.GetFloat(kPixelsPerDisplayPixelOverrideProperty, 0.0f);
  adaptiveCompositorKickoff = runtime.GetBool(kAdaptiveCompositorKickoffProperty, 0) != 0;
  adaptiveGpuPerfScale = runtime.GetBool(kAdaptiveGpuPerfScaleProperty, 1) != 0;
  compositorSaveFrameMode = runtime.GetInt(kCompositorSaveFrameModeProperty, 0);
  frameSynthesisMode = QueryFrameSynthesisMode();
}

int32_t ServiceState::QueryFrameSynthesisMode() {
  ServerCommandChannel& server = shell->Server();
  if (!server.IsConnected()) {
    return 0;
  }
  int32_t status = 0;
  std::string reply;
  server.RunDbgCmd(kFrameSynthesisModeCommand, status, reply);
  if (status != 0) {
    shell->Output().Print("Server command failed with status: %d\n", status);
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
