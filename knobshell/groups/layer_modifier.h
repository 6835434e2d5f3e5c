#pragma once

#include <array>
#include <cstdint>

namespace Knobshell {

// What the shell asks the compositor to change about one of an application's layers. The records
// are only ever written to the runtime, never read back.
struct LayerModifier {
  static constexpr const char* kProperty = "server:LayerModifier";
  static constexpr uint32_t kLayerCount = 16;

  uint32_t layerIndex = 0;
  int32_t filteringMode = 0;  // 0 default, 1 normal, 2 hq
  int32_t textureOrigin = 0;  // 0 default, 1 top, 2 bottom
  bool visible = true;
  int32_t headLocked = 0;     // 0 default, 1 true, 2 false

  bool IsAtDefaults() const;
  // Everything but the layer index.
  void RestoreDefaults();
  // The property's five values: index, filtering mode, texture origin, 1 or 0 for visible, head
  // locked.
  std::array<float, 5> PropertyValues() const;
};

// Layer i's record starts with layer index i.
std::array<LayerModifier, LayerModifier::kLayerCount> MakeLayerModifiers();

}  // namespace Knobshell
