#pragma once

#include <cstdint>
#include <string>

namespace TrcValidator {

// One finished test: its name and its result (0 passed, 1 failed).
struct TestResult {
  std::string name;
  int32_t result = 0;
};

}  // namespace TrcValidator
