#pragma once

#include <array>

#include "knobshell/capture/realtime_event_holder.h"
#include "knobshell/groups/layer_hud_state.h"
#include "knobshell/groups/layer_modifier.h"
#include "knobshell/groups/perf_hud_state.h"
#include "knobshell/groups/service_state.h"
#include "knobshell/groups/stereo_hud_state.h"

namespace Knobshell {

class RuntimeProperties;
class ServerCommandChannel;
class ShellOutput;

// The runtime settings the shell keeps between lines, with the collaborators its commands use.
// One per run, built before any command is registered and destroyed after the last line; the
// command handlers hold pointers into it. Building it connects the server-command channel.
class ShellState {
  // The commands reach these through the state; each sub-state is handed only the ones it uses.
  RuntimeProperties& runtime_;
  ServerCommandChannel& server_;
  ShellOutput& output_;

 public:
  ShellState(RuntimeProperties& runtime, ServerCommandChannel& server, ShellOutput& output);
  ShellState(const ShellState&) = delete;
  ShellState& operator=(const ShellState&) = delete;

  // Reads every cached setting back from the runtime, and the frame-synthesis mode from the
  // service; run before every prompt once the debug session is up. The layer modifiers and the
  // recording flag are the shell's own and are left alone.
  void Refresh();

  RuntimeProperties& Runtime() { return runtime_; }
  ServerCommandChannel& Server() { return server_; }
  ShellOutput& Output() { return output_; }

  // The telemetry capture's listener list, stop flag and consumer thread; ahead of the
  // sub-states, so that it is destroyed after them.
  RealtimeEventHolder events;
  PerfHudState perfHud;
  StereoHudState stereoGuide;
  LayerHudState layerHud;
  std::array<LayerModifier, LayerModifier::kLayerCount> layerModifiers;
  ServiceState service;
};

}  // namespace Knobshell
