#pragma once

// A test's verdict, as the catalogue's runner hands it on to the Validator's summary and the CI
// reports, and the record of a finished test that the summary and the exit status read.

#include <string>

namespace TrcValidator {

enum class Verdict { Passed, Failed };

// One finished test: its name and its verdict.
struct TestResult {
  std::string name;
  Verdict verdict = Verdict::Passed;
};

}  // namespace TrcValidator
