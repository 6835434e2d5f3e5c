/*
 * Declares the layer HUD cache: the property names its commands write and Refresh reads, and the
 * three fields both keep.
 */
#pragma once

#include <cstdint>

namespace Knobshell {

class RuntimeProperties;

// The layer HUD's cached settings, read back from `runtime`.
class LayerHudState {
 public:
  static constexpr const char* kModeProperty = "LayerHudMode";
  static constexpr const char* kCurrentLayerProperty = "LayerHudCurrentLayer";
  static constexpr const char* kShowAllProperty = "LayerHudShowAll";

  // Held by reference, so the runtime must outlive this object.
  explicit LayerHudState(RuntimeProperties& runtime) : runtime_(runtime) {}
  void Refresh();

  int32_t mode = 0;
  int32_t currentLayer = 0;
  bool showAllLayers = false;

 private:
  RuntimeProperties& runtime_;
};

}  // namespace Knobshell
