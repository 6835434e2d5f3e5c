#pragma once

#include <cstdint>

namespace Knobshell {

class RuntimeProperties;

// The performance HUD's cached mode (0 off, up to 6), read back from `runtime`.
class PerfHudState {
 public:
  static constexpr const char* kModeProperty = "server:PerfHudModeAll";
  static constexpr uint32_t kMaxMode = 6;

  explicit PerfHudState(RuntimeProperties& runtime) : runtime_(runtime) {}
  void Refresh();

  int32_t mode = 0;

 private:
  RuntimeProperties& runtime_;
};

}  // namespace Knobshell
