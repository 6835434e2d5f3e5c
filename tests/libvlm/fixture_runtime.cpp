// A stand-in runtime client library for the loader's tests, built in several variants:
//   FIXTURE_NO_DEVICE_POSES   lacks vlm_GetDevicePoses
//   FIXTURE_NO_TRACKING_CAPS  lacks the four tracking-caps exports
//   FIXTURE_INIT_RESULT=n     vlm_Initialize answers n (default 0)
//   FIXTURE_LOOKUP_FAILS      vlm_Lookup answers -1 for "vlmi_GetFocus"
//   FIXTURE_WRITES_MARKER     a constructor creates the file FIXTURE_MARKER_FILE names, the moment
//                             the library is mapped (it stands for code that must never run)
//   FIXTURE_ACCEPTS_SESSION   an application gets a session that is visible with the headset worn
//                             and a swap chain, and its frames, commits and identification are
//                             accepted, so that it runs its frame loop until it is ended
// vlm_Lookup binds vlmi_EnableRealtimeEventOutput, vlmi_RealtimeEventMarker and
// vlmi_GetDisplaySystemStatus and answers -3002 for every other name. What the loader handed the
// library is readable back through vlm_GetString with the names "fixture.*" (see below), and
// vlmi_EnableRealtimeEventOutput answers FIXTURE_EVENT_OUTPUT_ON_RESULT / _OFF_RESULT from the
// environment (default 0). With FIXTURE_VERSION_STRING_UNREADABLE set, vlm_GetVersionString
// answers an address no program may read, as a broken runtime might.
// Every other export answers "unsupported" or zero.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "libvlm/include/VLM_CAPI.h"
#include "libvlm/include/VLM_CAPI_Internal.h"

#ifndef FIXTURE_INIT_RESULT
// The value is pasted into vlm_Initialize's return, so a build with FIXTURE_INIT_RESULT=-5 answers
// -5 to every initialize.
#define FIXTURE_INIT_RESULT 0
#endif
#ifndef FIXTURE_VARIANT
// FIXTURE_VARIANT is joined to "fixture:" by literal concatenation, so it must be a string
// literal; the default build reports "fixture:full".
#define FIXTURE_VARIANT "full"
#endif

namespace {

// Holds a copy of the last non-null params given to vlm_Initialize; before any call it stays
// zeroed, so fixture.initFlags reads "0".
vlmInitParams g_initParams{};
// The call counters are never reset, so they count every initialize and shutdown in the process.
int g_initCalls = 0;
int g_shutdownCalls = 0;
// The six values of the latest report; g_clientInfoReported tells "never reported" (read back as
// "none") apart from a report of six zeros.
uint32_t g_clientInfo[6] = {};
bool g_clientInfoReported = false;
int g_eventOutputCalls = 0;
// Starting at -1, fixture.eventOutput reads "0:-1" before any call, distinct from one call with
// false, "1:0".
int g_lastEventOutput = -1;
// vlm_GetLastErrorInfo copies this record out; only vlm_SetString with "fixture.lastError" changes
// it.
vlmErrorInfo g_lastError{};
// The pointer vlm_GetString returns points into this string, so an answer stays valid only until
// the next fixture.* read.
std::string g_answer;

vlmResult EnableRealtimeEventOutput(vlmBool enable) {
  ++g_eventOutputCalls;
  g_lastEventOutput = enable;
  // The result comes from the variable for the direction asked, parsed by atoi: unset gives 0, and
  // so does a non-number.
  const char* result = std::getenv(enable ? "FIXTURE_EVENT_OUTPUT_ON_RESULT" : "FIXTURE_EVENT_OUTPUT_OFF_RESULT");
  return result ? std::atoi(result) : 0;
}
vlmResult RealtimeEventMarker(const char*) { return 0; }
// Answers 7 whatever the session and buffer.
vlmResult GetDisplaySystemStatus(vlmSession, void*) { return 7; }

// Two lowercase hex digits per byte, in memory order: bytes 0x0a, 0xff give "0aff"; byte holds two
// digits plus the terminator.
std::string Hex(const void* data, size_t size) {
  std::string text;
  char byte[3];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(byte, sizeof byte, "%02x", static_cast<const unsigned char*>(data)[i]);
    text += byte;
  }
  return text;
}

#ifdef FIXTURE_WRITES_MARKER
// gnu::constructor runs when the library is mapped, before any export is called; mode "a" creates
// the file without truncating an existing one.
[[gnu::constructor]] void WriteMarker() {
  if (const char* marker = std::getenv("FIXTURE_MARKER_FILE")) {
    if (std::FILE* file = std::fopen(marker, "a")) std::fclose(file);
  }
}
#endif

}  // namespace

extern "C" {

// A call with null params is counted too but keeps the earlier params.
VLM_EXPORT vlmResult vlm_Initialize(const vlmInitParams* params) {
  ++g_initCalls;
  if (params) g_initParams = *params;
  return FIXTURE_INIT_RESULT;
}

VLM_EXPORT void vlm_Shutdown(void) { ++g_shutdownCalls; }

VLM_EXPORT const char* vlm_GetVersionString(void) {
  // The variable is checked on each call, so setting it between calls changes the answer.
  if (std::getenv("FIXTURE_VERSION_STRING_UNREADABLE") != nullptr) return reinterpret_cast<const char*>(16);
  return "fixture:" FIXTURE_VARIANT;
}

VLM_EXPORT void vlm_GetLastErrorInfo(vlmErrorInfo* errorInfo) {
  // The whole record is copied, including an ErrorString with no terminator when the stored text
  // filled it.
  if (errorInfo) *errorInfo = g_lastError;
}

VLM_EXPORT vlmResult vlm_Lookup(const char* name, void** slot) {
  // Null arguments are refused before any name is compared, in the FIXTURE_LOOKUP_FAILS build too.
  if (name == nullptr || slot == nullptr) return vlmError_InvalidParameter;
#ifdef FIXTURE_LOOKUP_FAILS
  // vlmi_GetFocus would otherwise get vlmError_LibSymbols like any unbound name; this build
  // answers -1 first.
  if (std::strcmp(name, "vlmi_GetFocus") == 0) return -1;
#endif
  if (std::strcmp(name, "vlmi_EnableRealtimeEventOutput") == 0) {
    *slot = reinterpret_cast<void*>(&EnableRealtimeEventOutput);
  } else if (std::strcmp(name, "vlmi_RealtimeEventMarker") == 0) {
    *slot = reinterpret_cast<void*>(&RealtimeEventMarker);
  } else if (std::strcmp(name, "vlmi_GetDisplaySystemStatus") == 0) {
    *slot = reinterpret_cast<void*>(&GetDisplaySystemStatus);
  } else {
    // Unbound names leave *slot as the caller set it.
    return vlmError_LibSymbols;
  }
  return 0;
}

VLM_EXPORT void vlm_ReportClientInfo(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f) {
  const uint32_t values[6] = {a, b, c, d, e, f};
  // Each report replaces the previous six values whole.
  std::memcpy(g_clientInfo, values, sizeof values);
  g_clientInfoReported = true;
}

// The test's window into what the loader did:
//   fixture.initFlags, fixture.initMinor   the init parameters the runtime received (decimal)
//   fixture.initRest                       their other 24 bytes, in hex
//   fixture.initCalls, fixture.shutdownCalls
//   fixture.clientInfo                     the six reported values, comma-separated, or "none"
//   fixture.eventOutput                    "<calls>:<last value>"
// Any other name: setting "fixture.lastError" through vlm_SetString stores the last error.
VLM_EXPORT const char* vlm_GetString(vlmSession, const char* name, const char* defaultVal) {
  // A null name becomes an empty key, which matches nothing and so returns defaultVal.
  const std::string key = name ? name : "";
  if (key == "fixture.initFlags") {
    g_answer = std::to_string(g_initParams.Flags);
  } else if (key == "fixture.initMinor") {
    g_answer = std::to_string(g_initParams.RequestedMinorVersion);
  } else if (key == "fixture.initRest") {
    // Hex of every byte of the stored params after the first 8.
    g_answer = Hex(reinterpret_cast<const char*>(&g_initParams) + 8, sizeof g_initParams - 8);
  } else if (key == "fixture.initCalls") {
    g_answer = std::to_string(g_initCalls);
  } else if (key == "fixture.shutdownCalls") {
    g_answer = std::to_string(g_shutdownCalls);
  } else if (key == "fixture.clientInfo") {
    g_answer = "none";
    if (g_clientInfoReported) {
      g_answer.clear();
      // A report of 1,2,3,4,5,6 reads back "1,2,3,4,5,6"; only the first value has no comma before
      // it.
      for (int i = 0; i < 6; ++i) g_answer += (i ? "," : "") + std::to_string(g_clientInfo[i]);
    }
  } else if (key == "fixture.eventOutput") {
    // After one call enabling output, this reads "1:1".
    g_answer = std::to_string(g_eventOutputCalls) + ":" + std::to_string(g_lastEventOutput);
  } else {
    // fixture.lastError lands here too: it is set through vlm_SetString but read through
    // vlm_GetLastErrorInfo.
    return defaultVal;
  }
  return g_answer.c_str();
}

// "fixture.lastError" = "<code>:<text>" sets the last error; a text of exactly 512 characters
// fills the record with no terminator.
VLM_EXPORT vlmBool vlm_SetString(vlmSession, const char* name, const char* value) {
  // Any other name or a null argument is refused, leaving the stored error as it was.
  if (name == nullptr || value == nullptr || std::strcmp(name, "fixture.lastError") != 0) return vlmFalse;
  const char* colon = std::strchr(value, ':');
  // A value without a colon is refused before the record is cleared, so the previous error
  // survives.
  if (colon == nullptr) return vlmFalse;
  // Zeroing first means a shorter text is followed by zeros and so ends terminated.
  g_lastError = vlmErrorInfo{};
  // atoi stops at the colon: "42:boom" gives Result 42 with text "boom", and "x:boom" gives 0.
  g_lastError.Result = std::atoi(value);
  // The copy is capped at the ErrorString size: a longer text is cut, and one of that size or more
  // leaves no terminator.
  const size_t length = std::min(std::strlen(colon + 1), sizeof g_lastError.ErrorString);
  std::memcpy(g_lastError.ErrorString, colon + 1, length);
  return vlmTrue;
}

// Every name answers the caller's default.
VLM_EXPORT vlmBool vlm_GetBool(vlmSession, const char*, vlmBool defaultVal) { return defaultVal; }

// Setters accept every property, unless FIXTURE_REFUSE_PROPERTY names the one to refuse.
static bool Refused(const char* name) {
  // The variable is read on every call, so a test can change the refused name between calls; the
  // match is exact and case-sensitive.
  const char* refused = std::getenv("FIXTURE_REFUSE_PROPERTY");
  return refused != nullptr && name != nullptr && std::strcmp(refused, name) == 0;
}
VLM_EXPORT vlmBool vlm_SetBool(vlmSession, const char* name, vlmBool) { return Refused(name) ? vlmFalse : vlmTrue; }
VLM_EXPORT vlmBool vlm_SetInt(vlmSession, const char* name, int) { return Refused(name) ? vlmFalse : vlmTrue; }
VLM_EXPORT vlmBool vlm_SetFloat(vlmSession, const char* name, float) { return Refused(name) ? vlmFalse : vlmTrue; }

VLM_EXPORT vlmHmdDesc vlm_GetHmdDesc(vlmSession) { return {}; }
VLM_EXPORT unsigned int vlm_GetTrackerCount(vlmSession) { return {}; }
VLM_EXPORT vlmTrackerDesc vlm_GetTrackerDesc(vlmSession, unsigned int) { return {}; }
#ifdef FIXTURE_ACCEPTS_SESSION
// The handles are addresses no caller reads through; only their being non-null matters.
static char g_sessionToken;
static char g_swapChainToken;
// Every create hands back the same address, so two sessions cannot be told apart.
VLM_EXPORT vlmResult vlm_Create(vlmSession* session, vlmGraphicsLuid*) {
  if (session == nullptr) return vlmError_InvalidParameter;
  *session = reinterpret_cast<vlmSession>(&g_sessionToken);
  return vlmSuccess;
}
VLM_EXPORT vlmResult vlm_GetSessionStatus(vlmSession session, vlmSessionStatus* status) {
  // The status is zeroed first, so every field but the three set below reads as zero.
  if (session == nullptr || status == nullptr) return vlmError_InvalidParameter;
  *status = vlmSessionStatus{};
  status->IsVisible = vlmTrue;
  status->HmdPresent = vlmTrue;
  status->HmdMounted = vlmTrue;
  return vlmSuccess;
}
VLM_EXPORT vlmResult vlm_CreateTextureSwapChainGL(vlmSession, const vlmTextureSwapChainDesc*, vlmTextureSwapChain* chain) {
  // Every swap chain created is the same handle.
  if (chain == nullptr) return vlmError_InvalidParameter;
  *chain = reinterpret_cast<vlmTextureSwapChain>(&g_swapChainToken);
  return vlmSuccess;
}
// Frames, commits and identification are accepted whatever their arguments.
VLM_EXPORT vlmResult vlm_SubmitFrame(vlmSession, long long, const vlmViewScaleDesc*, vlmLayerHeader const* const*, unsigned int) { return vlmSuccess; }
VLM_EXPORT vlmResult vlm_CommitTextureSwapChain(vlmSession, vlmTextureSwapChain) { return vlmSuccess; }
VLM_EXPORT vlmResult vlm_IdentifyClient(const char*) { return vlmSuccess; }
#else
// Without FIXTURE_ACCEPTS_SESSION no session can be created, so no application reaches its frame
// loop.
VLM_EXPORT vlmResult vlm_Create(vlmSession*, vlmGraphicsLuid*) { return vlmError_Unsupported; }
VLM_EXPORT vlmResult vlm_GetSessionStatus(vlmSession, vlmSessionStatus*) { return vlmError_Unsupported; }
VLM_EXPORT vlmResult vlm_CreateTextureSwapChainGL(vlmSession, const vlmTextureSwapChainDesc*, vlmTextureSwapChain*) { return vlmError_Unsupported; }
VLM_EXPORT vlmResult vlm_SubmitFrame(vlmSession, long long, const vlmViewScaleDesc*, vlmLayerHeader const* const*, unsigned int) { return vlmError_Unsupported; }
VLM_EXPORT vlmResult vlm_CommitTextureSwapChain(vlmSession, vlmTextureSwapChain) { return vlmError_Unsupported; }
VLM_EXPORT vlmResult vlm_IdentifyClient(const char*) { return vlmError_Unsupported; }
#endif
// Destroy does nothing in either build; the session and swap chain tokens are static.
VLM_EXPORT void vlm_Destroy(vlmSession) {}
VLM_EXPORT vlmResult vlm_SetTrackingOriginType(vlmSession, vlmTrackingOrigin) { return vlmError_Unsupported; }
VLM_EXPORT vlmTrackingOrigin vlm_GetTrackingOriginType(vlmSession) { return {}; }
VLM_EXPORT vlmResult vlm_RecenterTrackingOrigin(vlmSession) { return vlmError_Unsupported; }
VLM_EXPORT vlmResult vlm_SpecifyTrackingOrigin(vlmSession, vlmPosef) { return vlmError_Unsupported; }
VLM_EXPORT void vlm_ClearShouldRecenterFlag(vlmSession) {}
VLM_EXPORT vlmTrackingState vlm_GetTrackingState(vlmSession, double, vlmBool) { return {}; }
VLM_EXPORT vlmTrackerPose vlm_GetTrackerPose(vlmSession, unsigned int) { return {}; }
VLM_EXPORT vlmResult vlm_GetInputState(vlmSession, vlmControllerType, vlmInputState*) { return vlmError_Unsupported; }
VLM_EXPORT unsigned int vlm_GetConnectedControllerTypes(vlmSession) { return {}; }
VLM_EXPORT vlmSizei vlm_GetFovTextureSize(vlmSession, vlmEyeType, vlmFovPort, float) { return {}; }
VLM_EXPORT vlmEyeRenderDesc vlm_GetRenderDesc(vlmSession, vlmEyeType, vlmFovPort) { return {}; }
VLM_EXPORT double vlm_GetPredictedDisplayTime(vlmSession, long long) { return {}; }
VLM_EXPORT double vlm_GetTimeInSeconds(void) { return {}; }
// The getters ignore their defaults and answer zero; vlm_GetFloatArray reports no values written.
VLM_EXPORT int vlm_GetInt(vlmSession, const char*, int) { return {}; }
VLM_EXPORT float vlm_GetFloat(vlmSession, const char*, float) { return {}; }
VLM_EXPORT unsigned int vlm_GetFloatArray(vlmSession, const char*, float*, unsigned int) { return {}; }
VLM_EXPORT vlmBool vlm_SetFloatArray(vlmSession, const char*, const float*, unsigned int) { return {}; }
VLM_EXPORT int vlm_TraceMessage(int, const char*) { return {}; }
VLM_EXPORT vlmResult vlm_CreateMirrorTextureGL(vlmSession, const vlmMirrorTextureDesc*, vlmMirrorTexture*) { return vlmError_Unsupported; }
VLM_EXPORT vlmResult vlm_GetTextureSwapChainBufferGL(vlmSession, vlmTextureSwapChain, int, unsigned int*) { return vlmError_Unsupported; }
VLM_EXPORT vlmResult vlm_GetMirrorTextureBufferGL(vlmSession, vlmMirrorTexture, unsigned int*) { return vlmError_Unsupported; }
VLM_EXPORT vlmResult vlm_GetTextureSwapChainLength(vlmSession, vlmTextureSwapChain, int*) { return vlmError_Unsupported; }
VLM_EXPORT vlmResult vlm_GetTextureSwapChainCurrentIndex(vlmSession, vlmTextureSwapChain, int*) { return vlmError_Unsupported; }
VLM_EXPORT vlmResult vlm_GetTextureSwapChainDesc(vlmSession, vlmTextureSwapChain, vlmTextureSwapChainDesc*) { return vlmError_Unsupported; }
VLM_EXPORT void vlm_DestroyTextureSwapChain(vlmSession, vlmTextureSwapChain) {}
VLM_EXPORT void vlm_DestroyMirrorTexture(vlmSession, vlmMirrorTexture) {}
VLM_EXPORT vlmHapticsDesc vlm_GetGraspHapticsDesc(vlmSession, vlmControllerType) { return {}; }
VLM_EXPORT vlmResult vlm_SetControllerVibration(vlmSession, vlmControllerType, float, float) { return vlmError_Unsupported; }
VLM_EXPORT vlmResult vlm_SubmitControllerVibration(vlmSession, vlmControllerType, const vlmHapticsBuffer*) { return vlmError_Unsupported; }
VLM_EXPORT vlmResult vlm_GetControllerVibrationState(vlmSession, vlmControllerType, vlmHapticsPlaybackState*) { return vlmError_Unsupported; }
VLM_EXPORT vlmResult vlm_TestBoundary(vlmSession, vlmTrackedDeviceType, vlmBoundaryType, vlmBoundaryTestResult*) { return vlmError_Unsupported; }
VLM_EXPORT vlmResult vlm_TestBoundaryPoint(vlmSession, const vlmVector3f*, vlmBoundaryType, vlmBoundaryTestResult*) { return vlmError_Unsupported; }
VLM_EXPORT vlmResult vlm_SetBoundaryLookAndFeel(vlmSession, const vlmBoundaryLookAndFeel*) { return vlmError_Unsupported; }
VLM_EXPORT vlmResult vlm_ResetBoundaryLookAndFeel(vlmSession) { return vlmError_Unsupported; }
VLM_EXPORT vlmResult vlm_GetBoundaryGeometry(vlmSession, vlmBoundaryType, vlmVector3f*, int*) { return vlmError_Unsupported; }
VLM_EXPORT vlmResult vlm_GetBoundaryDimensions(vlmSession, vlmBoundaryType, vlmVector3f*) { return vlmError_Unsupported; }
VLM_EXPORT vlmResult vlm_GetBoundaryVisible(vlmSession, vlmBool*) { return vlmError_Unsupported; }
VLM_EXPORT vlmResult vlm_RequestBoundaryVisible(vlmSession, vlmBool) { return vlmError_Unsupported; }
VLM_EXPORT vlmResult vlm_GetPerfStats(vlmSession, vlmPerfStats*) { return vlmError_Unsupported; }
VLM_EXPORT vlmResult vlm_ResetPerfStats(vlmSession) { return vlmError_Unsupported; }
VLM_EXPORT vlmResult vlm_CreateTextureSwapChainDX(vlmSession, void*, const vlmTextureSwapChainDesc*, vlmTextureSwapChain*) { return vlmError_Unsupported; }
VLM_EXPORT vlmResult vlm_CreateMirrorTextureDX(vlmSession, void*, const vlmMirrorTextureDesc*, vlmMirrorTexture*) { return vlmError_Unsupported; }
VLM_EXPORT vlmResult vlm_GetTextureSwapChainBufferDX(vlmSession, vlmTextureSwapChain, int, vlmGuid, void**) { return vlmError_Unsupported; }
VLM_EXPORT vlmResult vlm_GetMirrorTextureBufferDX(vlmSession, vlmMirrorTexture, vlmGuid, void**) { return vlmError_Unsupported; }
VLM_EXPORT vlmResult vlm_GetAudioDeviceOutWaveId(unsigned int*) { return vlmError_Unsupported; }
VLM_EXPORT vlmResult vlm_GetAudioDeviceInWaveId(unsigned int*) { return vlmError_Unsupported; }
VLM_EXPORT vlmResult vlm_GetAudioDeviceOutGuidStr(char*) { return vlmError_Unsupported; }
VLM_EXPORT vlmResult vlm_GetAudioDeviceOutGuid(vlmGuid*) { return vlmError_Unsupported; }
VLM_EXPORT vlmResult vlm_GetAudioDeviceInGuidStr(char*) { return vlmError_Unsupported; }
VLM_EXPORT vlmResult vlm_GetAudioDeviceInGuid(vlmGuid*) { return vlmError_Unsupported; }
#ifndef FIXTURE_NO_TRACKING_CAPS
// FIXTURE_NO_TRACKING_CAPS removes this export and the three below together.
VLM_EXPORT unsigned int vlm_GetEnabledCaps(vlmSession) { return {}; }
#endif
#ifndef FIXTURE_NO_TRACKING_CAPS
VLM_EXPORT void vlm_SetEnabledCaps(vlmSession, unsigned int) {}
#endif
#ifndef FIXTURE_NO_TRACKING_CAPS
VLM_EXPORT unsigned int vlm_GetTrackingCaps(vlmSession) { return {}; }
#endif
#ifndef FIXTURE_NO_TRACKING_CAPS
VLM_EXPORT vlmResult vlm_ConfigureTracking(vlmSession, unsigned int, unsigned int) { return vlmError_Unsupported; }
#endif
// This export stays in every variant, FIXTURE_NO_TRACKING_CAPS builds included.
VLM_EXPORT vlmTrackingState vlm_GetTrackingStateWithSensorData(vlmSession, double, vlmBool, vlmSensorData*) { return {}; }
#ifndef FIXTURE_NO_DEVICE_POSES
// FIXTURE_NO_DEVICE_POSES removes only this export.
VLM_EXPORT vlmResult vlm_GetDevicePoses(vlmSession, vlmTrackedDeviceType*, int, double, vlmPoseStatef*) { return vlmError_Unsupported; }
#endif

}  // extern "C"
