/*
 * Supplies what several exports share: validating a session handle with the failure recorded under
 * the calling export's name, vsync timing at kRefreshRate, and the fixed headset description and
 * motionless tracking state that the simulation reports.
 */
#include "sim/runtime/export_support.h"

#include <cmath>
#include <cstdio>

namespace SimRuntime {
namespace {
// Head height given to the pose when the origin is at floor level; at eye level the head sits at
// the origin.
constexpr float kStandingEyeHeight = 1.675f;
}  // namespace

std::optional<int64_t> RequireSession(vlmSession session, std::string_view call) {
  std::optional<int64_t> id = Handles::Instance().SessionId(session);
  if (!id) Fail(vlmError_InvalidSession, std::string(call) + ": invalid session handle");
  return id;
}

// Always strictly later than time: at 1.0 s, floor(90) + 1 = 91 gives 91 / 90 ≈ 1.0111 s, so a
// time lying exactly on a vsync still yields the following one.
double NextVsync(double time) { return (std::floor(time * kRefreshRate) + 1.0) / kRefreshRate; }

vlmHmdDesc HeadsetDescription() {
  vlmHmdDesc desc{};
  desc.Type = 1;
  std::snprintf(desc.ProductName, sizeof desc.ProductName, "%s", "Naviro");
  std::snprintf(desc.Manufacturer, sizeof desc.Manufacturer, "%s", "Velmor VR, LLC");
  desc.Resolution = {2160, 1200};
  desc.DisplayRefreshRate = static_cast<float>(kRefreshRate);
  // Each eye sees a little further outwards than towards the nose.
  desc.DefaultEyeFov[vlmEye_Left] = {1.3292f, 1.3292f, 1.0924f, 1.0586f};
  desc.DefaultEyeFov[vlmEye_Right] = {1.3292f, 1.3292f, 1.0586f, 1.0924f};
  desc.MaxEyeFov[vlmEye_Left] = desc.DefaultEyeFov[vlmEye_Left];
  desc.MaxEyeFov[vlmEye_Right] = desc.DefaultEyeFov[vlmEye_Right];
  return desc;
}

vlmTrackingState StationaryTrackingState(vlmTrackingOrigin origin, double time) {
  vlmTrackingState state{};
  state.HeadPose.ThePose.Orientation = {0.0f, 0.0f, 0.0f, 1.0f};
  state.HeadPose.ThePose.Position = {0.0f, origin == vlmTrackingOrigin_FloorLevel ? kStandingEyeHeight : 0.0f, 0.0f};
  state.HeadPose.TimeInSeconds = time;
  state.StatusFlags = 0x0001 | 0x0002;  // orientation and position tracked
  state.CalibratedOrigin.Orientation = {0.0f, 0.0f, 0.0f, 1.0f};
  return state;
}

}  // namespace SimRuntime
