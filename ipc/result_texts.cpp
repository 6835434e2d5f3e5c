/*
 * Maps call error codes and connection results to fixed texts for people to read. The returned
 * views point at string literals, so they stay valid for as long as the program runs.
 */
#include "ipc/call_error.h"
#include "ipc/connection_result.h"

namespace IPC {

std::string_view CallErrorText(uint8_t code) {
  switch (code) {
    case kCallDisconnected: return "Disconnected";
    case kCallSignatureMismatch: return "Version incompatibility: Callee function signature does not match caller";
    case kCallNotRegistered: return "Version incompatibility: Callee does not have that function registered";
    case kCallInvalidParameters: return "Invalid parameters to IPC";
    case kCallNotInitialized: return "IPC not initialized";
    case kCallInternalError: return "Internal IPC error";
    case kCallTimedOut: return "No reply before the call's deadline";
    // Any code not listed above gives an empty view, so a caller can test empty() to tell codes
    // that have no text.
    default: return "";
  }
}

std::string_view ConnectionResultText(int32_t result) {
  switch (result) {
    case kConnected: return "Connected";
    case kNotFound: return "NotFound: Server endpoint not found";
    case kIncompatibleVersion: return "IncompatibleVersion: Server version is not compatible with the client";
    case kNotResponding: return "NotResponding: Server is not responding";
    case kDifferentUser:
      return "DifferentUser: Server is running under a different user account, which is not permitted";
    case kInternalFailure: return "InternalFailure: Unexpected internal failure";
    case kAccessFailure: return "AccessFailure: Client doesn't have the required rights";
    // Any value not listed above reads as "Unknown error", unlike CallErrorText, which returns
    // nothing.
    default: return "Unknown error";
  }
}

}  // namespace IPC
