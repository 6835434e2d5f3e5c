#pragma once

#include <cstdint>

namespace Knobshell {

class RuntimeProperties;
class ServerCommandChannel;
class ShellOutput;

// The runtime service's cached settings: the properties read back from `runtime`, the
// frame-synthesis mode asked of the service over `server`, whose failure is printed to `output`.
// Building it connects `server` and switches the service into debug mode (a failure is printed
// and otherwise ignored); destroying it closes that link if it is still open.
class ServiceState {
 public:
  static constexpr const char* kDebugHmdTypeProperty = "server:DebugHMDType";
  static constexpr const char* kRecordingFileProperty = "server:RecordingFileName";
  static constexpr const char* kRecordingEnabledProperty = "server:RecordingEnabled";
  static constexpr const char* kReplayInitProperty = "server:ReplayInit";
  static constexpr const char* kReplayEnabledProperty = "server:ReplayEnabled";
  static constexpr const char* kPixelsPerDisplayPixelOverrideProperty =
      "server:PixelsPerDisplayPixelOverride";
  static constexpr const char* kCompositorSaveFrameModeProperty = "server:CompositorSaveFrameMode";
  static constexpr const char* kAdaptiveCompositorKickoffProperty =
      "server:AdaptiveCompositorKickoff";
  static constexpr const char* kAdaptiveGpuPerfScaleProperty = "server:EnableAdaptiveGpuPerfScale";
  static constexpr const char* kFrameSynthesisModeCommand = "fsx.Mode";

  ServiceState(RuntimeProperties& runtime, ServerCommandChannel& server, ShellOutput& output);
  ~ServiceState();
  ServiceState(const ServiceState&) = delete;
  ServiceState& operator=(const ServiceState&) = delete;

  // Every field but recordingEnabled, which only the shell's own command changes.
  void Refresh();

  int32_t debugHmdType = 0;
  float pixelsPerDisplayPixelOverride = 0.0f;
  int32_t compositorSaveFrameMode = 0;
  bool recordingEnabled = false;
  bool adaptiveCompositorKickoff = false;
  bool adaptiveGpuPerfScale = true;
  int32_t frameSynthesisMode = 0;  // 0 off, 1 Sim45, 2 Clock45, 3 auto

 private:
  int32_t QueryFrameSynthesisMode();

  RuntimeProperties& runtime_;
  ServerCommandChannel& server_;
  ShellOutput& output_;
};

}  // namespace Knobshell
