#pragma once

// The fixed catalogue of Certifier's tests, in the order a run goes through them. Every consumer
// (the run, the summary, the --test option) reads this one table, and every test runs the same
// way (RunCatalogueTest).

#include <array>
#include <optional>

#include "certifier/ci/verdict.h"

namespace TrcValidator {

class Validator;

struct CatalogueEntry {
  const char* name;
  bool skipLoadWait;  // BeginTest returns once the session is accepted, without the load wait
  // Before the application starts, when the test needs something first; false ends the test there
  // with no verdict recorded. Null for most tests.
  bool (*prepare)(Validator& validator);
  // The test proper, between BeginTest and EndTest.
  Verdict (*body)(Validator& validator);
};

inline constexpr int kCatalogueSize = 12;
extern const std::array<CatalogueEntry, kCatalogueSize> kTestCatalogue;

// Prints "Starting <name>", runs the preparation, BeginTest(skipLoadWait), the body and EndTest
// with its verdict (a failed BeginTest is a failed test). The verdict; none when the preparation
// ended the test.
std::optional<Verdict> RunCatalogueTest(Validator& validator, const CatalogueEntry& entry);

}  // namespace TrcValidator
