#include <stdlib.h>

#include "tests/support/scoped_env.h"

namespace TestSupport {

void SetProcessVariable(const std::string& name, const std::optional<std::string>& value) {
  // The C runtime's copy is what getenv reads; _putenv_s updates it and the process's own block.
  // An empty value removes the variable, so an empty value cannot be set here.
  ::_putenv_s(name.c_str(), value ? value->c_str() : "");
}

}  // namespace TestSupport
