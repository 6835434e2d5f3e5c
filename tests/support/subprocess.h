#pragma once

// Until every suite includes the kit's own headers.
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace TestSupport {

std::vector<std::string> MergedEnvironment(const EnvironmentChanges& changes);

}  // namespace TestSupport
