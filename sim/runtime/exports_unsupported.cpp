// The exports the simulation does not model: controllers and haptics, the play-area boundary,
// performance statistics, Direct3D and mirror textures, audio devices, tracking capabilities. Each
// records "<name> is not supported by the simulated runtime" as the thread's last error (and on
// the event stream) and answers vlmError_Unsupported, or zero where it returns a value.

#include "sim/runtime/export_support.h"

using namespace SimRuntime;

extern "C" {

// The output mirror texture is not written, so the caller's variable keeps what it held. No export
// in this group checks its session.
VLM_EXPORT vlmResult vlm_CreateMirrorTextureGL(vlmSession, const vlmMirrorTextureDesc*, vlmMirrorTexture*) {
  return Unsupported("vlm_CreateMirrorTextureGL");
}
VLM_EXPORT vlmResult vlm_GetMirrorTextureBufferGL(vlmSession, vlmMirrorTexture, unsigned int*) {
  return Unsupported("vlm_GetMirrorTextureBufferGL");
}
// The result of Unsupported is discarded because the export returns nothing; the error is still
// recorded.
VLM_EXPORT void vlm_DestroyMirrorTexture(vlmSession, vlmMirrorTexture) { Unsupported("vlm_DestroyMirrorTexture"); }
// Answers a zeroed description alongside the recorded error.
VLM_EXPORT vlmHapticsDesc vlm_GetGraspHapticsDesc(vlmSession, vlmControllerType) {
  Unsupported("vlm_GetGraspHapticsDesc");
  return {};
}
// The two float arguments are ignored, since the simulation has no controller to receive them.
VLM_EXPORT vlmResult vlm_SetControllerVibration(vlmSession, vlmControllerType, float, float) {
  return Unsupported("vlm_SetControllerVibration");
}
VLM_EXPORT vlmResult vlm_SubmitControllerVibration(vlmSession, vlmControllerType, const vlmHapticsBuffer*) {
  return Unsupported("vlm_SubmitControllerVibration");
}
VLM_EXPORT vlmResult vlm_GetControllerVibrationState(vlmSession, vlmControllerType, vlmHapticsPlaybackState*) {
  return Unsupported("vlm_GetControllerVibrationState");
}
// Boundary tests leave the result struct unwritten, so callers must check the returned code before
// reading it.
VLM_EXPORT vlmResult vlm_TestBoundary(vlmSession, vlmTrackedDeviceType, vlmBoundaryType, vlmBoundaryTestResult*) {
  return Unsupported("vlm_TestBoundary");
}
VLM_EXPORT vlmResult vlm_TestBoundaryPoint(vlmSession, const vlmVector3f*, vlmBoundaryType, vlmBoundaryTestResult*) {
  return Unsupported("vlm_TestBoundaryPoint");
}
VLM_EXPORT vlmResult vlm_SetBoundaryLookAndFeel(vlmSession, const vlmBoundaryLookAndFeel*) {
  return Unsupported("vlm_SetBoundaryLookAndFeel");
}
VLM_EXPORT vlmResult vlm_ResetBoundaryLookAndFeel(vlmSession) { return Unsupported("vlm_ResetBoundaryLookAndFeel"); }
VLM_EXPORT vlmResult vlm_GetBoundaryGeometry(vlmSession, vlmBoundaryType, vlmVector3f*, int* outFloorPointsCount) {
  // Unlike the other boundary calls, this one writes an output: a zero floor-point count, so a
  // caller that loops over the points reads none.
  if (outFloorPointsCount != nullptr) *outFloorPointsCount = 0;
  return Unsupported("vlm_GetBoundaryGeometry");
}
VLM_EXPORT vlmResult vlm_GetBoundaryDimensions(vlmSession, vlmBoundaryType, vlmVector3f*) {
  return Unsupported("vlm_GetBoundaryDimensions");
}
VLM_EXPORT vlmResult vlm_GetBoundaryVisible(vlmSession, vlmBool*) { return Unsupported("vlm_GetBoundaryVisible"); }
VLM_EXPORT vlmResult vlm_RequestBoundaryVisible(vlmSession, vlmBool) { return Unsupported("vlm_RequestBoundaryVisible"); }
// No statistics are filled in; the caller's vlmPerfStats is left as it was.
VLM_EXPORT vlmResult vlm_GetPerfStats(vlmSession, vlmPerfStats*) { return Unsupported("vlm_GetPerfStats"); }
VLM_EXPORT vlmResult vlm_ResetPerfStats(vlmSession) { return Unsupported("vlm_ResetPerfStats"); }
// Only the GL swap chain path is modelled; the device pointer is never used.
VLM_EXPORT vlmResult vlm_CreateTextureSwapChainDX(vlmSession, void*, const vlmTextureSwapChainDesc*,
                                                  vlmTextureSwapChain*) {
  return Unsupported("vlm_CreateTextureSwapChainDX");
}
VLM_EXPORT vlmResult vlm_CreateMirrorTextureDX(vlmSession, void*, const vlmMirrorTextureDesc*, vlmMirrorTexture*) {
  return Unsupported("vlm_CreateMirrorTextureDX");
}
VLM_EXPORT vlmResult vlm_GetTextureSwapChainBufferDX(vlmSession, vlmTextureSwapChain, int, vlmGuid, void**) {
  return Unsupported("vlm_GetTextureSwapChainBufferDX");
}
VLM_EXPORT vlmResult vlm_GetMirrorTextureBufferDX(vlmSession, vlmMirrorTexture, vlmGuid, void**) {
  return Unsupported("vlm_GetMirrorTextureBufferDX");
}
// The audio calls leave their outputs unwritten, including the caller's string buffers.
VLM_EXPORT vlmResult vlm_GetAudioDeviceOutWaveId(unsigned int*) { return Unsupported("vlm_GetAudioDeviceOutWaveId"); }
VLM_EXPORT vlmResult vlm_GetAudioDeviceInWaveId(unsigned int*) { return Unsupported("vlm_GetAudioDeviceInWaveId"); }
VLM_EXPORT vlmResult vlm_GetAudioDeviceOutGuidStr(char*) { return Unsupported("vlm_GetAudioDeviceOutGuidStr"); }
VLM_EXPORT vlmResult vlm_GetAudioDeviceOutGuid(vlmGuid*) { return Unsupported("vlm_GetAudioDeviceOutGuid"); }
VLM_EXPORT vlmResult vlm_GetAudioDeviceInGuidStr(char*) { return Unsupported("vlm_GetAudioDeviceInGuidStr"); }
VLM_EXPORT vlmResult vlm_GetAudioDeviceInGuid(vlmGuid*) { return Unsupported("vlm_GetAudioDeviceInGuid"); }
// Returns 0 bits after recording the error; a caller cannot tell this apart from an empty set
// without checking the last error.
VLM_EXPORT unsigned int vlm_GetEnabledCaps(vlmSession) {
  Unsupported("vlm_GetEnabledCaps");
  return 0;
}
// The requested bits are discarded, and a later vlm_GetEnabledCaps still answers 0.
VLM_EXPORT void vlm_SetEnabledCaps(vlmSession, unsigned int) { Unsupported("vlm_SetEnabledCaps"); }
VLM_EXPORT unsigned int vlm_GetTrackingCaps(vlmSession) {
  Unsupported("vlm_GetTrackingCaps");
  return 0;
}
// Tracking stays as vlm_GetTrackingState reports it: stationary, with orientation and position
// flagged as tracked.
VLM_EXPORT vlmResult vlm_ConfigureTracking(vlmSession, unsigned int, unsigned int) {
  return Unsupported("vlm_ConfigureTracking");
}

}  // extern "C"
