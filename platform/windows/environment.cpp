#include "platform/environment.h"

#include <stdlib.h>

namespace Platform {

bool SetEnvironmentVariable(const std::string& name, const std::optional<std::string>& value) {
  if (name.empty() || name.find('=') != std::string::npos) return false;
  // The C runtime's copy and the process's own block (which started processes inherit) both
  // change; an empty value removes the variable, so a set empty value cannot be had here.
  return _putenv_s(name.c_str(), value ? value->c_str() : "") == 0;
}

}  // namespace Platform
