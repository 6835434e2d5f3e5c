/*
 * Sets an environment variable, or removes it when no value is given; true when the call
 * succeeded.
 */
#include "platform/environment.h"

#include <stdlib.h>

namespace Platform {

bool SetEnvironmentVariable(const std::string& name, const std::optional<std::string>& value) {
  return (value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str())) == 0;
}

}  // namespace Platform
