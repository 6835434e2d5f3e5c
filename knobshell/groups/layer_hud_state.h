#pragma once

#include <cstdint>

namespace Knobshell {

class ShellState;

// The layer HUD's cached settings.
struct LayerHudState {
  static constexpr const char* kModeProperty = "LayerHudMode";
  static constexpr const char* kCurrentLayerProperty = "LayerHudCurrentLayer";
  static constexpr const char* kShowAllProperty = "LayerHudShowAll";

  explicit LayerHudState(ShellState& owner) : shell(&owner) {}
  void Refresh();

  ShellState* shell;
  int32_t mode = 0;
  int32_t currentLayer = 0;
  bool showAllLayers = false;
};

}  // namespace Knobshell
