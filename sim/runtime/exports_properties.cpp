// The runtime's properties. A call with a session is the application's own access, which the
// service reports; a call without one reads or changes the runtime's global value.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "sim/protocol/payload_codec.h"
#include "sim/runtime/export_support.h"

using namespace SimRuntime;
using namespace Sim::Protocol;

namespace {

// Trivially destructible, so the library can be unloaded while threads that used it live on.
thread_local char t_stringValue[kMaxPropertyText + 1];

// The session part of a property call: 0 for none, else the service's id; false on a bad handle.
bool PropertySession(vlmSession session, const char* call, int64_t& sessionId) {
  // A null session selects the global value and always succeeds. A non-null one must be live;
  // otherwise RequireSession has already recorded the failure.
  sessionId = 0;
  if (session == nullptr) return true;
  const std::optional<int64_t> id = RequireSession(session, call);
  if (!id) return false;
  sessionId = *id;
  return true;
}

// Reads a property; 0 with `number`/`text` set, 1 when it does not exist (or has another kind),
// or a failure (already recorded).
int64_t GetProperty(vlmSession session, const char* name, PropertyKind kind, const char* call, int64_t& number,
                    std::string& text) {
  int64_t sessionId = 0;
  // The name is checked before the session, so a null name is reported even with a bad handle.
  if (name == nullptr) return Fail(vlmError_InvalidParameter, std::string(call) + ": null property name");
  if (!PropertySession(session, call, sessionId)) return vlmError_InvalidSession;
  std::string error;
  const int64_t rc = RuntimeLink::Instance().Call(kGetProperty, error, std::tie(number, text), sessionId,
                                                  std::string(name), static_cast<int64_t>(kind));
  // Only negative codes are failures. A positive code, such as 1 for a missing property, passes
  // back unrecorded, so the getters fall back to their defaults silently.
  if (rc < 0) return ServiceFailure(rc, error);
  return rc;
}

// Returns vlmTrue only when the service answers 0; any nonzero code is recorded as its failure.
vlmBool SetProperty(vlmSession session, const char* name, PropertyKind kind, int64_t number, std::string text,
                    const char* call) {
  int64_t sessionId = 0;
  if (name == nullptr) {
    Fail(vlmError_InvalidParameter, std::string(call) + ": null property name");
    return vlmFalse;
  }
  if (!PropertySession(session, call, sessionId)) return vlmFalse;
  std::string error;
  const int64_t rc = RuntimeLink::Instance().Call(kSetProperty, error, std::tie(), sessionId, std::string(name),
                                                  static_cast<int64_t>(kind), number, std::move(text));
  if (rc != 0) {
    ServiceFailure(rc, error);
    return vlmFalse;
  }
  return vlmTrue;
}

}  // namespace

extern "C" {

VLM_EXPORT vlmBool vlm_GetBool(vlmSession session, const char* propertyName, vlmBool defaultVal) {
  int64_t number = 0;
  std::string text;
  // Any nonzero result, whether a missing property, a wrong kind or a failure, returns the
  // caller's default.
  if (GetProperty(session, propertyName, PropertyKind::Bool, "vlm_GetBool", number, text) != 0) return defaultVal;
  return number != 0 ? vlmTrue : vlmFalse;
}

// Any nonzero vlmBool is stored as 1.
VLM_EXPORT vlmBool vlm_SetBool(vlmSession session, const char* propertyName, vlmBool value) {
  return SetProperty(session, propertyName, PropertyKind::Bool, value != vlmFalse ? 1 : 0, {}, "vlm_SetBool");
}

VLM_EXPORT int vlm_GetInt(vlmSession session, const char* propertyName, int defaultVal) {
  int64_t number = 0;
  std::string text;
  if (GetProperty(session, propertyName, PropertyKind::Int, "vlm_GetInt", number, text) != 0) return defaultVal;
  // The 64-bit value is narrowed to int by static_cast.
  return static_cast<int>(number);
}

VLM_EXPORT vlmBool vlm_SetInt(vlmSession session, const char* propertyName, int value) {
  return SetProperty(session, propertyName, PropertyKind::Int, value, {}, "vlm_SetInt");
}

VLM_EXPORT float vlm_GetFloat(vlmSession session, const char* propertyName, float defaultVal) {
  int64_t number = 0;
  std::string text;
  if (GetProperty(session, propertyName, PropertyKind::Float, "vlm_GetFloat", number, text) != 0) return defaultVal;
  // Float properties travel as their bit pattern in the number field, matching FloatBits in
  // vlm_SetFloat.
  return BitsToFloat(number);
}

VLM_EXPORT vlmBool vlm_SetFloat(vlmSession session, const char* propertyName, float value) {
  return SetProperty(session, propertyName, PropertyKind::Float, FloatBits(value), {}, "vlm_SetFloat");
}

VLM_EXPORT unsigned int vlm_GetFloatArray(vlmSession session, const char* propertyName, float values[],
                                          unsigned int valuesCapacity) {
  // A null array with capacity 0 is allowed; the property is still read, and 0 is returned.
  if (values == nullptr && valuesCapacity > 0) {
    Fail(vlmError_InvalidParameter, "vlm_GetFloatArray: null array");
    return 0;
  }
  int64_t number = 0;
  std::string text;
  // A missing property or a failure returns 0, the same answer as an empty array.
  if (GetProperty(session, propertyName, PropertyKind::FloatArray, "vlm_GetFloatArray", number, text) != 0) return 0;
  std::vector<float> stored;
  if (!DecodeFloatArray(text, stored)) {
    Fail(vlmError_InvalidParameter, "vlm_GetFloatArray: the service sent a malformed array");
    return 0;
  }
  // Returns how many values were copied, not how many exist: 5 stored values with capacity 3 copy
  // and return 3, and the rest are dropped.
  const size_t count = std::min<size_t>(stored.size(), valuesCapacity);
  std::copy_n(stored.begin(), count, values);
  return static_cast<unsigned int>(count);
}

VLM_EXPORT vlmBool vlm_SetFloatArray(vlmSession session, const char* propertyName, const float values[],
                                     unsigned int valuesSize) {
  // The bound is kMaxFloatArrayCount. A null array is accepted only with size 0, which gives an
  // empty span.
  if ((values == nullptr && valuesSize > 0) || valuesSize > kMaxFloatArrayCount) {
    Fail(vlmError_InvalidParameter, "vlm_SetFloatArray: null array or more than 64 values");
    return vlmFalse;
  }
  const std::span<const float> array(values, valuesSize);
  // Float arrays travel as encoded text, with a zero number field.
  return SetProperty(session, propertyName, PropertyKind::FloatArray, 0, EncodeFloatArray(array), "vlm_SetFloatArray");
}

VLM_EXPORT const char* vlm_GetString(vlmSession session, const char* propertyName, const char* defaultVal) {
  int64_t number = 0;
  std::string text;
  if (GetProperty(session, propertyName, PropertyKind::String, "vlm_GetString", number, text) != 0) return defaultVal;
  // Valid until this thread's next vlm_GetString.
  const size_t length = std::min(text.size(), kMaxPropertyText);
  // Text longer than kMaxPropertyText is cut to that length; the buffer's extra byte holds the
  // terminator.
  std::memcpy(t_stringValue, text.data(), length);
  t_stringValue[length] = '\0';
  return t_stringValue;
}

VLM_EXPORT vlmBool vlm_SetString(vlmSession session, const char* propertyName, const char* value) {
  if (value == nullptr) {
    Fail(vlmError_InvalidParameter, "vlm_SetString: null value");
    return vlmFalse;
  }
  // The value is copied into a std::string before the call; the name is still checked in
  // SetProperty.
  return SetProperty(session, propertyName, PropertyKind::String, 0, value, "vlm_SetString");
}

}  // extern "C"
