#pragma once

#include <array>
#include <string_view>

namespace VLM::Telemetry {

// Name tables of the event vocabulary, indexed from 0. They are constant data, so they exist for
// the whole run without being built or torn down.

inline constexpr std::array<std::string_view, 8> DeviceNames = {
    "unknown", "hmd", "grasp_left", "grasp_right", "sensor_0", "sensor_1", "sensor_2", "sensor_3",
};

inline constexpr std::array<std::string_view, 6> RecoveryResultNames = {
    "none", "proximity_success", "brute_success", "recovery_success", "flyaway_recovery_success",
    "failure",
};

inline constexpr std::array<std::string_view, 4> ClientDeviceNames = {
    "app", "hmd", "grasp_left", "grasp_right",
};

}  // namespace VLM::Telemetry
