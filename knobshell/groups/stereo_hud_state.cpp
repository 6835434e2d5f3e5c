/*
 * Refreshes the stereo HUD's cached guide settings from the runtime's global debug properties, and
 * converts angles between degrees and radians in single precision.
 */
#include "knobshell/groups/stereo_hud_state.h"

#include "knobshell/runtime/runtime_properties.h"

namespace Knobshell {

namespace {
constexpr float kPi = 3.1415927f;
}

float DegreesToRadians(float degrees) { return degrees * kPi / 180.0f; }

float RadiansToDegrees(float radians) { return radians * 180.0f / kPi; }

void StereoHudState::Refresh() {
  runtime_.GetFloatArray(kSizeProperty, size.data(), size.size());
  runtime_.GetFloatArray(kPositionProperty, position.data(), position.size());
  runtime_.GetFloatArray(kOrientationProperty, orientationDegrees.data(),
                         orientationDegrees.size());
  runtime_.GetFloatArray(kColorProperty, color.data(), color.size());
  mode = runtime_.GetInt(kModeProperty, 0);
  guideInfoShown = IsExactlyOne(runtime_.GetBool(kGuideInfoProperty, 0));
  // The orientation arrives in radians and is turned into degrees in place, and each Refresh
  // rereads it first, so the conversion never stacks.
  for (float& angle : orientationDegrees) {
    angle = RadiansToDegrees(angle);
  }
}

}  // namespace Knobshell
