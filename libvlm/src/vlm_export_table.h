#pragma once

// The runtime library's export list and the function table the loader binds from it.

#include <array>
#include <cstddef>
#include <string_view>

namespace VLM::Loader {

inline constexpr std::size_t kExportCount = 77;

// Every export, in binding order. Numbers 72 to 75 of the list (indices 71 to 74) are the
// tracking-caps exports that a Knobshell build does not bind.
inline constexpr std::array<std::string_view, kExportCount> kExportNames = {
    "vlm_Initialize", "vlm_Shutdown", "vlm_GetVersionString", "vlm_GetLastErrorInfo", "vlm_GetHmdDesc",
    "vlm_GetTrackerCount", "vlm_GetTrackerDesc", "vlm_Create", "vlm_Destroy", "vlm_GetSessionStatus",
    "vlm_SetTrackingOriginType", "vlm_GetTrackingOriginType", "vlm_RecenterTrackingOrigin",
    "vlm_SpecifyTrackingOrigin", "vlm_ClearShouldRecenterFlag", "vlm_GetTrackingState", "vlm_GetTrackerPose",
    "vlm_GetInputState", "vlm_GetConnectedControllerTypes", "vlm_GetFovTextureSize", "vlm_SubmitFrame",
    "vlm_GetRenderDesc", "vlm_GetPredictedDisplayTime", "vlm_GetTimeInSeconds", "vlm_GetBool", "vlm_SetBool",
    "vlm_GetInt", "vlm_SetInt", "vlm_GetFloat", "vlm_SetFloat", "vlm_GetFloatArray", "vlm_SetFloatArray",
    "vlm_GetString", "vlm_SetString", "vlm_TraceMessage", "vlm_IdentifyClient", "vlm_CreateTextureSwapChainGL",
    "vlm_CreateMirrorTextureGL", "vlm_GetTextureSwapChainBufferGL", "vlm_GetMirrorTextureBufferGL",
    "vlm_GetTextureSwapChainLength", "vlm_GetTextureSwapChainCurrentIndex", "vlm_GetTextureSwapChainDesc",
    "vlm_CommitTextureSwapChain", "vlm_DestroyTextureSwapChain", "vlm_DestroyMirrorTexture", "vlm_Lookup",
    "vlm_GetGraspHapticsDesc", "vlm_SetControllerVibration", "vlm_SubmitControllerVibration",
    "vlm_GetControllerVibrationState", "vlm_TestBoundary", "vlm_TestBoundaryPoint", "vlm_SetBoundaryLookAndFeel",
    "vlm_ResetBoundaryLookAndFeel", "vlm_GetBoundaryGeometry", "vlm_GetBoundaryDimensions",
    "vlm_GetBoundaryVisible", "vlm_RequestBoundaryVisible", "vlm_GetPerfStats", "vlm_ResetPerfStats",
    "vlm_CreateTextureSwapChainDX", "vlm_CreateMirrorTextureDX", "vlm_GetTextureSwapChainBufferDX",
    "vlm_GetMirrorTextureBufferDX", "vlm_GetAudioDeviceOutWaveId", "vlm_GetAudioDeviceInWaveId",
    "vlm_GetAudioDeviceOutGuidStr", "vlm_GetAudioDeviceOutGuid", "vlm_GetAudioDeviceInGuidStr",
    "vlm_GetAudioDeviceInGuid", "vlm_GetEnabledCaps", "vlm_SetEnabledCaps", "vlm_GetTrackingCaps",
    "vlm_ConfigureTracking", "vlm_GetTrackingStateWithSensorData", "vlm_GetDevicePoses"};

inline constexpr std::size_t kFirstTrackingCapsExport = 71;  // vlm_GetEnabledCaps
inline constexpr std::size_t kLastTrackingCapsExport = 74;   // vlm_ConfigureTracking

consteval std::size_t ExportIndex(std::string_view name) {
  for (std::size_t i = 0; i < kExportNames.size(); ++i) {
    if (kExportNames[i] == name) return i;
  }
  throw "not an export of the runtime library";  // fails the constant evaluation
}

// Whether this program's build binds export `index`.
bool ExportIsBound(std::size_t index);

// One function pointer per export, in list order; all null while no runtime is loaded or when
// binding failed. Written only by vlm_Initialize and vlm_Shutdown, which run while no other thread
// uses the runtime.
struct RuntimeFunctionTable {
  std::array<void*, kExportCount> entries{};
};
extern RuntimeFunctionTable g_runtimeFunctions;

template <typename Fn>
Fn BoundExport(std::size_t index) {
  return reinterpret_cast<Fn>(g_runtimeFunctions.entries[index]);
}

}  // namespace VLM::Loader
