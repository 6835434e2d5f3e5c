#pragma once

#include "knobshell/runtime/runtime_properties.h"

namespace Knobshell {

// The runtime through the loader's vlm_ calls, global properties only (null session).
class CapiRuntimeProperties final : public RuntimeProperties {
 public:
  int32_t GetInt(const char* name, int32_t defaultValue) override;
  char SetInt(const char* name, int32_t value) override;
  char GetBool(const char* name, char defaultValue) override;
  char SetBool(const char* name, char value) override;
  float GetFloat(const char* name, float defaultValue) override;
  char SetFloat(const char* name, float value) override;
  uint32_t GetFloatArray(const char* name, float* values, uint32_t capacity) override;
  char SetFloatArray(const char* name, const float* values, uint32_t count) override;
  char SetString(const char* name, const char* value) override;

  // vlm_Initialize as an invisible tool (flags 0x10, the rest zero; the loader adds its version
  // request), then the internal entry points.
  int32_t StartDebugSession() override;
  void Shutdown() override;
};

}  // namespace Knobshell
