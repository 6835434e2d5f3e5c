#pragma once

#include <array>
#include <cstdint>

namespace Knobshell {

class RuntimeProperties;

// The stereo HUD's cached settings, read back from `runtime`. The runtime keeps the guide's
// orientation in radians; the shell shows and takes degrees.
class StereoHudState {
 public:
  static constexpr const char* kSizeProperty = "DebugHudStereoGuideSize2f";
  static constexpr const char* kPositionProperty = "DebugHudStereoGuidePosition3f";
  static constexpr const char* kOrientationProperty = "DebugHudStereoGuideYawPitchRoll3f";
  static constexpr const char* kColorProperty = "DebugHudStereoGuideColor4f";
  static constexpr const char* kModeProperty = "DebugHudStereoMode";
  static constexpr const char* kGuideInfoProperty = "DebugHudStereoGuideInfoEnable";

  explicit StereoHudState(RuntimeProperties& runtime) : runtime_(runtime) {}
  void Refresh();

  std::array<float, 2> size{};                // width, height
  std::array<float, 3> position{};            // x, y, z
  std::array<float, 3> orientationDegrees{};  // yaw, pitch, roll
  std::array<float, 4> color{};               // red, green, blue, alpha
  int32_t mode = 0;
  bool guideInfoShown = true;

 private:
  RuntimeProperties& runtime_;
};

// Single precision, multiplication first, with pi as 3.1415927: 90 degrees is 1.5707964 radians,
// and back again gives 90 within float precision.
float DegreesToRadians(float degrees);
float RadiansToDegrees(float radians);

}  // namespace Knobshell
