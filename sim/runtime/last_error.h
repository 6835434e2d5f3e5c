#pragma once

#include <cstdint>
#include <string_view>

#include "libvlm/include/VLM_CAPI.h"

namespace SimRuntime {

// The calling thread's last error, as vlm_GetLastErrorInfo hands it out. Successful calls leave it
// alone.
void SetLastError(int32_t code, std::string_view text);
vlmErrorInfo LastError();

// A failed call: sets the thread's last error and returns `code`. `reported` tells whether the
// service already published the failure (it did when it answered with it); otherwise the library
// reports it, so every failure of a client shows on the event stream.
int32_t Fail(int64_t code, std::string_view text, bool reported = false);

// An export the simulation does not model: "<name> is not supported by the simulated runtime".
int32_t Unsupported(std::string_view name);

}  // namespace SimRuntime
