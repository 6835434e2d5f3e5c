/*
 * Defines the layer record's default test, its reset, its conversion to the property's float array
 * and the table of sixteen records.
 */
#include "knobshell/groups/layer_modifier.h"

namespace Knobshell {

bool LayerModifier::IsAtDefaults() const {
  // layerIndex is not compared, so any layer's untouched record counts as at defaults.
  return visible && filteringMode == 0 && textureOrigin == 0 && headLocked == 0;
}

void LayerModifier::RestoreDefaults() {
  filteringMode = 0;
  textureOrigin = 0;
  visible = true;
  headLocked = 0;
}

std::array<float, 5> LayerModifier::PropertyValues() const {
  return {static_cast<float>(layerIndex), static_cast<float>(filteringMode),
          static_cast<float>(textureOrigin), visible ? 1.0f : 0.0f,
          static_cast<float>(headLocked)};
}

std::array<LayerModifier, LayerModifier::kLayerCount> MakeLayerModifiers() {
  std::array<LayerModifier, LayerModifier::kLayerCount> records{};
  // Value-initialised records already hold the defaults; only the index differs, 0 to 15.
  for (uint32_t index = 0; index < records.size(); ++index) {
    records[index].layerIndex = index;
  }
  return records;
}

}  // namespace Knobshell
