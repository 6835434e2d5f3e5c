#pragma once

#include <cstdint>
#include <string_view>

namespace IPC {

// The result of Client::Connect.
enum ConnectionResult : int32_t {
  kConnected = 0,
  kNotFound = 1,
  kIncompatibleVersion = 2,
  kNotResponding = 3,
  kDifferentUser = 4,
  kInternalFailure = 5,
  kAccessFailure = 6,
};

// "Connected", "NotFound: Server endpoint not found", …; "Unknown error" for any other value.
std::string_view ConnectionResultText(int32_t result);

}  // namespace IPC
