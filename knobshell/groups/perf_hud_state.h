#pragma once

#include <cstdint>

namespace Knobshell {

class ShellState;

// The performance HUD's cached mode (0 off, up to 6).
struct PerfHudState {
  static constexpr const char* kModeProperty = "server:PerfHudModeAll";
  static constexpr uint32_t kMaxMode = 6;

  explicit PerfHudState(ShellState& owner) : shell(&owner) {}
  void Refresh();

  ShellState* shell;
  int32_t mode = 0;
};

}  // namespace Knobshell
