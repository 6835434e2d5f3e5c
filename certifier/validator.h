#pragma once

// The Validator record: everything a test needs to know about the application under test, and the
// run's own state (runtime, event stream, breaker box, results). One object lives for the whole run.

#include <cstdint>
#include <string>
#include <vector>

#include "certifier/test_result.h"

namespace TrcValidator {

class Validator {
 public:
  Validator();
  ~Validator();
  Validator(const Validator&) = delete;
  Validator& operator=(const Validator&) = delete;

  // --- lifecycle of the record
  void Reset();
  void SetLoadTime(int32_t ms);
  void SetApplicationPath(const std::string& path);
  void SetMaxTimeToFrame(double seconds) { maxTimeToFrame = seconds; }

  // --- the run (runtime, event stream, breaker box), the summary and the teardown
  int32_t Initialize();
  int32_t InitializeRuntime();
  void PrintSummary() const;
  int32_t Shutdown();

  // --- fields (names as the tests and the event handling use them)
  bool useBreaker = false;
  int32_t loadTimeMs = -1;  // -1: wait for the Enter key
  std::string applicationPath;
  double maxTimeToFrame = 0.0;  // seconds
  std::vector<TestResult> results;
};

}  // namespace TrcValidator
