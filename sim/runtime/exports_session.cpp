// Sessions, their status, recentering, tracking and the headset's description.

#include <cmath>
#include <string>

#include "platform/clock.h"
#include "sim/runtime/export_support.h"

using namespace SimRuntime;
using namespace Sim::Protocol;

namespace {

// Checks all seven components for NaN and infinity; the quaternion is not tested for unit length.
bool IsFinitePose(const vlmPosef& pose) {
  const float values[] = {pose.Orientation.x, pose.Orientation.y, pose.Orientation.z, pose.Orientation.w,
                          pose.Position.x,    pose.Position.y,    pose.Position.z};
  for (float v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// Shared by recentering (true) and clearing the flag (false); the service receives the session id
// and which of the two happened.
vlmResult ClearRecenter(vlmSession session, bool recentered, const char* call) {
  const std::optional<int64_t> id = RequireSession(session, call);
  if (!id) return vlmError_InvalidSession;
  std::string text;
  const int64_t rc = RuntimeLink::Instance().Call(kClearShouldRecenter, text, std::tie(), *id, recentered);
  return rc == 0 ? vlmSuccess : ServiceFailure(rc, text);
}

vlmTrackingState TrackingState(vlmSession session, double absTime, const char* call) {
  if (!RequireSession(session, call)) return {};
  // A session whose origin was never set reads as eye level.
  const vlmTrackingOrigin origin = Handles::Instance().Origin(session).value_or(vlmTrackingOrigin_EyeLevel);
  // An absTime of 0 or less means now on the monotonic clock.
  return StationaryTrackingState(origin, absTime > 0 ? absTime : Platform::MonotonicSeconds());
}

}  // namespace

extern "C" {

VLM_EXPORT vlmResult vlm_Create(vlmSession* outSession, vlmGraphicsLuid* outLuid) {
  if (outSession == nullptr) return Fail(vlmError_InvalidParameter, "vlm_Create: null session pointer");
  *outSession = nullptr;
  // outSession was nulled before the service is asked, so a failed create leaves it null. The
  // service returns the session id and the two halves of the graphics LUID.
  std::string text;
  int64_t id = 0, low = 0, high = 0;
  const int64_t rc = RuntimeLink::Instance().Call(kCreateSession, text, std::tie(id, low, high));
  if (rc != 0) return ServiceFailure(rc, text);
  *outSession = Handles::Instance().AddSession(id);
  if (outLuid != nullptr) {
    outLuid->LowPart = static_cast<uint32_t>(low);
    // The halves are narrowed to the LUID's unsigned low and signed high parts; a null outLuid
    // simply skips them.
    outLuid->HighPart = static_cast<int32_t>(high);
  }
  return vlmSuccess;
}

VLM_EXPORT void vlm_Destroy(vlmSession session) {
  const std::optional<int64_t> id = RequireSession(session, "vlm_Destroy");
  if (!id) return;
  // The handle is dropped locally before the service is told, so it is invalid even if the service
  // call fails.
  Handles::Instance().RemoveSession(session);
  std::string text;
  const int64_t rc = RuntimeLink::Instance().Call(kDestroySession, text, std::tie(), *id);
  if (rc != 0) ServiceFailure(rc, text);
}

VLM_EXPORT vlmResult vlm_GetSessionStatus(vlmSession session, vlmSessionStatus* outStatus) {
  if (outStatus == nullptr) return Fail(vlmError_InvalidParameter, "vlm_GetSessionStatus: null status pointer");
  const std::optional<int64_t> id = RequireSession(session, "vlm_GetSessionStatus");
  if (!id) return vlmError_InvalidSession;
  std::string text;
  int64_t bits = 0;
  const int64_t rc = RuntimeLink::Instance().Call(kGetSessionStatus, text, std::tie(bits), *id);
  if (rc != 0) return ServiceFailure(rc, text);
  // Each status field is one bit of the service's answer; outStatus is untouched on any failure.
  outStatus->IsVisible = (bits & kStatusVisible) != 0;
  outStatus->HmdPresent = (bits & kStatusHmdPresent) != 0;
  outStatus->HmdMounted = (bits & kStatusHmdMounted) != 0;
  outStatus->DisplayLost = (bits & kStatusDisplayLost) != 0;
  outStatus->ShouldQuit = (bits & kStatusShouldQuit) != 0;
  outStatus->ShouldRecenter = (bits & kStatusShouldRecenter) != 0;
  return vlmSuccess;
}

VLM_EXPORT vlmResult vlm_SetTrackingOriginType(vlmSession session, vlmTrackingOrigin origin) {
  // The origin is checked before the session. It is stored only in the local handle table and is
  // not sent to the service.
  if (origin != vlmTrackingOrigin_EyeLevel && origin != vlmTrackingOrigin_FloorLevel) {
    return Fail(vlmError_InvalidParameter, "vlm_SetTrackingOriginType: unknown origin type");
  }
  if (!RequireSession(session, "vlm_SetTrackingOriginType")) return vlmError_InvalidSession;
  Handles::Instance().SetOrigin(session, origin);
  return vlmSuccess;
}

VLM_EXPORT vlmTrackingOrigin vlm_GetTrackingOriginType(vlmSession session) {
  // An invalid session reads as eye level, with the failure recorded.
  if (!RequireSession(session, "vlm_GetTrackingOriginType")) return vlmTrackingOrigin_EyeLevel;
  return Handles::Instance().Origin(session).value_or(vlmTrackingOrigin_EyeLevel);
}

VLM_EXPORT vlmResult vlm_RecenterTrackingOrigin(vlmSession session) {
  return ClearRecenter(session, true, "vlm_RecenterTrackingOrigin");
}

VLM_EXPORT void vlm_ClearShouldRecenterFlag(vlmSession session) {
  ClearRecenter(session, false, "vlm_ClearShouldRecenterFlag");
}

VLM_EXPORT vlmResult vlm_SpecifyTrackingOrigin(vlmSession, vlmPosef originPose) {
  // A non-finite pose is rejected as a bad parameter, a finite one still gets Unsupported, and the
  // session is never looked at.
  if (!IsFinitePose(originPose)) return Fail(vlmError_InvalidParameter, "vlm_SpecifyTrackingOrigin: invalid pose");
  return Unsupported("vlm_SpecifyTrackingOrigin");
}

// The third argument is ignored; the pose is the same at every time apart from its timestamp.
VLM_EXPORT vlmTrackingState vlm_GetTrackingState(vlmSession session, double absTime, vlmBool) {
  return TrackingState(session, absTime, "vlm_GetTrackingState");
}

VLM_EXPORT vlmTrackingState vlm_GetTrackingStateWithSensorData(vlmSession session, double absTime, vlmBool,
                                                               vlmSensorData* sensorData) {
  const vlmTrackingState state = TrackingState(session, absTime, "vlm_GetTrackingStateWithSensorData");
  // The sensor data is zeroed first, so only acceleration, temperature and time are set.
  if (sensorData != nullptr) {
    *sensorData = vlmSensorData{};
    sensorData->Accelerometer = {0.0f, 9.81f, 0.0f};  // at rest: gravity only
    sensorData->Temperature = 25.0f;
    sensorData->TimeInSeconds = static_cast<float>(state.HeadPose.TimeInSeconds);
  }
  return state;
}

VLM_EXPORT vlmResult vlm_GetDevicePoses(vlmSession session, vlmTrackedDeviceType* deviceTypes, int deviceCount,
                                        double absTime, vlmPoseStatef* outDevicePoses) {
  // A count of 0 accepts null arrays and returns success after the session check.
  if (deviceCount < 0 || (deviceCount > 0 && (deviceTypes == nullptr || outDevicePoses == nullptr))) {
    return Fail(vlmError_InvalidParameter, "vlm_GetDevicePoses: invalid device list");
  }
  if (!RequireSession(session, "vlm_GetDevicePoses")) return vlmError_InvalidSession;
  const vlmTrackingState state = TrackingState(session, absTime, "vlm_GetDevicePoses");
  // Every entry receives the same head pose. A non-HMD entry stops the loop with Unsupported,
  // leaving the earlier entries filled.
  for (int i = 0; i < deviceCount; ++i) {
    // The simulated headset is the only tracked device.
    if (deviceTypes[i] != vlmTrackedDevice_HMD) return Unsupported("vlm_GetDevicePoses for controllers");
    outDevicePoses[i] = state.HeadPose;
  }
  return vlmSuccess;
}

VLM_EXPORT unsigned int vlm_GetTrackerCount(vlmSession session) {
  // The session is checked only so that a bad handle is recorded; the count is 0 either way.
  RequireSession(session, "vlm_GetTrackerCount");
  return 0;  // the simulated headset tracks itself: no external trackers
}

VLM_EXPORT vlmTrackerDesc vlm_GetTrackerDesc(vlmSession, unsigned int trackerIndex) {
  // With no trackers every index fails, and the session is not checked.
  Fail(vlmError_InvalidParameter, "vlm_GetTrackerDesc: no tracker " + std::to_string(trackerIndex));
  return {};
}

VLM_EXPORT vlmTrackerPose vlm_GetTrackerPose(vlmSession, unsigned int trackerIndex) {
  Fail(vlmError_InvalidParameter, "vlm_GetTrackerPose: no tracker " + std::to_string(trackerIndex));
  return {};
}

// Returned without a session check, so a null or stale session still gets the description.
VLM_EXPORT vlmHmdDesc vlm_GetHmdDesc(vlmSession) { return HeadsetDescription(); }

VLM_EXPORT vlmResult vlm_GetInputState(vlmSession, vlmControllerType, vlmInputState* inputState) {
  // A non-null input state is zeroed, so it holds no stale values, before the call answers
  // Unsupported.
  if (inputState != nullptr) *inputState = vlmInputState{};
  return Unsupported("vlm_GetInputState");
}

VLM_EXPORT unsigned int vlm_GetConnectedControllerTypes(vlmSession session) {
  // A bad handle is recorded, but the answer is the same either way.
  RequireSession(session, "vlm_GetConnectedControllerTypes");
  return vlmControllerType_None;  // no controllers in the simulation
}

}  // extern "C"
