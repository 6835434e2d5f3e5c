#pragma once

// The fixed catalogue of Certifier's tests, in the order a run goes through them. Every consumer
// (the run, the summary, the --test option) reads this one table.

#include <array>

namespace TrcValidator {

class Validator;

struct CatalogueEntry {
  const char* name;
  bool skipLoadWait;  // BeginTest returns once the session is accepted, without the load wait
  // Runs the test against the record; true when it passed.
  bool (*run)(Validator& validator);
};

inline constexpr int kCatalogueSize = 12;
extern const std::array<CatalogueEntry, kCatalogueSize> kTestCatalogue;

}  // namespace TrcValidator
