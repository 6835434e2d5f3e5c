/*
 * Implements the runtime interface by forwarding each call to the loader's matching vlm_ function
 * with a null session, so every property read or written is global. StartDebugSession initialises
 * the runtime as an invisible tool and then binds the internal entry points.
 */
#include "knobshell/runtime/runtime_properties_capi.h"

#include "libvlm/include/VLM_CAPI.h"
#include "libvlm/include/VLM_InternalEntryPoints.h"

namespace Knobshell {

int32_t CapiRuntimeProperties::GetInt(const char* name, int32_t defaultValue) {
  return vlm_GetInt(nullptr, name, defaultValue);
}

char CapiRuntimeProperties::SetInt(const char* name, int32_t value) {
  return vlm_SetInt(nullptr, name, value);
}

char CapiRuntimeProperties::GetBool(const char* name, char defaultValue) {
  return vlm_GetBool(nullptr, name, defaultValue);
}

char CapiRuntimeProperties::SetBool(const char* name, char value) {
  return vlm_SetBool(nullptr, name, value);
}

float CapiRuntimeProperties::GetFloat(const char* name, float defaultValue) {
  return vlm_GetFloat(nullptr, name, defaultValue);
}

char CapiRuntimeProperties::SetFloat(const char* name, float value) {
  return vlm_SetFloat(nullptr, name, value);
}

uint32_t CapiRuntimeProperties::GetFloatArray(const char* name, float* values, uint32_t capacity) {
  return vlm_GetFloatArray(nullptr, name, values, capacity);
}

char CapiRuntimeProperties::SetFloatArray(const char* name, const float* values, uint32_t count) {
  return vlm_SetFloatArray(nullptr, name, values, count);
}

char CapiRuntimeProperties::SetString(const char* name, const char* value) {
  return vlm_SetString(nullptr, name, value);
}

int32_t CapiRuntimeProperties::StartDebugSession() {
  // Value-initialised, so every field but the flags stays zero.
  vlmInitParams params{};
  params.Flags = vlmInit_Invisible;
  // If initialisation fails, its negative result is returned before binding is tried. A
  // non-negative bind result is reported as 0, so callers only ever see 0 or a negative code.
  const vlmResult initialized = vlm_Initialize(&params);
  if (initialized < 0) {
    return initialized;
  }
  const int32_t bound = BindInternalEntryPoints();  // passes over names the runtime lacks
  return bound < 0 ? bound : 0;
}

void CapiRuntimeProperties::Shutdown() { vlm_Shutdown(); }

}  // namespace Knobshell
