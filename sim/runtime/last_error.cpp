#include "sim/runtime/last_error.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "sim/runtime/runtime_link.h"

namespace SimRuntime {
namespace {

// Trivially destructible, so the library can be unloaded while threads that used it live on.
thread_local vlmErrorInfo t_lastError{};

}  // namespace

void SetLastError(int32_t code, std::string_view text) {
  t_lastError.Result = code;
  const size_t length = std::min(text.size(), sizeof t_lastError.ErrorString - 1);
  std::memcpy(t_lastError.ErrorString, text.data(), length);
  t_lastError.ErrorString[length] = '\0';
}

vlmErrorInfo LastError() { return t_lastError; }

int32_t Fail(int64_t code, std::string_view text, bool reported) {
  const int32_t narrowed = (code < INT32_MIN || code >= 0) ? vlmError_InvalidParameter : static_cast<int32_t>(code);
  SetLastError(narrowed, text);
  // A lost link cannot carry the report, and a failure to report stays the caller's only error.
  if (!reported && code != vlmError_ServiceConnection && RuntimeLink::Instance().IsConnected()) {
    std::string ignored;
    RuntimeLink::Instance().Call(Sim::Protocol::kReportError, ignored, std::tie(), static_cast<int64_t>(narrowed),
                                 std::string(text));
  }
  return narrowed;
}

int32_t Unsupported(std::string_view name) {
  return Fail(vlmError_Unsupported, std::string(name) + " is not supported by the simulated runtime");
}

}  // namespace SimRuntime
