#pragma once

#include <optional>
#include <string>

namespace Platform {

// Sets the process's environment variable `name` to `value`, or removes it when `value` is empty
// (std::nullopt), for this process's own lookups and the processes it starts from then on.
// False when the system refuses (an invalid name).
bool SetEnvironmentVariable(const std::string& name, const std::optional<std::string>& value);

}  // namespace Platform
