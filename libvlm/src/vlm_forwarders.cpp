// Forwarders: each public call goes through the loader's function table. While the runtime is not
// loaded (or its function could not be bound) a forwarder answers without it: -1004 for a result,
// zero for a value (property getters do not return the caller's default), a zeroed record with
// -1004 for the last error, nothing for the rest. vlm_GetString answers an empty text rather than
// a null pointer a caller might print.

#include <cstring>

#include "libvlm/include/VLM_CAPI.h"
#include "libvlm/src/vlm_export_table.h"
#include "libvlm/src/vlm_loader_options.h"

using namespace VLM::Loader;

// Every forwarder below reads its slot from g_runtimeFunctions on each call and keeps no cached
// copy. A call made after vlm_Shutdown, or after a failed vlm_Initialize, therefore takes the
// fallback path, since both clear the table through UnloadLibrary. ExportIndex is consteval, so a
// name missing from kExportNames stops the build rather than reading a wrong slot. The pointer
// type comes from decltype of the forwarder's own address, so the runtime's export must have
// exactly this signature.
extern "C" VLM_EXPORT const char* vlm_GetVersionString(void) {
  if (auto fn = BoundExport<decltype(&vlm_GetVersionString)>(ExportIndex("vlm_GetVersionString"))) return fn();
  // A string literal has static storage, so callers may keep this pointer as long as they like,
  // and it is never null.
  return "";
}

// When bound, errorInfo goes to the runtime as given, null included; only the fallback below
// checks it. Returning fn(errorInfo) from a void function is allowed because the call is itself
// void.
extern "C" VLM_EXPORT void vlm_GetLastErrorInfo(vlmErrorInfo* errorInfo) {
  if (auto fn = BoundExport<decltype(&vlm_GetLastErrorInfo)>(ExportIndex("vlm_GetLastErrorInfo"))) return fn(errorInfo);
  if (errorInfo == nullptr) return;
  // Zeroing first means every field but Result reads as zero, whatever the record held before the
  // call.
  std::memset(errorInfo, 0, sizeof *errorInfo);
  errorInfo->Result = vlmError_NotInitialized;
}

// The fallback {} value-initialises the descriptor, so every member is zero.
extern "C" VLM_EXPORT vlmHmdDesc vlm_GetHmdDesc(vlmSession session) {
  if (auto fn = BoundExport<decltype(&vlm_GetHmdDesc)>(ExportIndex("vlm_GetHmdDesc"))) return fn(session);
  return {};
}

// With no runtime the count is 0, so a caller looping from 0 to the count makes no
// vlm_GetTrackerDesc calls.
extern "C" VLM_EXPORT unsigned int vlm_GetTrackerCount(vlmSession session) {
  if (auto fn = BoundExport<decltype(&vlm_GetTrackerCount)>(ExportIndex("vlm_GetTrackerCount"))) return fn(session);
  return {};
}

// trackerIndex is not checked against vlm_GetTrackerCount here; it is passed on unchanged.
extern "C" VLM_EXPORT vlmTrackerDesc vlm_GetTrackerDesc(vlmSession session, unsigned int trackerIndex) {
  if (auto fn = BoundExport<decltype(&vlm_GetTrackerDesc)>(ExportIndex("vlm_GetTrackerDesc"))) return fn(session, trackerIndex);
  return {};
}

// Neither outSession nor outLuid is written on the fallback path, so a caller must test for -1004
// before reading them; they hold after the call whatever they held before it.
extern "C" VLM_EXPORT vlmResult vlm_Create(vlmSession* outSession, vlmGraphicsLuid* outLuid) {
  if (auto fn = BoundExport<decltype(&vlm_Create)>(ExportIndex("vlm_Create"))) return fn(outSession, outLuid);
  return vlmError_NotInitialized;
}

// Once vlm_Shutdown has cleared the table, destroying a session here has no effect and reaches no
// runtime code.
extern "C" VLM_EXPORT void vlm_Destroy(vlmSession session) {
  if (auto fn = BoundExport<decltype(&vlm_Destroy)>(ExportIndex("vlm_Destroy"))) fn(session);
}

// outStatus is left untouched when -1004 is returned.
extern "C" VLM_EXPORT vlmResult vlm_GetSessionStatus(vlmSession session, vlmSessionStatus* outStatus) {
  if (auto fn = BoundExport<decltype(&vlm_GetSessionStatus)>(ExportIndex("vlm_GetSessionStatus"))) return fn(session, outStatus);
  return vlmError_NotInitialized;
}

extern "C" VLM_EXPORT vlmResult vlm_SetTrackingOriginType(vlmSession session, vlmTrackingOrigin origin) {
  if (auto fn = BoundExport<decltype(&vlm_SetTrackingOriginType)>(ExportIndex("vlm_SetTrackingOriginType"))) return fn(session, origin);
  return vlmError_NotInitialized;
}

// The fallback is the enum's zero value, not the origin last passed to vlm_SetTrackingOriginType.
extern "C" VLM_EXPORT vlmTrackingOrigin vlm_GetTrackingOriginType(vlmSession session) {
  if (auto fn = BoundExport<decltype(&vlm_GetTrackingOriginType)>(ExportIndex("vlm_GetTrackingOriginType"))) return fn(session);
  return {};
}

extern "C" VLM_EXPORT vlmResult vlm_RecenterTrackingOrigin(vlmSession session) {
  if (auto fn = BoundExport<decltype(&vlm_RecenterTrackingOrigin)>(ExportIndex("vlm_RecenterTrackingOrigin"))) return fn(session);
  return vlmError_NotInitialized;
}

// originPose is a by-value parameter, so the runtime receives the pose as a separate copy of the
// caller's.
extern "C" VLM_EXPORT vlmResult vlm_SpecifyTrackingOrigin(vlmSession session, vlmPosef originPose) {
  if (auto fn = BoundExport<decltype(&vlm_SpecifyTrackingOrigin)>(ExportIndex("vlm_SpecifyTrackingOrigin"))) return fn(session, originPose);
  return vlmError_NotInitialized;
}

extern "C" VLM_EXPORT void vlm_ClearShouldRecenterFlag(vlmSession session) {
  if (auto fn = BoundExport<decltype(&vlm_ClearShouldRecenterFlag)>(ExportIndex("vlm_ClearShouldRecenterFlag"))) fn(session);
}

// absTime is forwarded unchanged; the fallback state has every field zero, so any status bits it
// carries read as clear.
extern "C" VLM_EXPORT vlmTrackingState vlm_GetTrackingState(vlmSession session, double absTime, vlmBool latencyMarker) {
  if (auto fn = BoundExport<decltype(&vlm_GetTrackingState)>(ExportIndex("vlm_GetTrackingState"))) return fn(session, absTime, latencyMarker);
  return {};
}

// As with vlm_GetTrackerDesc, the index is forwarded unchecked and the fallback pose is all zeros.
extern "C" VLM_EXPORT vlmTrackerPose vlm_GetTrackerPose(vlmSession session, unsigned int trackerIndex) {
  if (auto fn = BoundExport<decltype(&vlm_GetTrackerPose)>(ExportIndex("vlm_GetTrackerPose"))) return fn(session, trackerIndex);
  return {};
}

// inputState is not written on the fallback path, so a caller that reuses the record from a
// previous frame keeps the old values unless it checks the result.
extern "C" VLM_EXPORT vlmResult vlm_GetInputState(vlmSession session, vlmControllerType controllerType, vlmInputState* inputState) {
  if (auto fn = BoundExport<decltype(&vlm_GetInputState)>(ExportIndex("vlm_GetInputState"))) return fn(session, controllerType, inputState);
  return vlmError_NotInitialized;
}

// Without a runtime this is a zero bitmask, so a caller testing single controller bits finds none
// set.
extern "C" VLM_EXPORT unsigned int vlm_GetConnectedControllerTypes(vlmSession session) {
  if (auto fn = BoundExport<decltype(&vlm_GetConnectedControllerTypes)>(ExportIndex("vlm_GetConnectedControllerTypes"))) return fn(session);
  return {};
}

// The fallback size is zero by zero, so a caller allocating textures from it has to handle that
// case; pixelsPerDisplayPixel is forwarded unchanged.
extern "C" VLM_EXPORT vlmSizei vlm_GetFovTextureSize(vlmSession session, vlmEyeType eye, vlmFovPort fov, float pixelsPerDisplayPixel) {
  if (auto fn = BoundExport<decltype(&vlm_GetFovTextureSize)>(ExportIndex("vlm_GetFovTextureSize"))) return fn(session, eye, fov, pixelsPerDisplayPixel);
  return {};
}

// layerPtrList and layerCount go to the runtime as given; nothing here checks that the list really
// holds layerCount pointers.
extern "C" VLM_EXPORT vlmResult vlm_SubmitFrame(vlmSession session, long long frameIndex, const vlmViewScaleDesc* viewScaleDesc, vlmLayerHeader const* const* layerPtrList, unsigned int layerCount) {
  if (auto fn = BoundExport<decltype(&vlm_SubmitFrame)>(ExportIndex("vlm_SubmitFrame"))) return fn(session, frameIndex, viewScaleDesc, layerPtrList, layerCount);
  return vlmError_NotInitialized;
}

// eyeType and fov are both forwarded by value; the fallback record is all zeros.
extern "C" VLM_EXPORT vlmEyeRenderDesc vlm_GetRenderDesc(vlmSession session, vlmEyeType eyeType, vlmFovPort fov) {
  if (auto fn = BoundExport<decltype(&vlm_GetRenderDesc)>(ExportIndex("vlm_GetRenderDesc"))) return fn(session, eyeType, fov);
  return {};
}

// Without a runtime, both this and vlm_GetTimeInSeconds answer 0.0, so any difference a caller
// takes between them is 0.0 too.
extern "C" VLM_EXPORT double vlm_GetPredictedDisplayTime(vlmSession session, long long frameIndex) {
  if (auto fn = BoundExport<decltype(&vlm_GetPredictedDisplayTime)>(ExportIndex("vlm_GetPredictedDisplayTime"))) return fn(session, frameIndex);
  return {};
}

// This call needs no session: it reaches the runtime as soon as vlm_Initialize has bound the
// table, before any vlm_Create.
extern "C" VLM_EXPORT double vlm_GetTimeInSeconds(void) {
  if (auto fn = BoundExport<decltype(&vlm_GetTimeInSeconds)>(ExportIndex("vlm_GetTimeInSeconds"))) return fn();
  return {};
}

// propertyName is forwarded without a null check, so the runtime receives whatever pointer the
// caller passed.
extern "C" VLM_EXPORT vlmBool vlm_GetBool(vlmSession session, const char* propertyName, vlmBool defaultVal) {
  if (auto fn = BoundExport<decltype(&vlm_GetBool)>(ExportIndex("vlm_GetBool"))) return fn(session, propertyName, defaultVal);
  return {};
}

// Without a runtime, setters answer a zero vlmBool and nothing is stored anywhere, so a later
// getter also answers zero.
extern "C" VLM_EXPORT vlmBool vlm_SetBool(vlmSession session, const char* propertyName, vlmBool value) {
  if (auto fn = BoundExport<decltype(&vlm_SetBool)>(ExportIndex("vlm_SetBool"))) return fn(session, propertyName, value);
  return {};
}

// For example, vlm_GetInt(session, name, 90) answers 0, not 90, while no runtime is loaded.
extern "C" VLM_EXPORT int vlm_GetInt(vlmSession session, const char* propertyName, int defaultVal) {
  if (auto fn = BoundExport<decltype(&vlm_GetInt)>(ExportIndex("vlm_GetInt"))) return fn(session, propertyName, defaultVal);
  return {};
}

extern "C" VLM_EXPORT vlmBool vlm_SetInt(vlmSession session, const char* propertyName, int value) {
  if (auto fn = BoundExport<decltype(&vlm_SetInt)>(ExportIndex("vlm_SetInt"))) return fn(session, propertyName, value);
  return {};
}

// The float fallback is 0.0f, so a caller dividing by the answer has to guard against zero.
extern "C" VLM_EXPORT float vlm_GetFloat(vlmSession session, const char* propertyName, float defaultVal) {
  if (auto fn = BoundExport<decltype(&vlm_GetFloat)>(ExportIndex("vlm_GetFloat"))) return fn(session, propertyName, defaultVal);
  return {};
}

extern "C" VLM_EXPORT vlmBool vlm_SetFloat(vlmSession session, const char* propertyName, float value) {
  if (auto fn = BoundExport<decltype(&vlm_SetFloat)>(ExportIndex("vlm_SetFloat"))) return fn(session, propertyName, value);
  return {};
}

// The answer is a count of values. With no runtime it is 0 and values is left unwritten: a caller
// with valuesCapacity 4 that ignores the count reads its own earlier contents.
extern "C" VLM_EXPORT unsigned int vlm_GetFloatArray(vlmSession session, const char* propertyName, float values[], unsigned int valuesCapacity) {
  if (auto fn = BoundExport<decltype(&vlm_GetFloatArray)>(ExportIndex("vlm_GetFloatArray"))) return fn(session, propertyName, values, valuesCapacity);
  return {};
}

extern "C" VLM_EXPORT vlmBool vlm_SetFloatArray(vlmSession session, const char* propertyName, const float values[], unsigned int valuesSize) {
  if (auto fn = BoundExport<decltype(&vlm_SetFloatArray)>(ExportIndex("vlm_SetFloatArray"))) return fn(session, propertyName, values, valuesSize);
  return {};
}

// Without a runtime, defaultVal is ignored and the static empty literal comes back; for example,
// vlm_GetString(s, name, "none") answers "", not "none".
extern "C" VLM_EXPORT const char* vlm_GetString(vlmSession session, const char* propertyName, const char* defaultVal) {
  if (auto fn = BoundExport<decltype(&vlm_GetString)>(ExportIndex("vlm_GetString"))) return fn(session, propertyName, defaultVal);
  return "";
}

extern "C" VLM_EXPORT vlmBool vlm_SetString(vlmSession session, const char* propertyName, const char* value) {
  if (auto fn = BoundExport<decltype(&vlm_SetString)>(ExportIndex("vlm_SetString"))) return fn(session, propertyName, value);
  return {};
}

// The answer is 0 without a runtime, and the message is dropped rather than kept for a later
// runtime.
extern "C" VLM_EXPORT int vlm_TraceMessage(int level, const char* message) {
  if (auto fn = BoundExport<decltype(&vlm_TraceMessage)>(ExportIndex("vlm_TraceMessage"))) return fn(level, message);
  return {};
}

// identity is forwarded as given; until vlm_Initialize succeeds this answers -1004 and the
// identity is not remembered.
extern "C" VLM_EXPORT vlmResult vlm_IdentifyClient(const char* identity) {
  if (auto fn = BoundExport<decltype(&vlm_IdentifyClient)>(ExportIndex("vlm_IdentifyClient"))) return fn(identity);
  return vlmError_NotInitialized;
}

// outTextureSwapChain is written only by the runtime. On -1004 it keeps its previous contents, so
// a caller should commit or destroy it only after a result of 0.
extern "C" VLM_EXPORT vlmResult vlm_CreateTextureSwapChainGL(vlmSession session, const vlmTextureSwapChainDesc* desc, vlmTextureSwapChain* outTextureSwapChain) {
  if (auto fn = BoundExport<decltype(&vlm_CreateTextureSwapChainGL)>(ExportIndex("vlm_CreateTextureSwapChainGL"))) return fn(session, desc, outTextureSwapChain);
  return vlmError_NotInitialized;
}

// As with the swap chain, outMirrorTexture is untouched on the fallback path.
extern "C" VLM_EXPORT vlmResult vlm_CreateMirrorTextureGL(vlmSession session, const vlmMirrorTextureDesc* desc, vlmMirrorTexture* outMirrorTexture) {
  if (auto fn = BoundExport<decltype(&vlm_CreateMirrorTextureGL)>(ExportIndex("vlm_CreateMirrorTextureGL"))) return fn(session, desc, outMirrorTexture);
  return vlmError_NotInitialized;
}

// index is forwarded without being checked against vlm_GetTextureSwapChainLength.
extern "C" VLM_EXPORT vlmResult vlm_GetTextureSwapChainBufferGL(vlmSession session, vlmTextureSwapChain chain, int index, unsigned int* outTexId) {
  if (auto fn = BoundExport<decltype(&vlm_GetTextureSwapChainBufferGL)>(ExportIndex("vlm_GetTextureSwapChainBufferGL"))) return fn(session, chain, index, outTexId);
  return vlmError_NotInitialized;
}

// outTexId keeps its old value when -1004 comes back.
extern "C" VLM_EXPORT vlmResult vlm_GetMirrorTextureBufferGL(vlmSession session, vlmMirrorTexture mirror, unsigned int* outTexId) {
  if (auto fn = BoundExport<decltype(&vlm_GetMirrorTextureBufferGL)>(ExportIndex("vlm_GetMirrorTextureBufferGL"))) return fn(session, mirror, outTexId);
  return vlmError_NotInitialized;
}

// Without a runtime outLength is not written, so a caller that sets it to 0 beforehand loops over
// zero buffers.
extern "C" VLM_EXPORT vlmResult vlm_GetTextureSwapChainLength(vlmSession session, vlmTextureSwapChain chain, int* outLength) {
  if (auto fn = BoundExport<decltype(&vlm_GetTextureSwapChainLength)>(ExportIndex("vlm_GetTextureSwapChainLength"))) return fn(session, chain, outLength);
  return vlmError_NotInitialized;
}

extern "C" VLM_EXPORT vlmResult vlm_GetTextureSwapChainCurrentIndex(vlmSession session, vlmTextureSwapChain chain, int* outIndex) {
  if (auto fn = BoundExport<decltype(&vlm_GetTextureSwapChainCurrentIndex)>(ExportIndex("vlm_GetTextureSwapChainCurrentIndex"))) return fn(session, chain, outIndex);
  return vlmError_NotInitialized;
}

// outDesc is the caller's record for the runtime to fill; the forwarder neither clears nor reads
// it.
extern "C" VLM_EXPORT vlmResult vlm_GetTextureSwapChainDesc(vlmSession session, vlmTextureSwapChain chain, vlmTextureSwapChainDesc* outDesc) {
  if (auto fn = BoundExport<decltype(&vlm_GetTextureSwapChainDesc)>(ExportIndex("vlm_GetTextureSwapChainDesc"))) return fn(session, chain, outDesc);
  return vlmError_NotInitialized;
}

extern "C" VLM_EXPORT vlmResult vlm_CommitTextureSwapChain(vlmSession session, vlmTextureSwapChain chain) {
  if (auto fn = BoundExport<decltype(&vlm_CommitTextureSwapChain)>(ExportIndex("vlm_CommitTextureSwapChain"))) return fn(session, chain);
  return vlmError_NotInitialized;
}

// Like vlm_Destroy, this does nothing once the table is cleared, so chains still alive at
// vlm_Shutdown cannot be destroyed through this call afterwards.
extern "C" VLM_EXPORT void vlm_DestroyTextureSwapChain(vlmSession session, vlmTextureSwapChain chain) {
  if (auto fn = BoundExport<decltype(&vlm_DestroyTextureSwapChain)>(ExportIndex("vlm_DestroyTextureSwapChain"))) fn(session, chain);
}

// The same holds for mirror textures: after shutdown the call reaches nothing.
extern "C" VLM_EXPORT void vlm_DestroyMirrorTexture(vlmSession session, vlmMirrorTexture mirror) {
  if (auto fn = BoundExport<decltype(&vlm_DestroyMirrorTexture)>(ExportIndex("vlm_DestroyMirrorTexture"))) fn(session, mirror);
}

// BindInternalEntryPoints uses vlm_Lookup to fill each vlmi_ slot. Its fallback answer is -1004,
// not -3002, so a walk run before the table is bound would stop at the first name instead of
// leaving that stub in place. Binding therefore needs a successful vlm_Initialize first.
extern "C" VLM_EXPORT vlmResult vlm_Lookup(const char* name, void** slot) {
  if (auto fn = BoundExport<decltype(&vlm_Lookup)>(ExportIndex("vlm_Lookup"))) return fn(name, slot);
  return vlmError_NotInitialized;
}

// The haptics description falls back to all zeros; controllerType is forwarded as given.
extern "C" VLM_EXPORT vlmHapticsDesc vlm_GetGraspHapticsDesc(vlmSession session, vlmControllerType controllerType) {
  if (auto fn = BoundExport<decltype(&vlm_GetGraspHapticsDesc)>(ExportIndex("vlm_GetGraspHapticsDesc"))) return fn(session, controllerType);
  return {};
}

// frequency and amplitude are forwarded as raw floats; no clamping is done here.
extern "C" VLM_EXPORT vlmResult vlm_SetControllerVibration(vlmSession session, vlmControllerType controllerType, float frequency, float amplitude) {
  if (auto fn = BoundExport<decltype(&vlm_SetControllerVibration)>(ExportIndex("vlm_SetControllerVibration"))) return fn(session, controllerType, frequency, amplitude);
  return vlmError_NotInitialized;
}

// buffer is passed through, and the forwarder does not read the record it points to.
extern "C" VLM_EXPORT vlmResult vlm_SubmitControllerVibration(vlmSession session, vlmControllerType controllerType, const vlmHapticsBuffer* buffer) {
  if (auto fn = BoundExport<decltype(&vlm_SubmitControllerVibration)>(ExportIndex("vlm_SubmitControllerVibration"))) return fn(session, controllerType, buffer);
  return vlmError_NotInitialized;
}

extern "C" VLM_EXPORT vlmResult vlm_GetControllerVibrationState(vlmSession session, vlmControllerType controllerType, vlmHapticsPlaybackState* outState) {
  if (auto fn = BoundExport<decltype(&vlm_GetControllerVibrationState)>(ExportIndex("vlm_GetControllerVibrationState"))) return fn(session, controllerType, outState);
  return vlmError_NotInitialized;
}

// deviceBitmask is forwarded as one combined value; outTestResult is untouched when -1004 is
// returned.
extern "C" VLM_EXPORT vlmResult vlm_TestBoundary(vlmSession session, vlmTrackedDeviceType deviceBitmask, vlmBoundaryType boundaryType, vlmBoundaryTestResult* outTestResult) {
  if (auto fn = BoundExport<decltype(&vlm_TestBoundary)>(ExportIndex("vlm_TestBoundary"))) return fn(session, deviceBitmask, boundaryType, outTestResult);
  return vlmError_NotInitialized;
}

// point is forwarded without a null check.
extern "C" VLM_EXPORT vlmResult vlm_TestBoundaryPoint(vlmSession session, const vlmVector3f* point, vlmBoundaryType singleBoundaryType, vlmBoundaryTestResult* outTestResult) {
  if (auto fn = BoundExport<decltype(&vlm_TestBoundaryPoint)>(ExportIndex("vlm_TestBoundaryPoint"))) return fn(session, point, singleBoundaryType, outTestResult);
  return vlmError_NotInitialized;
}

// Without a runtime the look-and-feel request is dropped, not kept for a later runtime.
extern "C" VLM_EXPORT vlmResult vlm_SetBoundaryLookAndFeel(vlmSession session, const vlmBoundaryLookAndFeel* lookAndFeel) {
  if (auto fn = BoundExport<decltype(&vlm_SetBoundaryLookAndFeel)>(ExportIndex("vlm_SetBoundaryLookAndFeel"))) return fn(session, lookAndFeel);
  return vlmError_NotInitialized;
}

extern "C" VLM_EXPORT vlmResult vlm_ResetBoundaryLookAndFeel(vlmSession session) {
  if (auto fn = BoundExport<decltype(&vlm_ResetBoundaryLookAndFeel)>(ExportIndex("vlm_ResetBoundaryLookAndFeel"))) return fn(session);
  return vlmError_NotInitialized;
}

// outFloorPoints and outFloorPointsCount are both left unwritten without a runtime, so a caller
// that relies on the count must set it before the call.
extern "C" VLM_EXPORT vlmResult vlm_GetBoundaryGeometry(vlmSession session, vlmBoundaryType boundaryType, vlmVector3f* outFloorPoints, int* outFloorPointsCount) {
  if (auto fn = BoundExport<decltype(&vlm_GetBoundaryGeometry)>(ExportIndex("vlm_GetBoundaryGeometry"))) return fn(session, boundaryType, outFloorPoints, outFloorPointsCount);
  return vlmError_NotInitialized;
}

extern "C" VLM_EXPORT vlmResult vlm_GetBoundaryDimensions(vlmSession session, vlmBoundaryType boundaryType, vlmVector3f* outDimensions) {
  if (auto fn = BoundExport<decltype(&vlm_GetBoundaryDimensions)>(ExportIndex("vlm_GetBoundaryDimensions"))) return fn(session, boundaryType, outDimensions);
  return vlmError_NotInitialized;
}

// outIsVisible is not set on the fallback path, so a caller should test the result rather than the
// flag.
extern "C" VLM_EXPORT vlmResult vlm_GetBoundaryVisible(vlmSession session, vlmBool* outIsVisible) {
  if (auto fn = BoundExport<decltype(&vlm_GetBoundaryVisible)>(ExportIndex("vlm_GetBoundaryVisible"))) return fn(session, outIsVisible);
  return vlmError_NotInitialized;
}

extern "C" VLM_EXPORT vlmResult vlm_RequestBoundaryVisible(vlmSession session, vlmBool visible) {
  if (auto fn = BoundExport<decltype(&vlm_RequestBoundaryVisible)>(ExportIndex("vlm_RequestBoundaryVisible"))) return fn(session, visible);
  return vlmError_NotInitialized;
}

// outStats is the caller's record, and on -1004 nothing in it changes.
extern "C" VLM_EXPORT vlmResult vlm_GetPerfStats(vlmSession session, vlmPerfStats* outStats) {
  if (auto fn = BoundExport<decltype(&vlm_GetPerfStats)>(ExportIndex("vlm_GetPerfStats"))) return fn(session, outStats);
  return vlmError_NotInitialized;
}

extern "C" VLM_EXPORT vlmResult vlm_ResetPerfStats(vlmSession session) {
  if (auto fn = BoundExport<decltype(&vlm_ResetPerfStats)>(ExportIndex("vlm_ResetPerfStats"))) return fn(session);
  return vlmError_NotInitialized;
}

// d3dPtr is an opaque pointer, forwarded unchanged and never dereferenced in this layer.
extern "C" VLM_EXPORT vlmResult vlm_CreateTextureSwapChainDX(vlmSession session, void* d3dPtr, const vlmTextureSwapChainDesc* desc, vlmTextureSwapChain* outTextureSwapChain) {
  if (auto fn = BoundExport<decltype(&vlm_CreateTextureSwapChainDX)>(ExportIndex("vlm_CreateTextureSwapChainDX"))) return fn(session, d3dPtr, desc, outTextureSwapChain);
  return vlmError_NotInitialized;
}

extern "C" VLM_EXPORT vlmResult vlm_CreateMirrorTextureDX(vlmSession session, void* d3dPtr, const vlmMirrorTextureDesc* desc, vlmMirrorTexture* outMirrorTexture) {
  if (auto fn = BoundExport<decltype(&vlm_CreateMirrorTextureDX)>(ExportIndex("vlm_CreateMirrorTextureDX"))) return fn(session, d3dPtr, desc, outMirrorTexture);
  return vlmError_NotInitialized;
}

// iid is a by-value parameter, so the runtime gets its own copy of the GUID; outBuffer is written
// only by the runtime.
extern "C" VLM_EXPORT vlmResult vlm_GetTextureSwapChainBufferDX(vlmSession session, vlmTextureSwapChain chain, int index, vlmGuid iid, void** outBuffer) {
  if (auto fn = BoundExport<decltype(&vlm_GetTextureSwapChainBufferDX)>(ExportIndex("vlm_GetTextureSwapChainBufferDX"))) return fn(session, chain, index, iid, outBuffer);
  return vlmError_NotInitialized;
}

extern "C" VLM_EXPORT vlmResult vlm_GetMirrorTextureBufferDX(vlmSession session, vlmMirrorTexture mirror, vlmGuid iid, void** outBuffer) {
  if (auto fn = BoundExport<decltype(&vlm_GetMirrorTextureBufferDX)>(ExportIndex("vlm_GetMirrorTextureBufferDX"))) return fn(session, mirror, iid, outBuffer);
  return vlmError_NotInitialized;
}

// deviceOutId is not written without a runtime, so a caller should initialise it if its value
// matters after a failed call.
extern "C" VLM_EXPORT vlmResult vlm_GetAudioDeviceOutWaveId(unsigned int* deviceOutId) {
  if (auto fn = BoundExport<decltype(&vlm_GetAudioDeviceOutWaveId)>(ExportIndex("vlm_GetAudioDeviceOutWaveId"))) return fn(deviceOutId);
  return vlmError_NotInitialized;
}

extern "C" VLM_EXPORT vlmResult vlm_GetAudioDeviceInWaveId(unsigned int* deviceInId) {
  if (auto fn = BoundExport<decltype(&vlm_GetAudioDeviceInWaveId)>(ExportIndex("vlm_GetAudioDeviceInWaveId"))) return fn(deviceInId);
  return vlmError_NotInitialized;
}

// The [128] in the parameter is only a hint: an array parameter decays to a pointer, so no length
// is checked here or passed to the runtime.
extern "C" VLM_EXPORT vlmResult vlm_GetAudioDeviceOutGuidStr(char deviceOutStrBuffer[128]) {
  if (auto fn = BoundExport<decltype(&vlm_GetAudioDeviceOutGuidStr)>(ExportIndex("vlm_GetAudioDeviceOutGuidStr"))) return fn(deviceOutStrBuffer);
  return vlmError_NotInitialized;
}

extern "C" VLM_EXPORT vlmResult vlm_GetAudioDeviceOutGuid(vlmGuid* deviceOutGuid) {
  if (auto fn = BoundExport<decltype(&vlm_GetAudioDeviceOutGuid)>(ExportIndex("vlm_GetAudioDeviceOutGuid"))) return fn(deviceOutGuid);
  return vlmError_NotInitialized;
}

// As with the output variant, the buffer's size is not enforced here, and its contents stay as
// they were when -1004 is returned.
extern "C" VLM_EXPORT vlmResult vlm_GetAudioDeviceInGuidStr(char deviceInStrBuffer[128]) {
  if (auto fn = BoundExport<decltype(&vlm_GetAudioDeviceInGuidStr)>(ExportIndex("vlm_GetAudioDeviceInGuidStr"))) return fn(deviceInStrBuffer);
  return vlmError_NotInitialized;
}

extern "C" VLM_EXPORT vlmResult vlm_GetAudioDeviceInGuid(vlmGuid* deviceInGuid) {
  if (auto fn = BoundExport<decltype(&vlm_GetAudioDeviceInGuid)>(ExportIndex("vlm_GetAudioDeviceInGuid"))) return fn(deviceInGuid);
  return vlmError_NotInitialized;
}

#if VLM_LOADER_BINDS_TRACKING_CAPS
// The four tracking-caps forwarders exist only when VLM_LOADER_BINDS_TRACKING_CAPS is set. Even
// when they are compiled in, their slots (indices 71 to 74) stay null if ExportIsBound says this
// build does not bind them, and they then answer zero or -1004.
extern "C" VLM_EXPORT unsigned int vlm_GetEnabledCaps(vlmSession session) {
  if (auto fn = BoundExport<decltype(&vlm_GetEnabledCaps)>(ExportIndex("vlm_GetEnabledCaps"))) return fn(session);
  return {};
}
#endif

#if VLM_LOADER_BINDS_TRACKING_CAPS
// Without a runtime capsBits is dropped, so a later vlm_GetEnabledCaps answers zero.
extern "C" VLM_EXPORT void vlm_SetEnabledCaps(vlmSession session, unsigned int capsBits) {
  if (auto fn = BoundExport<decltype(&vlm_SetEnabledCaps)>(ExportIndex("vlm_SetEnabledCaps"))) fn(session, capsBits);
}
#endif

#if VLM_LOADER_BINDS_TRACKING_CAPS
// This answers zero bits without a runtime, or when indices 71 to 74 are not bound.
extern "C" VLM_EXPORT unsigned int vlm_GetTrackingCaps(vlmSession session) {
  if (auto fn = BoundExport<decltype(&vlm_GetTrackingCaps)>(ExportIndex("vlm_GetTrackingCaps"))) return fn(session);
  return {};
}
#endif

#if VLM_LOADER_BINDS_TRACKING_CAPS
// Both caps masks are forwarded unchanged; nothing here compares requested and required bits.
extern "C" VLM_EXPORT vlmResult vlm_ConfigureTracking(vlmSession session, unsigned int requestedTrackingCaps, unsigned int requiredTrackingCaps) {
  if (auto fn = BoundExport<decltype(&vlm_ConfigureTracking)>(ExportIndex("vlm_ConfigureTracking"))) return fn(session, requestedTrackingCaps, requiredTrackingCaps);
  return vlmError_NotInitialized;
}
#endif

// At index 75 this lies outside the tracking-caps range, so every build binds it. sensorData stays
// unwritten on the fallback path, while the returned state is zeroed.
extern "C" VLM_EXPORT vlmTrackingState vlm_GetTrackingStateWithSensorData(vlmSession session, double absTime, vlmBool latencyMarker, vlmSensorData* sensorData) {
  if (auto fn = BoundExport<decltype(&vlm_GetTrackingStateWithSensorData)>(ExportIndex("vlm_GetTrackingStateWithSensorData"))) return fn(session, absTime, latencyMarker, sensorData);
  return {};
}

// This is the last export, index 76 of 77, and is also bound in every build. deviceCount is
// forwarded unchecked, and the fallback writes nothing to outDevicePoses, so a caller should use
// those poses only after a result of 0.
extern "C" VLM_EXPORT vlmResult vlm_GetDevicePoses(vlmSession session, vlmTrackedDeviceType* deviceTypes, int deviceCount, double absTime, vlmPoseStatef* outDevicePoses) {
  if (auto fn = BoundExport<decltype(&vlm_GetDevicePoses)>(ExportIndex("vlm_GetDevicePoses"))) return fn(session, deviceTypes, deviceCount, absTime, outDevicePoses);
  return vlmError_NotInitialized;
}
