#pragma once

#include <cstdint>
#include <string_view>

namespace IPC {

// The one-byte result of every remote call.
enum CallError : uint8_t {
  kCallSuccess = 0,
  kCallDisconnected = 1,        // not connected, link lost while sending or waiting, no space
  kCallSignatureMismatch = 2,   // key, arguments or results failed to encode/decode, or not consumed exactly
  kCallNotRegistered = 3,       // the callee has no function of that name
  kCallInvalidParameters = 4,   // channel index out of range
  kCallNotInitialized = 5,      // the client has no transport
  kCallInternalError = 6,       // a reply of an unknown kind, or a failure reply without a code
  kCallTimedOut = 7,            // no reply (or no room for the call) before the call's deadline; the link was ended
};

// The text the home-application remote control prints for a code; empty for 0 and unknown codes.
std::string_view CallErrorText(uint8_t code);

}  // namespace IPC
