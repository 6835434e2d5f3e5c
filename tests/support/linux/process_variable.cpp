/*
 * The Linux side of SetProcessVariable: setenv with overwrite for a value, unsetenv for nullopt.
 */
#include <stdlib.h>

#include "tests/support/scoped_env.h"

namespace TestSupport {

void SetProcessVariable(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

}  // namespace TestSupport
